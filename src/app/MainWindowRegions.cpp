// The window's part in hiding plates and faces: `r` opens the list of regions and lets the
// mouse mark them on the picture; the boxes follow playback; the blur can be shown while
// playing.

#include "app/MainWindow.h"

#include "blur/BlurPictures.h"
#include "blur/RegionEditor.h"
#include "blur/RegionOverlay.h"
#include "blur/RegionPanel.h"
#include "session/PlaybackSession.h"
#include "video/LxVideoView.h"
#include "video/VcVideoView.h"

#include <QTimer>

void MainWindow::toggleRegions()
{
    VcVideoView *view = _videoView->videoView();
    if (!_regions) {
        _regions = new RegionEditor(this);
        _regionOverlay = new RegionOverlay(_videoView);
        _regionOverlay->setObjectName("regionOverlay");
        _regionOverlay->setRegions(&_regions->regions());
        _regionPanel = new RegionPanel(_regions, this);
        _regionPanel->setClock([view] { return view->shownTime(); });
        connect(_regions, &RegionEditor::regionsChanged, this, [this] {
            _regionOverlay->update();
            applyRegionPreview();
        });
        connect(_regions, &RegionEditor::previewChanged, this, [this] { applyRegionPreview(); });
        connect(view, &VcVideoView::frameSwapped, this, [this] {
            if (_regionOverlay->isVisible())
                placeRegionOverlay();
        });
        connect(view, &VcVideoView::zoomChanged, this, [this] {
            if (_regionOverlay->isVisible())
                placeRegionOverlay();
        });
        // A picture taken away (the end, a stop) swaps nothing: the boxes go with it here.
        auto *watch = new QTimer(_regionOverlay);
        watch->setInterval(250);
        connect(watch, &QTimer::timeout, this, [this] { placeRegionOverlay(); });
        connect(_regionPanel, &RegionPanel::visibilityChanged, watch,
                [watch](bool on) { on ? watch->start() : watch->stop(); });
        connect(_session, &PlaybackSession::clipOpened, this, [this](const QString &path) {
            if (_regionPanel->isVisible())
                _regions->setRecording(path);
        });
        connect(_regionOverlay, &RegionOverlay::boxDrawn, this,
                [this, view](const QRectF &box, bool ellipse) {
                    _regions->addRegion(view->shownTime(), box,
                                        ellipse ? BlurRegion::Shape::Ellipse
                                                : BlurRegion::Shape::Rectangle);
                });
        connect(_regionOverlay, &RegionOverlay::boxMoved, this,
                [this, view](int index, const QRectF &box) {
                    _regions->correct(index, view->shownTime(), box);
                });
    }
    const bool show = !_regionPanel->isVisible();
    if (show) {
        _regions->setRecording(_filePath);
        _regionPanel->retranslate();
        _regionPanel->move(mapToGlobal(QPoint(width() - _regionPanel->width() - 20, 60)));
        _regionPanel->show();
        _regionOverlay->setGeometry(_videoView->rect());
        _regionOverlay->raise();
        _regionOverlay->show();
        placeRegionOverlay();
    } else {
        _regionPanel->hide();
        _regionOverlay->hide();
    }
    _regionOverlay->setMarking(show);
}

void MainWindow::placeRegionOverlay()
{
    VcVideoView *view = _videoView->videoView();
    const QSize picture = view->pictureSize();
    // Where the whole picture lies, zoomed as shown: boxes in source pixels follow the zoom.
    const QRectF shown = view->pictureRect().translated(view->pos());
    if (_regionOverlay->geometry() != _videoView->rect())
        _regionOverlay->setGeometry(_videoView->rect());
    _regionOverlay->setPicture(picture, shown);
    _regionOverlay->setTime(view->shownTime());
}

void MainWindow::applyRegionPreview()
{
    VcVideoView *view = _videoView->videoView();
    if (!_regions || !_regions->preview()) {
        view->setPictureFilter({});
        return;
    }
    view->setPictureFilter([this](const PicturePtr &picture) -> PicturePtr {
        const std::vector<BlurBox> boxes = boxesAt(_regions->regions(), picture->pts);
        if (boxes.empty())
            return picture;
        // Pictures are shared and never changed: the blurred one is a copy.
        auto copy = std::make_shared<VcYUV420P>(
            picture->planes[0], picture->planes[1], picture->planes[2], picture->width,
            picture->height, picture->strides[0], picture->strides[1], picture->strides[2]);
        copy->pts = picture->pts;
        blurPlanes(copy->planes, copy->strides, 3, copy->width, copy->height, boxes,
                   _regions->style());
        return copy;
    });
}
