// The window's part in looking closer: `+` / `-` zoom the picture under the pointer (around
// the pointer, else the big picture around its centre), `0` resets, `b` opens the panel of
// brightness, contrast and gamma applied to every camera's picture for the session.

#include "app/MainWindow.h"

#include "colour/ColourPanel.h"
#include "settings/VcLanguage.h"
#include "trips/SecondCamera.h"
#include "video/LxVideoView.h"
#include "video/NoticeOverlay.h"
#include "video/VcVideoView.h"

#include <QCursor>

namespace {

QString zoomNote(const VcVideoView *view)
{
    return QString("%1 %2×")
        .arg(VcLanguage::translate("note_zoom"))
        .arg(view->zoom().scale(), 0, 'g', 3);
}

} // namespace

void MainWindow::initZoom()
{
    VcVideoView *big = _videoView->videoView();
    connect(big, &VcVideoView::zoomChanged, this, [this, big] {
        // What the wheel or a key changed says so; a new recording's reset says nothing.
        if (_hasOpenedFile())
            _overlay->showNote(zoomNote(big));
    });
}

VcVideoView *MainWindow::viewUnderPointer(std::optional<QPointF> &at) const
{
    const QPoint global = QCursor::pos();
    QVector<VcVideoView *> views;
    // The small views lie over the big one.
    for (int i = 0; i < _cameras->viewCount(); ++i)
        views.append(_cameras->view(i));
    views.append(_videoView->videoView());
    for (VcVideoView *view : views) {
        const QPoint local = view->mapFromGlobal(global);
        if (view->isVisible() && view->rect().contains(local)) {
            at = QPointF(local);
            return view;
        }
    }
    at.reset();
    return _videoView->videoView();
}

void MainWindow::zoomPicture(int direction)
{
    std::optional<QPointF> at;
    VcVideoView *view = viewUnderPointer(at);
    view->zoomBy(direction > 0 ? PictureZoom::kStep : 1 / PictureZoom::kStep, at);
    _overlay->showNote(zoomNote(view));
}

void MainWindow::resetZoom()
{
    std::optional<QPointF> at;
    VcVideoView *view = viewUnderPointer(at);
    view->resetZoom();
    _overlay->showNote(zoomNote(view));
}

void MainWindow::resetAllZooms()
{
    _videoView->videoView()->resetZoom();
    for (int i = 0; i < _cameras->viewCount(); ++i)
        _cameras->view(i)->resetZoom();
}

void MainWindow::toggleColourPanel()
{
    if (!_colourPanel) {
        _colourPanel = new ColourPanel(this);
        connect(_colourPanel, &ColourPanel::changed, this, [this](const ColourAdjust &adjust) {
            _videoView->videoView()->setColourAdjust(adjust);
            for (int i = 0; i < _cameras->viewCount(); ++i)
                _cameras->view(i)->setColourAdjust(adjust);
        });
    }
    if (_colourPanel->isVisible()) {
        _colourPanel->hide();
        return;
    }
    _colourPanel->retranslate();
    _colourPanel->adjustSize();
    // Beside the picture, over the playlist: the picture it adjusts stays in view.
    _colourPanel->move(mapToGlobal(
        QPoint(width() - _colourPanel->width() - 20, height() - _colourPanel->height() - 60)));
    _colourPanel->show();
}
