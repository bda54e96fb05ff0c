// The window's part in exporting a range of a drive: the marks (keys, drags on the chart and
// the seek bar, the menus), the dialog, and the job's strip over the picture. The export runs
// on its own thread; playback goes on meanwhile.

#include "app/MainWindow.h"

#include "blur/BlurStyleSetting.h"
#include "blur/RegionStore.h"
#include "config/ExportSettings.h"
#include "dashboard/SpeedChart.h"
#include "dashboard/VideoInfoView.h"
#include "export/ClipExport.h"
#include "export/DriveRegions.h"
#include "exportui/CropOverlay.h"
#include "exportui/ExportDialog.h"
#include "exportui/ExportJob.h"
#include "exportui/ExportProgress.h"
#include "exportui/ExportSource.h"
#include "exportui/ExportText.h"
#include "exportui/ShowInFolder.h"
#include "session/ExportRange.h"
#include "session/PlaybackSession.h"
#include "trips/TripListWidget.h"
#include "video/LxVideoView.h"
#include "video/NoticeOverlay.h"
#include "video/VcVideoView.h"

#include <QCloseEvent>
#include <QMenu>
#include <QMessageBox>

#include <cmath>

namespace {

// Whole seconds, cut and not rounded, as mm:ss, or h:mm:ss from an hour on: 59.9 gives 00:59,
// 3725.8 gives 1:02:05.
QString clock(double seconds)
{
    // The test comes before the cast, because casting NaN or infinity to an integer is undefined
    // in C++. Those and negative times read 00:00.
    const long long s = std::isfinite(seconds) && seconds > 0 ? (long long)seconds : 0;
    return s >= 3600 ? QString::asprintf("%lld:%02lld:%02lld", s / 3600, (s / 60) % 60, s % 60)
                     : QString::asprintf("%02lld:%02lld", s / 60, s % 60);
}

} // namespace

// Needs the session, chart, seek bar and trip list to exist already, since it connects to them.
// The dialog and the crop overlay are not made here but when first wanted. Dragged marks go into
// _exportRange, and its changed signal brings them back to both bars, so neither has to tell the
// other.
void MainWindow::initExport()
{
    _exportRange = new ExportRange(this);
    _exportJob = new ExportJob(this);
    // Its own window over the picture's: the other cameras' views are windows of their own
    // inside the picture's and would cover a plain child.
    _exportProgress = new ExportProgress(this);
    // Set before the strip is made native: otherwise its ancestors would be turned into native
    // windows along with it.
    _exportProgress->setAttribute(Qt::WA_DontCreateNativeAncestors);
    _exportProgress->setAttribute(Qt::WA_NativeWindow);
    connect(_exportRange, &ExportRange::changed, this, &MainWindow::showExportRange);
    connect(_session, &PlaybackSession::clipOpened, this, [this] { followExportTimeline(); });
    // Shared by the chart and the seek bar. The length is refreshed first so that the new marks
    // are set against the duration the session has now.
    auto drag = [this](double from, double to) {
        _exportRange->setLength(_session->duration());
        _exportRange->set(from, to);
    };
    connect(_chart, &SpeedChart::exportRangeDragged, this, drag);
    connect(_infoView, &VideoInfoView::exportRangeDragged, this, drag);
    connect(_chart, &SpeedChart::menuRequested, this, &MainWindow::showChartMenu);
    connect(_tripList, &TripListWidget::menuRequested, this, &MainWindow::showTripMenu);
    connect(_exportProgress, &ExportProgress::cancelRequested, _exportJob, &ExportJob::cancel);
    connect(_exportProgress, &ExportProgress::showRequested, this,
            [](const QString &path) { showInFolder(path); });
    // No request is passed, so the job has to work from what it already holds. If it does not
    // start, the strip stays as it is.
    connect(_exportProgress, &ExportProgress::reencodeRequested, this, [this] {
        if (_exportJob->startReencoded()) {
            _exportProgress->showRunning(_exportJob->output());
            placeExportProgress();
        }
    });
    connect(_exportJob, &ExportJob::progress, this, [this](double done, double total) {
        _exportProgress->setProgress(done, total, _exportJob->secondsLeft());
    });
    // Success is looked at first, then cancelling; whatever is left is a failure, shown with its
    // reason and whether encoding again would help. The fourth argument is not used. The strip is
    // placed again at the end because its height follows its size hint, which may differ with the
    // new content.
    connect(_exportJob, &ExportJob::finished, this,
            [this](bool ok, bool cancelled, const QString &output, const QString &,
                   const QString &error) {
                if (ok)
                    _exportProgress->showDone(output);
                else if (cancelled)
                    _exportProgress->showCancelled();
                else
                    _exportProgress->showFailed(error, _exportJob->reencodeWouldHelp());
                placeExportProgress();
            });
}

// May be called before initExport() has made the strip; it then does nothing.
void MainWindow::retranslateExport()
{
    if (_exportProgress)
        _exportProgress->retranslate();
}

// Runs at each clip opened but drops the marks only when the timeline is another one. Going from
// one clip of a trip to the next changes the file path and not the trip's key, so a range across
// several clips outlives the join.
void MainWindow::followExportTimeline()
{
    // A trip is known by its first clip: the list may move it.
    QString timeline = _session->filePath();
    if (_session->isPlayingTrip()) {
        const Trip &trip = _session->trip(_session->playingTrip());
        // The prefix keeps a trip apart from its own first clip opened alone: the path is the
        // same, but the timeline is not.
        timeline = QStringLiteral("trip:") + trip.moments.first().lead().path;
    }
    if (timeline == _exportTimeline)
        return;
    _exportTimeline = timeline;
    _exportRange->clear();
    _exportRange->setLength(_session->duration());
}

void MainWindow::showExportRange()
{
    const bool set = _exportRange->isSet();
    // -1 for both ends tells the chart and the seek bar that there is no range to draw.
    const double from = set ? _exportRange->from() : -1, to = set ? _exportRange->to() : -1;
    _chart->setExportRange(from, to);
    _infoView->setExportRange(from, to);
}

void MainWindow::markExportIn()
{
    if (!_hasOpenedFile())
        return;
    _exportRange->setLength(_session->duration());
    _exportRange->setIn(_session->position());
    // The time is read back from the range, not from the session, so the note tells the mark as it
    // was kept.
    _overlay->showNote(exportText("export_in", "Export from %1").arg(clock(_exportRange->from())));
}

void MainWindow::markExportOut()
{
    if (!_hasOpenedFile())
        return;
    _exportRange->setLength(_session->duration());
    _exportRange->setOut(_session->position());
    _overlay->showNote(exportText("export_out", "Export to %1").arg(clock(_exportRange->to())));
}

// Returns whether there was anything to clear; a single mark counts. With none, no note is shown.
bool MainWindow::clearExportRange()
{
    if (!_exportRange->hasIn() && !_exportRange->hasOut())
        return false;
    _exportRange->clear();
    _overlay->showNote(exportText("export_cleared", "Export range cleared"));
    return true;
}

// One step at a time: while the crop is being drawn, Escape ends only that and the marks stay. The
// next Escape clears them.
void MainWindow::exportEscape()
{
    if (_cropOverlay && _cropOverlay->isVisible())
        endExportCrop(QRect(), false);
    else
        clearExportRange();
}

// Lends the picture to the crop overlay: the dialog is hidden, not closed, so its settings are
// kept, and endExportCrop() brings it back whichever way the drawing ends.
void MainWindow::drawExportCrop()
{
    VcVideoView *view = _videoView->videoView();
    // Drawn on the picture shown: none, nothing to draw on.
    if (!_exportDialog || !view->pictureSize().isValid())
        return;
    // Made once and then reused, so the two connections are made once too and a crop is reported a
    // single time.
    if (!_cropOverlay) {
        _cropOverlay = new CropOverlay(_videoView);
        connect(_cropOverlay, &CropOverlay::cropChosen, this,
                [this](const QRect &crop) { endExportCrop(crop, true); });
        connect(_cropOverlay, &CropOverlay::cancelled, this,
                [this] { endExportCrop(QRect(), false); });
    }
    // The picture shown now, paused, is the one drawn on.
    if (_session->isPlaying()) {
        _session->pause();
        setPausedState();
    }
    _exportDialog->hide();
    _cropOverlay->setGeometry(_videoView->rect());
    // The picture's rectangle is relative to its view; moving it by the view's position gives it
    // in the coordinates of the overlay, which covers all of _videoView.
    _cropOverlay->setPicture(view->pictureSize(), view->pictureRect().translated(view->pos()));
    _cropOverlay->setHint(exportText(
        "export_crop_hint", "Drag over the picture to choose the part to keep; Escape: none"));
    _cropOverlay->show();
    _cropOverlay->raise();
    // Without the focus, key presses would go on to whichever widget had it before.
    _cropOverlay->setFocus();
}

// Every end of the drawing comes here: a crop chosen, the overlay cancelled, or Escape through
// exportEscape(). Unless `chosen` is true, `crop` is ignored and the dialog keeps the crop it had.
void MainWindow::endExportCrop(const QRect &crop, bool chosen)
{
    if (_cropOverlay)
        _cropOverlay->hide();
    // The dialog may be gone by now; the overlay is hidden all the same, so it cannot stay over
    // the picture.
    if (!_exportDialog)
        return;
    if (chosen)
        _exportDialog->setCrop(crop);
    _exportDialog->show();
    _exportDialog->raise();
    _exportDialog->activateWindow();
}

// Replaces the marks with a range around `moment`, using the saved seconds before and after. A
// time that is not finite is refused before it can reach the range.
void MainWindow::markExportAround(double moment)
{
    if (!_hasOpenedFile() || !std::isfinite(moment))
        return;
    _exportRange->setLength(_session->duration());
    _exportRange->setAround(moment, exportSecondsBefore(), exportSecondsAfter());
    _overlay->showNote(
        QStringLiteral("%1 – %2").arg(clock(_exportRange->from()), clock(_exportRange->to())));
}

void MainWindow::openExportDialog()
{
    if (_session->filePath().isEmpty())
        return;
    // The length is taken when a mark is placed and here, not from every picture's notice:
    // a notice between two clips must not cut the marks.
    const double length = _session->duration();
    _exportRange->setLength(length);
    // Without a full range the whole timeline is offered, from 0 to its duration.
    const double from = _exportRange->isSet() ? _exportRange->from() : 0;
    const double to = _exportRange->isSet() ? _exportRange->to() : length;
    if (_session->isPlayingTrip())
        openExportDialog(&_session->trip(_session->playingTrip()), _session->timeline(), QString(),
                         from, to);
    else
        openExportDialog(nullptr, TripTimeline(), _session->filePath(), from, to);
}

// Works on a trip of the list, which need not be the one playing, so the timeline is built from
// the trip itself and the marks are neither read nor changed. A `moment` out of range, such as the
// -1 from showTripMenu(), means the whole trip.
void MainWindow::openExportDialogFor(int trip, int moment)
{
    if (trip < 0 || trip >= _tripList->tripCount())
        return;
    const Trip &t = _tripList->trip(trip);
    const TripTimeline timeline(t);
    double from = 0, to = timeline.duration();
    if (moment >= 0 && moment < timeline.momentCount()) {
        // A moment that starts at 120 s and lasts 60 s gives 120 to 180, in seconds of the trip.
        from = timeline.offsetOf(moment);
        to = from + timeline.durationOf(moment);
    }
    openExportDialog(&t, timeline, QString(), from, to);
}

// Where all the ways to export meet: either `trip` with its timeline, or a null trip and the path
// in `recording`. It only prepares the request and shows the dialog without waiting; startExport()
// goes on when the dialog is accepted.
void MainWindow::openExportDialog(const Trip *trip, const TripTimeline &timeline,
                                  const QString &recording, double from, double to)
{
    // There is one job and one strip, so a second export is refused before any dialog opens.
    if (_exportJob->isRunning()) {
        _overlay->showError(exportText("export_busy", "An export is under way"));
        return;
    }
    ExportSource source;
    QString why;
    if (!exportSourceFor(trip, timeline, recording, from, to, source, &why)) {
        _overlay->showError(exportText("clip_export_failed", "Export failed: %1").arg(why));
        return;
    }
    if (_exportDialog)
        _exportDialog->close();
    ClipExportRequest base;
    // From here on the range is the one exportSourceFor() returned, which goes with source.drive,
    // not the `from` and `to` passed in.
    base.drive = source.drive;
    base.from = source.from;
    base.to = source.to;
    const QVector<ClipSpan> spans = spansOf(source.drive, source.from, source.to);
    // The first clip of the range decides the number of cameras: three others beside the front
    // make 4. A range with no clips counts as one camera.
    const int cameras = spans.isEmpty() ? 1 : spans.first().others.size() + 1;
    // Every camera's marked regions, for blurring if asked for, as the region list's preview
    // shows them.
    addStoredRegions(RegionStore(), base);
    base.blurStyle = savedBlurStyle();
    _exportDialog = new ExportDialog(base, cameras, this);
    _exportDialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(_exportDialog, &QDialog::accepted, this, &MainWindow::startExport);
    connect(_exportDialog, &ExportDialog::cropRequested, this, &MainWindow::drawExportCrop);
    _exportDialog->show();
    _exportDialog->raise();
    _exportDialog->activateWindow();
}

void MainWindow::startExport()
{
    if (!_exportDialog)
        return;
    // A copy, taken before the dialog is given up for deletion; the job must not depend on the
    // dialog living on.
    const ClipExportRequest request = _exportDialog->request();
    _exportDialog->deleteLater(); // accepted: hidden, not closed
    // If the job does not start, the strip is left alone, so it never shows a run that is not
    // there.
    if (!_exportJob->start(request))
        return;
    _exportProgress->showRunning(request.output);
    placeExportProgress();
}

void MainWindow::placeExportProgress()
{
    if (!_exportProgress)
        return;
    const int h = _exportProgress->sizeHint().height();
    // Full width along the bottom: a picture 480 high and a strip of 40 put its top at 440. With a
    // picture lower than the strip the top stays at 0 and does not go negative.
    _exportProgress->setGeometry(0, std::max(0, _videoView->height() - h), _videoView->width(), h);
    _exportProgress->raise();
}

// The time clicked is captured by value and used when an entry is chosen, wherever playback has
// got to by then. The entries for an existing range appear only if one is set as the menu opens.
void MainWindow::showChartMenu(double time, const QPoint &globalPos)
{
    QMenu menu(this);
    menu.addAction(exportText("export_mark_in", "Export from here"), this, [this, time] {
        _exportRange->setLength(_session->duration());
        _exportRange->setIn(time);
    });
    menu.addAction(exportText("export_mark_out", "Export to here"), this, [this, time] {
        _exportRange->setLength(_session->duration());
        _exportRange->setOut(time);
    });
    menu.addAction(exportText("export_around", "Export %1 s before and %2 s after this moment…")
                       .arg(exportSecondsBefore())
                       .arg(exportSecondsAfter()),
                   this, [this, time] {
                       // The order matters: openExportDialog() takes its range from the marks just
                       // placed. They replace earlier marks and remain after the dialog closes.
                       markExportAround(time);
                       openExportDialog();
                   });
    if (_exportRange->isSet()) {
        menu.addSeparator();
        menu.addAction(exportText("export_range", "Export the range…"), this,
                       [this] { openExportDialog(); });
        menu.addAction(exportText("export_clear", "Clear the export range"), this,
                       [this] { _exportRange->clear(); });
    }
    menu.exec(globalPos);
}

// A negative `moment` means the trip itself was clicked, otherwise one of its clips. Only clips of
// kind Event also offer the seconds around the event.
void MainWindow::showTripMenu(int trip, int moment, const QPoint &globalPos)
{
    QMenu menu(this);
    if (moment < 0) {
        menu.addAction(exportText("export_trip", "Export this trip…"), this,
                       [this, trip] { openExportDialogFor(trip, -1); });
    } else {
        menu.addAction(exportText("export_moment", "Export this clip…"), this,
                       [this, trip, moment] { openExportDialogFor(trip, moment); });
        const Trip &t = _tripList->trip(trip);
        if (moment < t.moments.size() && t.moments.at(moment).kind() == ClipKind::Event) {
            menu.addAction(
                exportText("export_around", "Export %1 s before and %2 s after this moment…")
                    .arg(exportSecondsBefore())
                    .arg(exportSecondsAfter()),
                this, [this, trip, moment] {
                    // Looked up again by index when the entry is chosen, since the lambda keeps no
                    // reference to the trip.
                    const Trip &t = _tripList->trip(trip);
                    const TripTimeline timeline(t);
                    // The card's event time where it lies in the clip, else the clip's middle.
                    const double start = timeline.offsetOf(moment);
                    const double length = timeline.durationOf(moment);
                    double at = start + length / 2;
                    // With several event times inside the clip the last one in the list wins.
                    // Events or trips without a known time are passed over.
                    for (const CardEvent &e : t.events)
                        if (e.timestamp != kNoStart && t.start != kNoStart) {
                            // Milliseconds since the trip's start, made seconds of its timeline: a
                            // clip from 60 s to 120 s has its middle at 90, but an event 105000 ms
                            // after the start moves `at` to 105.
                            const double when = (e.timestamp - t.start) / 1000.0;
                            if (when >= start && when <= start + length)
                                at = when;
                        }
                    // Cut to the trip and not to the clip, so the range may reach into the clips
                    // beside it: with `at` 65 and 10 s before, it begins at 55 although the clip
                    // begins at 60. The marks are not touched.
                    const double from = std::max(0.0, at - exportSecondsBefore());
                    const double to = std::min(timeline.duration(), at + exportSecondsAfter());
                    openExportDialog(&t, timeline, QString(), from, to);
                });
        }
    }
    menu.exec(globalPos);
}

ExportDialog *MainWindow::exportDialog() const
{
    return _exportDialog;
}

// True when nothing is running or the user agrees to stop. No is the default button, so pressing
// Enter by habit keeps the export going.
bool MainWindow::exportMayEnd()
{
    if (!_exportJob || !_exportJob->isRunning())
        return true;
    const bool stop = QMessageBox::question(
                          this, windowTitle(),
                          exportText("export_quit", "An export is under way. Stop it and quit?"),
                          QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
    if (stop)
        _exportJob->cancel(); // the job's end removes what it wrote
    return stop;
}

// Ignoring the event keeps the window open, and the export runs on.
void MainWindow::closeEvent(QCloseEvent *event)
{
    if (exportMayEnd())
        QMainWindow::closeEvent(event);
    else
        event->ignore();
}
