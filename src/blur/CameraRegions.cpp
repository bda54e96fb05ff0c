/*
 * Ties each picture view to the regions of the camera it shows. place() does the central work: it
 * gives the editors their recordings, sets up an overlay for each new view, finds which camera a
 * view shows and points its overlay and picture filter at that camera's editor. While marking,
 * eventFilter() sends the mouse to the overlay, whose signals come back as edits at the view's
 * shown time. The editor's change signal then repaints the overlay and, in preview, renews the
 * filter. Editors are appended and not removed, so an index in m_editors stays the camera's
 * number.
 */
#include "blur/CameraRegions.h"

#include "blur/RegionEditor.h"
#include "blur/RegionOverlay.h"
#include "media/ClipName.h"
#include "trips/CameraStream.h"
#include "trips/SecondCamera.h"
#include "video/LxVideoView.h"
#include "video/VcVideoView.h"

#include <QCoreApplication>
#include <QMouseEvent>

CameraRegions::CameraRegions(LxVideoView *area, SecondCamera *cameras, QObject *parent)
    : QObject(parent), m_area(area), m_cameras(cameras)
{
    // The front's editor exists from the start, so the initial m_current of 0 already has one.
    editorFor(0);
}

CameraRegions::~CameraRegions()
{
    // The views outlive this where the window closes: their filters would call the editors.
    for (View &v : m_views)
        if (v.view)
            v.view->setPictureFilter({});
}

// Fills the list up to and including `camera`, which must not be negative, so that it has no gaps:
// asking for 2 with only the front's editor there makes 1 and 2. Each editor's handler keeps its
// own index, and only the current camera's changes are passed on as this object's signal.
RegionEditor *CameraRegions::editorFor(int camera)
{
    while (m_editors.size() <= camera) {
        const int index = m_editors.size();
        auto *editor = new RegionEditor(this);
        connect(editor, &RegionEditor::regionsChanged, this, [this, index] {
            for (View &v : m_views) {
                if (v.camera != index)
                    continue;
                if (v.overlay)
                    v.overlay->update();
                // The picture standing shows the change at once.
                if (m_preview)
                    applyFilter(v);
            }
            if (index == m_current)
                emit regionsChanged();
        });
        // An editor made late still gets the lookup and the range that were set before it existed.
        editor->setNeighbours(m_neighbours);
        m_editors.append(editor);
        applyRange(index);
    }
    return m_editors[camera];
}

double CameraRegions::offsetOf(int camera) const
{
    // The streams are counted without the front, hence the minus one. A camera without a stream is
    // taken to start with the front.
    const CameraStream *stream = camera > 0 && m_cameras ? m_cameras->stream(camera - 1) : nullptr;
    return stream ? stream->startOffset() : 0;
}

QString CameraRegions::cameraName(int camera) const
{
    if (camera == 0)
        return cameraLabel(parseClipPath(m_front));
    const CameraStream *stream = m_cameras ? m_cameras->stream(camera - 1) : nullptr;
    return stream ? cameraLabel(parseClipPath(stream->path())) : QString();
}

void CameraRegions::setFront(const QString &path)
{
    m_front = path;
    place();
}

void CameraRegions::setRange(double from, double to)
{
    m_rangeFrom = from;
    m_rangeTo = to;
    for (int camera = 0; camera < m_editors.size(); ++camera)
        applyRange(camera);
}

void CameraRegions::setNeighbours(NeighbourLookup lookup)
{
    m_neighbours = std::move(lookup);
    for (RegionEditor *editor : m_editors)
        editor->setNeighbours(m_neighbours);
}

void CameraRegions::applyRange(int camera)
{
    // What the front shows at its second t, a camera that started `offset` seconds later
    // shows at its second t − offset.
    const double offset = offsetOf(camera);
    // "No range" is tested before the shift, as a negative offset could turn -1 into a real end.
    // Otherwise a range of 10 to 20 with an offset of 12 becomes -2 to 8; the editor accepts a
    // start below 0, which lies in the clip before.
    if (m_rangeTo < 0)
        m_editors[camera]->setRange(0, -1);
    else
        m_editors[camera]->setRange(m_rangeFrom - offset, m_rangeTo - offset);
}

void CameraRegions::setMarking(bool on)
{
    m_marking = on;
    place();
}

void CameraRegions::setPreview(bool on)
{
    if (on == m_preview)
        return;
    m_preview = on;
    for (View &v : m_views)
        applyFilter(v);
}

void CameraRegions::setStyle(const BlurStyle &style)
{
    // The installed filters hold a copy of the old style, so each has to be replaced.
    m_style = style;
    for (View &v : m_views)
        applyFilter(v);
}

int CameraRegions::cameraOfOverlay(const RegionOverlay *overlay) const
{
    for (const View &v : m_views)
        if (v.overlay == overlay)
            return v.camera;
    return -1;
}

RegionOverlay *CameraRegions::overlayOver(const VcVideoView *view) const
{
    for (const View &v : m_views)
        if (v.view == view)
            return v.overlay;
    return nullptr;
}

void CameraRegions::applyFilter(View &v)
{
    if (!v.view)
        return;
    if (!m_preview || v.camera < 0 || v.camera >= m_editors.size()) {
        v.view->setPictureFilter({});
        return;
    }
    const RegionEditor *editor = m_editors[v.camera];
    const BlurStyle style = m_style;
    // The regions are read from the editor at each picture, so the filter follows later edits,
    // while the style is fixed when the filter is made. A picture without boxes goes through
    // uncopied.
    v.view->setPictureFilter([editor, style](const PicturePtr &picture) -> PicturePtr {
        const std::vector<BlurBox> boxes = boxesAt(editor->regions(), picture->pts);
        if (boxes.empty())
            return picture;
        // Pictures are shared and never changed: the blurred one is a copy.
        auto copy = std::make_shared<VcYUV420P>(
            picture->planes[0], picture->planes[1], picture->planes[2], picture->width,
            picture->height, picture->strides[0], picture->strides[1], picture->strides[2]);
        copy->pts = picture->pts;
        blurPlanes(copy->planes, copy->strides, 3, copy->width, copy->height, boxes, style);
        return copy;
    });
}

bool CameraRegions::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (!m_marking || (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease &&
                       type != QEvent::MouseButtonDblClick && type != QEvent::MouseMove))
        return QObject::eventFilter(watched, event);
    for (const View &v : m_views) {
        if (v.view != watched || !v.overlay || !v.overlay->isVisible())
            continue;
        auto *mouse = static_cast<QMouseEvent *>(event);
        // Only the left button marks; the others stay the view's (the middle one pans).
        const bool other = type == QEvent::MouseMove
                               ? bool(mouse->buttons() & ~Qt::MouseButtons(Qt::LeftButton))
                               : mouse->button() != Qt::LeftButton;
        // A move has no button of its own, so the held ones are tested: with none or only the left
        // held it goes to the overlay, with left and middle together it stays the view's.
        if (other)
            return QObject::eventFilter(watched, event);
        // The event is rebuilt because its position is relative to the view, not the overlay. Qt
        // sends a double click in place of the second press, so it is passed on as a press;
        // otherwise the second of two quick presses would not reach the overlay as one.
        QMouseEvent routed(type == QEvent::MouseButtonDblClick ? QEvent::MouseButtonPress : type,
                           v.overlay->mapFromGlobal(mouse->globalPos()), mouse->windowPos(),
                           mouse->screenPos(), mouse->button(), mouse->buttons(),
                           mouse->modifiers(), mouse->source());
        QCoreApplication::sendEvent(v.overlay, &routed);
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void CameraRegions::place()
{
    // Each camera on the recording it shows now; a camera no longer shown has none.
    const int others = m_cameras ? m_cameras->streamCount() : 0;
    // Runs over the cameras shown now and over editors left from before. With three editors and
    // one other stream, camera 2 gets an empty path, which clears its regions.
    for (int camera = 0; camera <= others || camera < m_editors.size(); ++camera) {
        const QString path = camera == 0        ? m_front
                             : camera <= others ? m_cameras->stream(camera - 1)->path()
                                                : QString();
        RegionEditor *editor = editorFor(camera);
        // setRecording() stops the editor's jobs and loads the regions again, so it must run only
        // on a real change: place() is called as pictures are drawn. The range is shifted anew
        // because the new clip may have another offset.
        if (editor->recording() != path) {
            editor->setRecording(path);
            applyRange(camera);
        }
    }
    if (m_current > others) {
        m_current = 0;
        emit currentChanged();
    }

    // The area's main view comes first, then the other cameras' views. The position here is also
    // the index in m_views, so the setup and its connections are made once for each position.
    QVector<VcVideoView *> views{m_area->videoView()};
    for (int k = 0; m_cameras && k < m_cameras->viewCount(); ++k)
        views.append(m_cameras->view(k));
    for (int i = 0; i < views.size(); ++i) {
        if (i >= m_views.size()) {
            View v;
            v.view = views[i];
            v.overlay = new RegionOverlay(m_area);
            v.overlay->setObjectName(i == 0 ? QStringLiteral("regionOverlay")
                                            : QStringLiteral("regionOverlay%1").arg(i));
            v.overlay->hide();
            // Drawn into the view's native window, and given the mouse over it; this filter
            // is installed after the view's others, so it sees the mouse first.
            v.view->addOverlay(v.overlay);
            v.view->installEventFilter(this);
            RegionOverlay *overlay = v.overlay;
            VcVideoView *view = v.view;
            connect(overlay, &RegionOverlay::pressed, this, [this, overlay] {
                const int camera = cameraOfOverlay(overlay);
                if (camera >= 0 && camera != m_current) {
                    m_current = camera;
                    emit currentChanged();
                }
            });
            // The camera is looked up when the signal comes, not when it is connected, as the view
            // may have swapped cameras since. For a view without one the index is -1, for which
            // value() gives null and the edit is dropped.
            connect(overlay, &RegionOverlay::boxDrawn, this,
                    [this, overlay, view](const QRectF &box, bool ellipse) {
                        if (RegionEditor *editor = m_editors.value(cameraOfOverlay(overlay)))
                            editor->addRegion(view->shownTime(), box,
                                              ellipse ? BlurRegion::Shape::Ellipse
                                                      : BlurRegion::Shape::Rectangle);
                    });
            connect(overlay, &RegionOverlay::boxMoved, this,
                    [this, overlay, view](int index, const QRectF &box) {
                        if (RegionEditor *editor = m_editors.value(cameraOfOverlay(overlay)))
                            editor->correct(index, view->shownTime(), box);
                    });
            // The boxes move with the pictures.
            connect(view, &VcVideoView::frameSwapped, overlay, [overlay, view] {
                if (overlay->isVisible())
                    overlay->setTime(view->shownTime());
            });
            connect(view, &VcVideoView::zoomChanged, this, [this] { place(); });
            m_views.append(v);
        }
        View &v = m_views[i];
        if (!v.view || !v.overlay)
            continue;
        int camera = -1;
        // Visibility is part of the loop's condition, so a hidden view keeps -1. Without other
        // cameras only camera 0 can match.
        for (int c = 0; c <= others && v.view->isVisible(); ++c)
            if (m_cameras ? m_cameras->viewShowing(c) == v.view : c == 0)
                camera = c;
        // The overlay is given the address of the editor's own list, so edits need no new call
        // here, only a change of camera does.
        if (camera != v.camera) {
            v.camera = camera;
            v.overlay->setRegions(camera >= 0 ? &m_editors[camera]->regions() : nullptr);
            applyFilter(v);
        }
        const bool shown = m_marking && camera >= 0;
        if (!shown) {
            if (v.overlay->marking())
                v.overlay->setMarking(false);
            v.overlay->hide();
            continue;
        }
        const QRect at = v.view->geometry();
        if (v.overlay->geometry() != at)
            v.overlay->setGeometry(at);
        // Where the whole picture lies, zoomed as shown: boxes in source pixels follow the zoom.
        v.overlay->setPicture(v.view->pictureSize(), v.view->pictureRect());
        v.overlay->setMirrored(v.view->isMirrored());
        v.overlay->setTime(v.view->shownTime());
        if (!v.overlay->marking())
            v.overlay->setMarking(true);
        v.overlay->raise();
        v.overlay->show();
    }
}

#include "moc_CameraRegions.cpp"
