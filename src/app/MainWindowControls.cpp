// The window's playback controls: the key table, the commands behind it, the note overlay,
// the stored volume and the title. Kept apart from MainWindow.cpp, which builds the window.
#include "app/MainWindow.h"

#include "app/RecentFolder.h"
#include "config/VcConfigure.h"
#include "library/VcListWidget.h"
#include "library/VcVideoInfo.h"
#include "library/VcVideoItemWidget.h"
#include "library/VcVideoListWidget.h"
#include "media/VcFFPlayer.h"
#include "session/PlaybackSession.h"
#include "settings/VcLanguage.h"
#include "trips/SecondCamera.h"
#include "trips/TripListWidget.h"
#include "video/LxVideoView.h"
#include "video/NoticeOverlay.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QKeyEvent>
#include <QTreeWidget>

#include <cmath>

namespace {

const char *const kVolumeKey = "Volume"; // percent, 0..100
const char *const kMutedKey = "Muted";   // 0 or 1
const char *const kTitle = "Dashcam Player";

// The language file's text for `key`, or the English text while the file lacks the key.
QString uiText(const char *key, const char *english)
{
    // A result equal to the key itself is taken to mean the entry is missing, so the English text
    // is shown instead of a raw key.
    const QString text = VcLanguage::translate(key);
    return text == QLatin1String(key) ? QString::fromUtf8(english) : text;
}

QString clockText(double seconds)
{
    // NaN, infinite and negative times become 0 before the cast, because converting a non-finite
    // double to an integer is undefined. Fractions are cut off, not rounded: 59.9 shows as 00:59.
    const long long s = std::isfinite(seconds) && seconds > 0 ? (long long)seconds : 0;
    // From one hour on, the hours come first without padding: 3725 seconds give 1:02:05, while 125
    // seconds take the shorter form 02:05.
    if (s >= 3600)
        return QString::asprintf("%lld:%02lld:%02lld", s / 3600, (s / 60) % 60, s % 60);
    return QString::asprintf("%02lld:%02lld", s / 60, s % 60);
}

// Three significant digits without trailing zeros: 0.25 gives "0.25×" and 1.0 gives "1×".
QString speedText(double speed)
{
    return QString::number(speed, 'g', 3) + QString::fromUtf8("×");
}

} // namespace

const QVector<double> &MainWindow::speedSteps()
{
    // Keep these in ascending order: changeSpeed() moves to a neighbouring index and counts on the
    // next one being faster. The 1.0 entry is the speed that resetSpeed() returns to.
    static const QVector<double> steps = {0.25, 0.5, 1.0, 1.5, 2.0, 4.0};
    return steps;
}

void MainWindow::initControls()
{
    // The overlay has to exist before the key table is used, since the seek, speed and volume
    // commands write their notes to it without a null check.
    _overlay = new NoticeOverlay(_videoView);
    {
        // The block ends this configuration object's life before applyVolume() creates its own and
        // writes the same two keys.
        VcConfigure configure;
        // A stored value outside the range is pulled back into it, so 250 becomes 100. The
        // applyVolume() call below then stores the corrected number.
        _volumePercent = qBound(0, configure.getInt(kVolumeKey, 100), 100);
        _muted = configure.getInt(kMutedKey, 0) != 0;
    }
    applyVolume();
    initKeyTable();
}

void MainWindow::controlsOpened(const QString &path, bool opened)
{
    const QString name = QFileInfo(path).fileName();
    // With nothing named the platform's default for the program, as before the first open.
    setWindowTitle(name.isEmpty() ? QString() : QString("%1 — %2").arg(name, kTitle));
    // After a failed open the title still names the recording, but its folder is not remembered
    // and neither volume nor speed is sent to the engine.
    if (!opened)
        return;
    rememberRecordingFolder(path);
    // A new recording plays at the speed and volume chosen for the last one.
    applyVolume();
    applySpeed();
}

// Each row gives key, modifiers, repeats, onRelease and the command. runKeyCommand() stops at the
// first row that matches, so a row for one modifier must stand before an `any` row of the same
// key: Shift+PageUp would otherwise never reach its moment command.
void MainWindow::initKeyTable()
{
    const int any = kAnyModifiers;
    const int plain = Qt::NoModifier;
    const int shift = Qt::ShiftModifier;
    const int ctrl = Qt::ControlModifier;
    // Seeks, steps and volume repeat while the key is held; toggles act once per press.
    _keyTable = {
        {Qt::Key_Left, plain, true, false, [this] { seekBy(-5); }},
        {Qt::Key_Left, shift, true, false, [this] { seekBy(-60); }},
        {Qt::Key_Right, plain, true, false, [this] { seekBy(5); }},
        {Qt::Key_Right, shift, true, false, [this] { seekBy(60); }},
        {Qt::Key_Comma, any, true, false, [this] { stepPicture(-1); }},
        {Qt::Key_Period, any, true, false, [this] { stepPicture(1); }},
        {Qt::Key_BracketLeft, any, false, false, [this] { changeSpeed(-1); }},
        {Qt::Key_BracketRight, any, false, false, [this] { changeSpeed(1); }},
        {Qt::Key_Backspace, any, false, false, [this] { resetSpeed(); }},
        {Qt::Key_Up, any, true, false, [this] { changeVolume(10); }},
        {Qt::Key_Down, any, true, false, [this] { changeVolume(-10); }},
        {Qt::Key_V, plain, false, false, [this] { _cameras->nextLayout(); }},
        {Qt::Key_R, plain, false, false, [this] { toggleRegions(); }},
        {Qt::Key_M, plain, false, false, [this] { toggleMute(); }},
        // `+` is Shift and `=` on many keyboards: both zoom in, as does the keypad's.
        {Qt::Key_Plus, any, true, false, [this] { zoomPicture(1); }},
        {Qt::Key_Equal, any, true, false, [this] { zoomPicture(1); }},
        {Qt::Key_Minus, any, true, false, [this] { zoomPicture(-1); }},
        {Qt::Key_0, any, false, false, [this] { resetZoom(); }},
        {Qt::Key_B, plain, false, false, [this] { toggleColourPanel(); }},
        {Qt::Key_PageUp, shift, false, false, [this] { openNeighbour(-1, true); }},
        {Qt::Key_PageDown, shift, false, false, [this] { openNeighbour(1, true); }},
        {Qt::Key_PageUp, any, false, false, [this] { openNeighbour(-1); }},
        {Qt::Key_PageDown, any, false, false, [this] { openNeighbour(1); }},
        {Qt::Key_Home, any, false, false, [this] { seekToStart(); }},
        {Qt::Key_End, any, false, false, [this] { seekToEnd(); }},
        {Qt::Key_F, plain, false, false, [this] { _onClickFullscreenButton(false); }},
        {Qt::Key_F11, any, false, false, [this] { _onClickFullscreenButton(false); }},
        {Qt::Key_S, plain, false, false, [this] { _onClickScreenshotButton(false); }},
        {Qt::Key_Q, plain, false, false,
         [this] {
             if (exportMayEnd())
                 QCoreApplication::quit();
         }},
        // Enter plays the trip row selected in the list that holds the focus.
        {Qt::Key_Return, any, false, false, [this] { activateFocusedRow(); }},
        {Qt::Key_Enter, any, false, false, [this] { activateFocusedRow(); }},
        {Qt::Key_Q, ctrl, false, false,
         [this] {
             if (exportMayEnd())
                 QCoreApplication::quit();
         }},
        // On release: a held Space must not toggle on and off.
        {Qt::Key_Space, any, false, true,
         [this] {
             // After the end, the recording again from its start.
             if (_hasOpenedFile())
                 togglePause();
             else if (_ended)
                 openVideo(_filePath);
         }},
        {Qt::Key_Escape, any, false, true,
         [this] {
             // Leaving full screen uses up this Escape. A crop being drawn or a marked range stays
             // until Escape is released again in the normal window.
             if (isFullScreen())
                 showNormal();
             else
                 exportEscape();
         }},
        {Qt::Key_I, plain, false, false, [this] { markExportIn(); }},
        {Qt::Key_O, plain, false, false, [this] { markExportOut(); }},
        {Qt::Key_A, plain, false, false, [this] { markExportAround(_session->position()); }},
        {Qt::Key_E, plain, false, true, [this] { openExportDialog(); }},
        {Qt::Key_C, plain, false, true, [this] { toggleChart(); }},
        {Qt::Key_T, plain, false, true, [this] { toggleTelemetry(); }},
        {Qt::Key_N, plain, false, true, [this] { jumpToNextMark(); }},
        {Qt::Key_S, shift, false, true, [this] { saveDataScreenshot(); }},
    };
}

bool MainWindow::runKeyCommand(const QKeyEvent *event, bool release)
{
    // Only these four modifiers count. Qt also flags keys of the numeric keypad with a modifier of
    // their own, which would make a `plain` row fail to match if it were kept.
    const int modifiers = int(event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier |
                                                    Qt::AltModifier | Qt::MetaModifier));
    for (const KeyBinding &binding : qAsConst(_keyTable)) {
        // Modifiers must match exactly unless the row takes any: Ctrl+M does not match the plain M
        // row, finds no other and ends in false.
        if (binding.key != event->key() ||
            (binding.modifiers != kAnyModifiers && binding.modifiers != modifiers))
            continue;
        // The key is the table's either way: its other half (press or release) does nothing.
        if (binding.onRelease == release && (binding.repeats || !event->isAutoRepeat()))
            binding.run();
        // True means the key is taken, not that a command ran. While M is held, the first press
        // toggles the mute and the automatic repeats end here without effect.
        return true;
    }
    return false;
}

void MainWindow::activateFocusedRow()
{
    // With the trip list hidden or the focus elsewhere Enter does nothing here, though
    // runKeyCommand() still reports the key as taken.
    if (_tripList->isVisible() && focusWidget() == _tripList->tree())
        _tripList->activateCurrent();
}

bool MainWindow::reopenEnded()
{
    // Only a recording that played to its end is opened again. If none was opened yet, nothing
    // happens and the caller gets false.
    if (!_hasOpenedFile() && _ended && !_filePath.isEmpty())
        openVideo(_filePath);
    // Asked again rather than assumed, because opening the recording a second time can fail.
    return _hasOpenedFile();
}

void MainWindow::seekBy(double seconds)
{
    // Read before reopenEnded(), which may open the recording again and so change the flag. The
    // value from before decides whether the seek counts from the end.
    const bool ended = _ended;
    if (!reopenEnded())
        return;
    const double duration = _session->duration();
    // Presses faster than the pictures follow add up from the last target, not from the
    // picture still shown; after the end, from the end.
    const double from = ended ? duration
                        : _seekClock.isValid() && _seekClock.elapsed() < 1000
                            ? _seekTarget
                            : _session->position();
    // Clamped to the recording: 5 seconds back from 3 gives 0, and 5 back after the end of a 60
    // second recording gives 55. The inner qMax keeps the upper bound from falling below the lower
    // one.
    const double target = qBound(0.0, from + seconds, qMax(0.0, duration));
    // The clamped value is kept, so presses against either end do not pile up. Three quick presses
    // of Right at 10 seconds aim at 15, 20 and 25, and each press restarts the one-second window.
    _seekTarget = target;
    _seekClock.start();
    _session->seekExact(target);
    _overlay->showNote(QString("%1 / %2").arg(clockText(target), clockText(duration)));
}

void MainWindow::seekToStart()
{
    if (!reopenEnded())
        return;
    // Drops the remembered target, so that a seekBy() right after this counts from the session's
    // position and not from an older key seek.
    _seekClock.invalidate();
    _session->seekExact(0);
    _overlay->showNote(QString("%1 / %2").arg(clockText(0), clockText(_session->duration())));
}

void MainWindow::seekToEnd()
{
    if (!reopenEnded())
        return;
    _seekClock.invalidate();
    showLastPicture();
    setPausedState();
    const double duration = _session->duration();
    _overlay->showNote(QString("%1 / %2").arg(clockText(duration), clockText(duration)));
}

void MainWindow::stepPicture(int direction)
{
    // Direction 0 is ruled out first, so such a call does not reopen an ended recording.
    if (direction == 0 || !reopenEnded())
        return;
    _seekClock.invalidate();
    // Taken before the step, which itself stops playback; asked afterwards, the session could no
    // longer tell whether the window has to change to its paused state.
    const bool playing = _session->isPlaying();
    // The first press only stops the pictures, at the one shown.
    stepEngine(direction);
    if (playing)
        setPausedState();
}

void MainWindow::changeSpeed(int direction)
{
    const QVector<double> &steps = speedSteps();
    int index = 0;
    for (int i = 1; i < steps.size(); ++i) {
        // Finds the step nearest to the present speed, so an exact match of doubles is not needed.
        // On a tie the slower step stays chosen.
        if (std::fabs(steps[i] - _speed) < std::fabs(steps[index] - _speed))
            index = i;
    }
    // From 1.0 (index 2) one step up gives index 3, which is 1.5. At 0.25 or 4.0 the clamp keeps
    // the speed where it is, and the note is shown all the same.
    index = qBound(0, index + (direction < 0 ? -1 : 1), int(steps.size()) - 1);
    _speed = steps[index];
    applySpeed();
    _overlay->showNote(QString("%1 %2").arg(uiText("note_speed", "Speed"), speedText(_speed)));
    // Refreshed here so that the status line shows the new speed without waiting for the next
    // picture, for instance while paused.
    showSpeedStatus(_session->position(), _session->duration());
}

void MainWindow::resetSpeed()
{
    _speed = 1.0;
    applySpeed();
    _overlay->showNote(QString("%1 %2").arg(uiText("note_speed", "Speed"), speedText(_speed)));
    // Zeros will do for the times: at normal speed showSpeedStatus() clears the line before it
    // looks at them.
    showSpeedStatus(0, 0);
}

void MainWindow::changeVolume(int percent)
{
    _muted = false;
    // Counts from the stored percentage even when muted: muted at 40, one press of Up gives an
    // audible 50. From 95 it stops at 100.
    _volumePercent = qBound(0, _volumePercent + percent, 100);
    applyVolume();
    _overlay->showNote(QString("%1 %2 %").arg(uiText("note_volume", "Volume")).arg(_volumePercent));
}

void MainWindow::toggleMute()
{
    // The percentage is left alone, so unmuting returns to the same volume.
    _muted = !_muted;
    applyVolume();
    if (_muted)
        _overlay->showNote(uiText("note_muted", "Muted"));
    else
        _overlay->showNote(
            QString("%1 %2 %").arg(uiText("note_volume", "Volume")).arg(_volumePercent));
}

void MainWindow::applyVolume()
{
    // The engine takes a factor from 0 to 1, so 70 percent becomes 0.7. Muting sends 0 while the
    // percentage below is stored unchanged, which lets a muted state and its volume both survive a
    // restart.
    player()->setVolume(_muted ? 0.0f : float(_volumePercent) / 100.0f);
    VcConfigure configure;
    configure.setInt(kVolumeKey, _volumePercent);
    configure.setInt(kMutedKey, _muted ? 1 : 0);
}

void MainWindow::openNeighbour(int direction, bool moment)
{
    if (_session->isPlayingTrip()) {
        if (moment)
            _session->playNeighbourMoment(direction);
        else
            _session->playNeighbourTrip(direction);
        // While a trip plays the playlist is not consulted, whatever the session makes of the
        // request.
        return;
    }
    const VcListWidget *list = _listWidget->listWidget();
    int current = -1;
    // Stops at the first row whose first video is the current file, so if a recording is listed
    // twice its upper row counts as current.
    for (int row = 0; row < list->count() && current < 0; ++row) {
        const VcVideoItemWidget *item = list->rowWidget(row);
        if (item && !item->videoInfo().videos.isEmpty() &&
            item->videoInfo().videos.first().path == _filePath)
            current = row;
    }
    // Without a current row the first or last recording of the list.
    const int target = current < 0 ? (direction > 0 ? 0 : list->count() - 1) : current + direction;
    // There is no wrapping round at the ends. An empty list is caught here too, since its target
    // is 0 or -1 with a count of 0.
    if (target < 0 || target >= list->count())
        return;
    const VcVideoItemWidget *item = list->rowWidget(target);
    // A target row without a video is not skipped over: the command then does nothing.
    if (item && !item->videoInfo().videos.isEmpty())
        openVideo(item->videoInfo().videos.first().path);
}

void MainWindow::showSpeedStatus(double current, double duration)
{
    // The line is meant for unusual speeds, so normal speed clears it, as does having no opened
    // recording. The small tolerance avoids an exact comparison of doubles.
    if (std::fabs(_speed - 1.0) < 1e-9 || !_hasOpenedFile()) {
        _overlay->setStatus(QString());
        return;
    }
    _overlay->setStatus(
        QString("%1 / %2   %3").arg(clockText(current), clockText(duration), speedText(_speed)));
}

void MainWindow::applySpeed()
{
    player()->setSpeed(_speed);
}

// Does not check for an opened recording itself; stepPicture() makes sure of one through
// reopenEnded() first.
void MainWindow::stepEngine(int direction)
{
    _session->step(direction);
}

void MainWindow::showLastPicture()
{
    _session->showLastPicture();
}
