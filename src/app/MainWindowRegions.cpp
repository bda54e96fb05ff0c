// The window's part in hiding plates and faces: `r` opens the list of regions and lets the
// mouse mark them on every camera's picture; the boxes follow playback; the blur can be shown
// while playing.

#include "app/MainWindow.h"

#include "blur/BlurStyleSetting.h"
#include "blur/CameraRegions.h"
#include "blur/RegionEditor.h"
#include "blur/RegionPanel.h"
#include "session/ExportRange.h"
#include "session/PlaybackSession.h"
#include "session/TripNeighbours.h"
#include "settings/VcLanguage.h"
#include "trips/SecondCamera.h"
#include "video/LxVideoView.h"
#include "video/VcVideoView.h"

#include <QTimer>

void MainWindow::toggleRegions()
{
    if (!_regions) {
        _regions = new CameraRegions(_videoView, _cameras, this);
        // Only the trip playing knows which clip of a camera comes before or after another: a
        // region in view at a join goes on there, never into another trip.
        _regions->setNeighbours(
            [this](const QString &recording, bool forward) -> std::optional<NeighbourRecording> {
                if (!_session->isPlayingTrip())
                    return std::nullopt;
                NeighbourRecording next;
                if (!neighbourClip(_session->trip(_session->playingTrip()), _session->timeline(),
                                   recording, forward, &next.path, &next.start))
                    return std::nullopt;
                return next;
            });
        _regionPanel = new RegionPanel(_regions->editor(0), this);
        VcVideoView *front = _videoView->videoView();
        // Cuts happen at the picture shown by the camera whose regions are listed.
        _regionPanel->setClock([this, front] {
            const int camera = _regions->current();
            VcVideoView *view = camera == 0 || !_cameras ? front : _cameras->viewShowing(camera);
            return (view ? view : front)->shownTime();
        });
        connect(_regions, &CameraRegions::currentChanged, this, &MainWindow::showRegionCamera);
        connect(_regionPanel, &RegionPanel::previewToggled, _regions, &CameraRegions::setPreview);
        // The blur chosen last, for the preview and the export dialog alike.
        _regions->setStyle(savedBlurStyle());
        _regionPanel->setStyle(savedBlurStyle());
        connect(_regionPanel, &RegionPanel::styleChanged, this, [this] {
            _regions->setStyle(_regionPanel->style());
            saveBlurStyle(_regionPanel->style());
        });
        // Streams open and close and views swap without a picture drawn in the front's view:
        // the boxes and recordings are looked at again a few times a second while marking.
        auto *watch = new QTimer(_regions);
        watch->setInterval(250);
        connect(watch, &QTimer::timeout, _regions, &CameraRegions::place);
        // Also while the preview is on with the list closed: a new moment's cameras open after
        // its front, and each must get its own recording's regions.
        auto watchWhileNeeded = [this, watch] {
            _regionPanel->isVisible() || _regions->preview() ? watch->start() : watch->stop();
        };
        connect(_regionPanel, &RegionPanel::visibilityChanged, watch, watchWhileNeeded);
        connect(_regionPanel, &RegionPanel::previewToggled, watch, watchWhileNeeded);
        // Each recording opened gets its own regions, also while the list is closed: the
        // preview shows them.
        connect(_session, &PlaybackSession::clipOpened, _regions, &CameraRegions::setFront);
        // The export range, marked on the time line, is where boxes are followed.
        connect(_session, &PlaybackSession::clipOpened, this, &MainWindow::applyRegionRange);
        if (_exportRange)
            connect(_exportRange, &ExportRange::changed, this, &MainWindow::applyRegionRange);
    }
    const bool show = !_regionPanel->isVisible();
    _regions->setFront(_filePath);
    applyRegionRange();
    if (show) {
        showRegionCamera();
        _regionPanel->move(mapToGlobal(QPoint(width() - _regionPanel->width() - 20, 60)));
        _regionPanel->show();
    } else {
        _regionPanel->hide();
    }
    _regions->setMarking(show);
}

void MainWindow::showRegionCamera()
{
    const int camera = _regions->current();
    // The camera's name where there are others to tell it from.
    QString name;
    if (_regions->cameraCount() > 1 && _cameras && _cameras->streamCount() > 0) {
        const QString label = _regions->cameraName(camera);
        const QString key = "camera_" + label;
        name = VcLanguage::translate(key) == key ? label : VcLanguage::translate(key);
    }
    _regionPanel->setEditor(_regions->editor(camera), name);
}

void MainWindow::applyRegionRange()
{
    if (!_regions)
        return;
    if (!_exportRange || !_exportRange->isSet()) {
        _regions->setRange(0, -1);
        return;
    }
    // The time line is the trip's across its clips: the front clip starts where its second 0 is.
    const double start = _session->timelineTime(0);
    _regions->setRange(_exportRange->from() - start, _exportRange->to() - start);
}
