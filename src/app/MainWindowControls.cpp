// The window's playback controls: the key table, the commands behind it, the note overlay,
// the stored volume and the title. Kept apart from MainWindow.cpp, which builds the window.
#include "app/MainWindow.h"

#include "app/RecentFolder.h"
#include "config/VcConfigure.h"
#include "library/VcListWidget.h"
#include "trips/SecondCamera.h"
#include "library/VcVideoInfo.h"
#include "library/VcVideoItemWidget.h"
#include "library/VcVideoListWidget.h"
#include "media/VcFFPlayer.h"
#include "settings/VcLanguage.h"
#include "video/LxVideoView.h"
#include "video/NoticeOverlay.h"

#include <QFileInfo>
#include <QKeyEvent>

#include <cmath>

namespace {

const char *const kVolumeKey = "Volume"; // percent, 0..100
const char *const kMutedKey = "Muted";   // 0 or 1
const char *const kTitle = "Dashcam Player";

// The language file's text for `key`, or the English text while the file lacks the key.
QString uiText(const char *key, const char *english)
{
    const QString text = VcLanguage::translate(key);
    // The key coming back unchanged is the sign that the language file has no text for it.
    return text == QLatin1String(key) ? QString::fromUtf8(english) : text;
}

QString clockText(double seconds)
{
    // NaN, infinite and negative times count as 0, since casting a non-finite double to an integer
    // is undefined. Fractions are cut, not rounded: 3725.9 becomes 3725 and prints as 1:02:05,
    // while 75 prints as 01:15.
    const long long s = std::isfinite(seconds) && seconds > 0 ? (long long)seconds : 0;
    if (s >= 3600)
        return QString::asprintf("%lld:%02lld:%02lld", s / 3600, (s / 60) % 60, s % 60);
    return QString::asprintf("%02lld:%02lld", s / 60, s % 60);
}

QString speedText(double speed)
{
    // Three significant digits without trailing zeros: 0.25 gives "0.25×" and 1.0 gives "1×".
    return QString::number(speed, 'g', 3) + QString::fromUtf8("×");
}

} // namespace

const QVector<double> &MainWindow::speedSteps()
{
    // Ascending order matters: changeSpeed() moves by index, so the neighbouring entry must be the
    // next slower or faster speed.
    static const QVector<double> steps = {0.25, 0.5, 1.0, 1.5, 2.0, 4.0};
    return steps;
}

void MainWindow::initControls()
{
    _overlay = new NoticeOverlay(_videoView);
    {
        // The inner scope ends this VcConfigure before applyVolume() opens its own on the same
        // keys.
        VcConfigure configure;
        // A stored value outside 0..100 is clamped here, and applyVolume() then writes the clamped
        // one back.
        _volumePercent = qBound(0, configure.getInt(kVolumeKey, 100), 100);
        _muted = configure.getInt(kMutedKey, 0) != 0;
    }
    applyVolume();
    // The signal is raised on the engine's presentation thread, so Qt's automatic connection
    // queues the slot to the window's thread, where the overlay may be touched.
    connect(this, &MainWindow::_playerPlaying, this, &MainWindow::_onControlsPlayerPlaying);
}

void MainWindow::controlsOpened(const QString &path, bool opened)
{
    const QString name = QFileInfo(path).fileName();
    // With nothing named the platform's default for the program, as before the first open.
    setWindowTitle(name.isEmpty() ? QString() : QString("%1 — %2").arg(name, kTitle));
    // The title follows the path even when opening failed; the folder and the engine's settings
    // are touched only after a success.
    if (!opened)
        return;
    rememberRecordingFolder(path);
    // A new recording plays at the speed and volume chosen for the last one.
    applyVolume();
    applySpeed();
}

bool MainWindow::runKeyCommand(const QKeyEvent *event)
{
    // Just these four modifiers count, so the keypad flag that Qt sets on some keys does not make
    // a press differ from a plain one.
    const Qt::KeyboardModifiers modifiers =
        event->modifiers() &
        (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    const bool plain = modifiers == Qt::NoModifier;
    const bool shift = modifiers == Qt::ShiftModifier;
    // Seeks, steps and volume repeat while the key is held; toggles act once per press.
    const bool repeat = event->isAutoRepeat();
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Right:
        if (!plain && !shift)
            return false;
        seekBy((event->key() == Qt::Key_Left ? -1 : 1) * (shift ? 60.0 : 5.0));
        return true;
    case Qt::Key_Comma:
    case Qt::Key_Period:
        stepPicture(event->key() == Qt::Key_Comma ? -1 : 1);
        return true;
    case Qt::Key_BracketLeft:
    case Qt::Key_BracketRight:
        if (!repeat)
            changeSpeed(event->key() == Qt::Key_BracketLeft ? -1 : 1);
        return true;
    case Qt::Key_Backspace:
        if (!repeat)
            resetSpeed();
        return true;
    case Qt::Key_Up:
    case Qt::Key_Down:
        changeVolume(event->key() == Qt::Key_Up ? 10 : -10);
        return true;
    case Qt::Key_V:
        if (!plain)
            return false;
        if (!repeat)
            _cameras->nextLayout();
        return true;
    case Qt::Key_M:
        if (!plain)
            return false;
        if (!repeat)
            toggleMute();
        return true;
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        if (!repeat)
            openNeighbour(event->key() == Qt::Key_PageUp ? -1 : 1);
        return true;
    case Qt::Key_Home:
        if (!repeat)
            seekToStart();
        return true;
    case Qt::Key_End:
        if (!repeat)
            seekToEnd();
        return true;
    // F must come without modifiers and then shares the branch of F11, which takes any.
    case Qt::Key_F:
        if (!plain)
            return false;
        [[fallthrough]];
    case Qt::Key_F11:
        if (!repeat)
            _onClickFullscreenButton(false);
        return true;
    case Qt::Key_S:
        // Shift+S is the screenshot with the data band.
        if (!plain)
            return false;
        if (!repeat)
            _onClickScreenshotButton(false);
        return true;
    default:
        return false;
    }
}

void MainWindow::seekBy(double seconds)
{
    if (!_hasOpenedFile())
        return;
    const double duration = _player->duration();
    // Presses faster than the pictures follow add up from the last target, not from the
    // picture still shown.
    const double from =
        _seekClock.isValid() && _seekClock.elapsed() < 1000 ? _seekTarget : _player->videoTime();
    // The inner qMax keeps the range valid should the duration be negative; with a duration of 0
    // the target is 0.
    const double target = qBound(0.0, from + seconds, qMax(0.0, duration));
    // Target and clock feed the next press: with the picture at 10.0 in a long recording, three
    // quick Right presses aim at 15, 20 and 25 even while 10.0 is still shown. Each press restarts
    // the one-second window.
    _seekTarget = target;
    _seekClock.start();
    _player->seekExact(target);
    _overlay->showNote(QString("%1 / %2").arg(clockText(target), clockText(duration)));
}

void MainWindow::seekToStart()
{
    if (!_hasOpenedFile())
        return;
    // Drops the remembered target, so an arrow press right after this counts from the player's own
    // time and not from an outdated target.
    _seekClock.invalidate();
    _player->seekExact(0);
    _overlay->showNote(QString("%1 / %2").arg(clockText(0), clockText(_player->duration())));
}

void MainWindow::seekToEnd()
{
    if (!_hasOpenedFile())
        return;
    _seekClock.invalidate();
    // A playing recording is paused before its last picture is requested, so that playback does
    // not run on while that picture is put up.
    if (_player->isPlaying()) {
        _player->pause();
        setPausedState();
    }
    showLastPicture();
    const double duration = _player->duration();
    _overlay->showNote(QString("%1 / %2").arg(clockText(duration), clockText(duration)));
}

void MainWindow::stepPicture(int direction)
{
    if (!_hasOpenedFile() || direction == 0)
        return;
    // A step leaves the last seek target behind, so later arrow presses must not add to it.
    _seekClock.invalidate();
    if (_player->isPlaying()) {
        // The first press only stops the pictures, at the one shown.
        _player->pause();
        setPausedState();
    }
    stepEngine(direction);
}

void MainWindow::changeSpeed(int direction)
{
    const QVector<double> &steps = speedSteps();
    // Starts from the step nearest to the current speed, which need not be in the table. A tie
    // keeps the slower one: 1.25 is as far from 1.0 as from 1.5, so up gives 1.5 and down gives
    // 0.5.
    int index = 0;
    for (int i = 1; i < steps.size(); ++i) {
        if (std::fabs(steps[i] - _speed) < std::fabs(steps[index] - _speed))
            index = i;
    }
    // The ends hold: at 4.0, index 5, a further increase stays at 5 and the note shows the same
    // speed again.
    index = qBound(0, index + (direction < 0 ? -1 : 1), int(steps.size()) - 1);
    _speed = steps[index];
    applySpeed();
    _overlay->showNote(QString("%1 %2").arg(uiText("note_speed", "Speed"), speedText(_speed)));
    // Refreshes the status line at once, without waiting for the next picture notification.
    showSpeedStatus(_player ? _player->videoTime() : 0, _player ? _player->duration() : 0);
}

void MainWindow::resetSpeed()
{
    _speed = 1.0;
    applySpeed();
    _overlay->showNote(QString("%1 %2").arg(uiText("note_speed", "Speed"), speedText(_speed)));
    // The zeros are not printed: at speed 1.0 showSpeedStatus() clears the line before using them.
    showSpeedStatus(0, 0);
}

void MainWindow::changeVolume(int percent)
{
    // A volume key also ends the mute and counts from the level kept meanwhile: muted at 50, Up
    // gives an audible 60. `percent` is a signed change, not a level.
    _muted = false;
    _volumePercent = qBound(0, _volumePercent + percent, 100);
    applyVolume();
    _overlay->showNote(QString("%1 %2 %").arg(uiText("note_volume", "Volume")).arg(_volumePercent));
}

void MainWindow::toggleMute()
{
    // _volumePercent is left alone, so that unmuting returns to the earlier level.
    _muted = !_muted;
    applyVolume();
    if (_muted)
        _overlay->showNote(uiText("note_muted", "Muted"));
    else
        _overlay->showNote(
            QString("%1 %2 %").arg(uiText("note_volume", "Volume")).arg(_volumePercent));
}

// Brings volume and mute to both the engine and the settings; callers change the members first.
// While muted only the engine gets 0, and the stored percentage stays the real level. Without a
// player the settings are still written.
void MainWindow::applyVolume()
{
    if (_player)
        _player->setVolume(_muted ? 0.0f : float(_volumePercent) / 100.0f);
    VcConfigure configure;
    configure.setInt(kVolumeKey, _volumePercent);
    configure.setInt(kMutedKey, _muted ? 1 : 0);
}

void MainWindow::openNeighbour(int direction)
{
    const VcListWidget *list = _listWidget->listWidget();
    int current = -1;
    // The first row whose first video has the open file's path is the current one; rows without a
    // widget or videos cannot match.
    for (int row = 0; row < list->count() && current < 0; ++row) {
        const VcVideoItemWidget *item = list->rowWidget(row);
        if (item && !item->videoInfo().videos.isEmpty() &&
            item->videoInfo().videos.first().path == _filePath)
            current = row;
    }
    // Without a current row the first or last recording of the list.
    const int target = current < 0 ? (direction > 0 ? 0 : list->count() - 1) : current + direction;
    // The list does not wrap around at its ends. An empty list stops here too, as the target is
    // then 0 or -1 against a count of 0.
    if (target < 0 || target >= list->count())
        return;
    const VcVideoItemWidget *item = list->rowWidget(target);
    if (item && !item->videoInfo().videos.isEmpty())
        openVideo(item->videoInfo().videos.first().path);
}

void MainWindow::showSpeedStatus(double current, double duration)
{
    // At normal speed the line stays empty; the tolerance spares an exact comparison of doubles.
    if (std::fabs(_speed - 1.0) < 1e-9 || !_hasOpenedFile()) {
        _overlay->setStatus(QString());
        return;
    }
    _overlay->setStatus(
        QString("%1 / %2   %3").arg(clockText(current), clockText(duration), speedText(_speed)));
}

void MainWindow::_onControlsPlayerPlaying(int type, double current, double duration)
{
    // Picture notifications carry the time to show; any other type clears the line, so no old time
    // stays on the picture.
    if (type == VcFFPlayer::NotifyPicture)
        showSpeedStatus(current, duration);
    else
        _overlay->setStatus(QString());
}

// The choice lives in _speed, so one made without a player reaches the engine through
// controlsOpened() at the next successful open.
void MainWindow::applySpeed()
{
    if (_player)
        _player->setSpeed(_speed);
}

// Uses _player unguarded: stepPicture() has checked for an open recording and turned away
// direction 0, which would count as a step back here.
void MainWindow::stepEngine(int direction)
{
    if (direction > 0)
        _player->stepForward();
    else
        _player->stepBack();
}

// The caller must have checked that a recording is open, as seekToEnd() does.
void MainWindow::showLastPicture()
{
    _player->showLastPicture();
}
