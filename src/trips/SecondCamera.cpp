#include "trips/SecondCamera.h"

#include "config/VcConfigure.h"
#include "media/VcYUV420P.h"
#include "settings/VcLanguage.h"
#include "trips/CameraStream.h"
#include "video/LxVideoView.h"
#include "video/VcVideoView.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPalette>
#include <QToolButton>

#include <algorithm>

namespace {

QString layoutText(CameraLayout layout)
{
    switch (layout) {
    case CameraLayout::FrontOnly:
        return VcLanguage::translate("layout_front_only");
    case CameraLayout::PictureInPicture:
        return VcLanguage::translate("layout_pip");
    case CameraLayout::SideBySide:
        return VcLanguage::translate("layout_side_by_side");
    case CameraLayout::CarGrid:
        return VcLanguage::translate("layout_car_grid");
    }
    return QString();
}

} // namespace

SecondCamera::SecondCamera(LxVideoView *area, QWidget *buttonHost, QObject *parent)
    : QObject(parent), _area(area), _buttonHost(buttonHost), _button(new QToolButton(buttonHost))
{
    // The first small view is there from the start, so that it can be watched before a clip.
    auto *first = new VcVideoView(area);
    first->setObjectName("secondCameraView");
    first->hide();
    first->installEventFilter(this);
    watchPictureSize(first);
    _views.append(first);
    _button->setObjectName("cameraLayoutButton");
    _button->setToolTip(VcLanguage::translate("camera_layout"));
    _button->setFocusPolicy(Qt::NoFocus);
    _button->hide();
    connect(_button, &QToolButton::clicked, this, &SecondCamera::nextLayout);
    // Cells a grid leaves empty are black like the pictures' own borders.
    QPalette palette = _area->palette();
    palette.setColor(QPalette::Window, Qt::black);
    _area->setPalette(palette);
    _area->setAutoFillBackground(true);
    _area->installEventFilter(this);
    _buttonHost->installEventFilter(this);
    _frontTarget = _area->videoView();
    _mirrorSides = VcConfigure().getInt("MirrorSideCameras", 1) != 0;
    // Emitted before the area deletes its children: the streams end while their views live.
    // By then the area is a plain QWidget: nothing of it is asked.
    connect(_area, &QObject::destroyed, this, [this] {
        {
            std::lock_guard<std::mutex> lock(_mutex);
            _areaGone = true;
            _frontTarget = nullptr;
            _frontStanding.reset();
            _keepFront = false;
        }
        closeStreams();
    });
}

SecondCamera::~SecondCamera()
{
    closeStreams();
}

void SecondCamera::showPicture(PicturePtr picture)
{
    std::lock_guard<std::mutex> lock(_mutex);
    const double time = picture->pts;
    // Kept for a view that takes the front over while nothing new comes: a swap or a layout
    // change while paused. Without other cameras nothing does.
    if (_keepFront)
        _frontStanding = picture;
    if (_frontTarget)
        _frontTarget->showPicture(std::move(picture));
    for (const std::unique_ptr<CameraStream> &stream : _streams)
        stream->showAt(time);
}

void SecondCamera::setClips(const QVector<OtherCamera> &clips)
{
    // Another moment: the last front picture is of the clip before.
    forgetFront(!clips.isEmpty());
    closeStreams();
    _clips = clips.mid(0, kMaxOthers);
    if (!_clips.isEmpty() && _layout != CameraLayout::FrontOnly)
        openStreams();
    place();
}

void SecondCamera::setClip(const QString &path, double startOffset)
{
    QVector<OtherCamera> clips;
    if (!path.isEmpty())
        clips.append({path, startOffset, Camera::Rear});
    setClips(clips);
}

CameraStream *SecondCamera::stream(int index) const
{
    return index >= 0 && index < int(_streams.size()) ? _streams[size_t(index)].get() : nullptr;
}

VcVideoView *SecondCamera::viewAt(int index) const
{
    return index == 0 ? _area->videoView() : _views.value(index - 1);
}

VcVideoView *SecondCamera::viewShowing(int camera) const
{
    const int index = _shows.indexOf(camera);
    return index < 0 ? nullptr : viewAt(index);
}

void SecondCamera::openStreams()
{
    if (_areaGone)
        return;
    const int generation = ++_generation;
    _opening.clear();
    _openingCameras.clear();
    for (const OtherCamera &clip : _clips) {
        auto stream = std::make_unique<CameraStream>();
        // The result comes back to this thread; a later opening makes it stale.
        stream->open(clip.path, clip.startOffset, [this, generation](bool) {
            QMetaObject::invokeMethod(
                this, [this, generation] { streamDecided(generation); }, Qt::QueuedConnection);
        });
        _opening.push_back(std::move(stream));
        _openingCameras.append(clip.camera);
    }
    // Made now, so that they can be watched before their streams have opened.
    while (_views.size() < int(_opening.size())) {
        auto *view = new VcVideoView(_area);
        view->setObjectName(QString("cameraView%1").arg(_views.size() + 1));
        // The big view's adjustment holds for every camera.
        view->setColourAdjust(_area->videoView()->colourAdjust());
        view->hide();
        view->installEventFilter(this);
        watchPictureSize(view);
        _views.append(view);
    }
}

void SecondCamera::streamDecided(int generation)
{
    // Stale, or placed already at an earlier stream's word.
    if (generation != _generation || _areaGone || _opening.empty())
        return;
    for (const std::unique_ptr<CameraStream> &stream : _opening)
        if (stream->state() == CameraStream::State::Opening)
            return;
    std::vector<std::unique_ptr<CameraStream>> opened;
    QVector<Camera> cameras;
    for (size_t i = 0; i < _opening.size(); ++i) {
        // A clip that does not open is left out; the others still play.
        if (_opening[i]->state() != CameraStream::State::Open)
            continue;
        opened.push_back(std::move(_opening[i]));
        cameras.append(_openingCameras.value(int(i)));
    }
    _opening.clear();
    _openingCameras.clear();
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _streams = std::move(opened);
        _streamCameras = cameras;
        _shows.clear();
        for (int i = 0; i <= int(_streams.size()); ++i)
            _shows.append(i);
        applyTargets();
        // Opened while paused: each finds its picture of the front's without waiting for the
        // next.
        if (_frontStanding)
            for (const std::unique_ptr<CameraStream> &stream : _streams)
                stream->showAt(_frontStanding->pts);
    }
    place();
}

void SecondCamera::forgetFront(bool keepFromNow)
{
    std::lock_guard<std::mutex> lock(_mutex);
    _frontStanding.reset();
    _keepFront = keepFromNow;
}

void SecondCamera::closeStreams()
{
    // An opening under way is given up: its streams' results are stale.
    ++_generation;
    std::vector<std::unique_ptr<CameraStream>> closing;
    if (!_areaGone) {
        // Each camera's zoom back on its own view, as the streams open again in that order.
        QVector<int> own;
        for (int v = 0; v < _shows.size(); ++v)
            own.append(v);
        moveZooms(_shows, own);
    }
    closing.swap(_opening);
    _openingCameras.clear();
    {
        std::lock_guard<std::mutex> lock(_mutex);
        for (std::unique_ptr<CameraStream> &stream : _streams)
            closing.push_back(std::move(stream));
        _streams.clear();
        _streamCameras.clear();
        _shows = {0};
        if (!_areaGone)
            applyTargets();
    }
    // Joined outside the lock: the presentation thread may be waiting for it. All are told
    // first, so that their opens and decodes end together.
    for (const std::unique_ptr<CameraStream> &stream : closing)
        stream->requestStop();
    closing.clear();
}

// Under the mutex. A view that takes a camera over gets its picture standing at once.
void SecondCamera::applyTargets()
{
    for (int v = 0; v < _shows.size(); ++v) {
        const int camera = _shows.at(v);
        if (camera != 0) {
            _streams[size_t(camera - 1)]->setSink(viewAt(v));
            continue;
        }
        PictureSink *target = viewAt(v);
        if (target == _frontTarget)
            continue;
        _frontTarget = target;
        if (_frontStanding)
            _frontTarget->showPicture(_frontStanding);
    }
}

// GUI thread, like every writer of _shows and _streamCameras.
void SecondCamera::applyMirrors()
{
    if (_areaGone)
        return;
    for (int v = 0; v <= _views.size(); ++v) {
        const int camera = _shows.value(v, v == 0 ? 0 : -1);
        const Camera which = camera > 0 ? _streamCameras.value(camera - 1) : Camera::Front;
        const bool side = camera > 0 && (which == Camera::Left || which == Camera::Right);
        if (VcVideoView *view = viewAt(v))
            view->setMirrored(_mirrorSides && side);
    }
}

// GUI thread. A camera's zoom goes with it to the view that shows it next: a rear picture
// zoomed in its corner stays zoomed when it becomes the big one, and back.
void SecondCamera::moveZooms(const QVector<int> &before, const QVector<int> &after)
{
    QVector<PictureZoom> zooms;
    for (int v = 0; v < before.size(); ++v)
        zooms.append(viewAt(v) ? viewAt(v)->zoom() : PictureZoom());
    for (int v = 0; v < after.size(); ++v) {
        const int from = before.indexOf(after.at(v));
        if (from >= 0 && from != v && viewAt(v))
            viewAt(v)->setZoom(zooms.at(from));
    }
}

void SecondCamera::setMirrorSides(bool mirrored)
{
    _mirrorSides = mirrored;
    VcConfigure().setInt("MirrorSideCameras", mirrored ? 1 : 0);
    applyMirrors();
}

void SecondCamera::setLayout(CameraLayout layout)
{
    if (layout == _layout)
        return;
    _layout = layout;
    if (_layout == CameraLayout::FrontOnly)
        closeStreams();
    else if (!_clips.isEmpty() && _streams.empty() && _opening.empty())
        openStreams();
    place();
}

void SecondCamera::nextLayout()
{
    switch (_layout) {
    case CameraLayout::FrontOnly:
        setLayout(CameraLayout::PictureInPicture);
        break;
    case CameraLayout::PictureInPicture:
        setLayout(CameraLayout::SideBySide);
        break;
    case CameraLayout::SideBySide:
        // The car grid where a moment has cameras for it.
        setLayout(_clips.size() >= 3 ? CameraLayout::CarGrid : CameraLayout::FrontOnly);
        break;
    case CameraLayout::CarGrid:
        setLayout(CameraLayout::FrontOnly);
        break;
    }
}

void SecondCamera::swapWith(int view)
{
    const QVector<int> before = _shows;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        if (view < 0 || view + 1 >= _shows.size())
            return;
        std::swap(_shows[0], _shows[view + 1]);
        applyTargets();
    }
    moveZooms(before, _shows);
    applyMirrors();
    // Each view keeps its last picture until the next one of its new camera, a frame away.
}

void SecondCamera::retranslate()
{
    _button->setToolTip(VcLanguage::translate("camera_layout"));
    _button->setText(layoutText(_layout));
}

void SecondCamera::watchPictureSize(VcVideoView *view)
{
    // A small view's first picture, or one of another size, gives its place another shape.
    connect(view, &VcVideoView::frameSwapped, this, [this, view] {
        if (_layout != CameraLayout::PictureInPicture)
            return;
        const int i = _views.indexOf(view);
        if (i >= 0 && view->pictureSize() != _placedPictures.value(i))
            place();
    });
}

void SecondCamera::place()
{
    if (_areaGone)
        return;
    const bool shown = !_streams.empty() && _layout != CameraLayout::FrontOnly;
    _button->setVisible(!_clips.isEmpty());
    _button->setText(layoutText(_layout));
    _button->setGeometry(_buttonHost->width() - 46, 0, 46, std::min(22, _buttonHost->height()));
    _button->raise();
    applyMirrors();
    // Each small view's place in the shape of the picture it shows, once it has one.
    _placedPictures.clear();
    for (VcVideoView *view : qAsConst(_views))
        _placedPictures.append(view->pictureSize());
    const QVector<QRect> places = cameraPlaces(shown ? _layout : CameraLayout::FrontOnly,
                                               _area->size(), _streamCameras, _placedPictures);
    _area->videoView()->setGeometry(places.first());
    for (int i = 0; i < _views.size(); ++i) {
        VcVideoView *view = _views.at(i);
        const QRect place = places.value(i + 1);
        if (!shown || place.isEmpty()) {
            view->hide();
            continue;
        }
        view->setGeometry(place);
        view->show();
        view->raise();
    }
    // A camera the minute lacks keeps its place, black with its name: the grid does not shift.
    const QVector<QPair<Camera, QRect>> empty =
        shown && _layout == CameraLayout::CarGrid ? emptyCarGridCells(_area->size(), _streamCameras)
                                                  : QVector<QPair<Camera, QRect>>();
    while (_missing.size() < empty.size()) {
        auto *label = new QLabel(_area);
        label->setObjectName(QString("missingCamera%1").arg(_missing.size()));
        label->setAlignment(Qt::AlignCenter);
        label->setStyleSheet("QLabel { background: black; color: #a0a0a0; }");
        _missing.append(label);
    }
    for (int i = 0; i < _missing.size(); ++i) {
        QLabel *label = _missing.at(i);
        if (i >= empty.size()) {
            label->hide();
            continue;
        }
        label->setText(
            VcLanguage::translate(QStringLiteral("camera_") + cameraName(empty.at(i).first)));
        label->setGeometry(empty.at(i).second);
        label->show();
        label->raise();
    }
}

bool SecondCamera::eventFilter(QObject *watched, QEvent *event)
{
    if ((watched == _area || watched == _buttonHost) && event->type() == QEvent::Resize) {
        // After the area has placed its own children.
        QMetaObject::invokeMethod(this, &SecondCamera::place, Qt::QueuedConnection);
    } else if (event->type() == QEvent::MouseButtonPress) {
        _pressAt = static_cast<QMouseEvent *>(event)->globalPos();
    } else if (event->type() == QEvent::MouseButtonRelease) {
        int index = -1;
        for (int i = 0; i < _views.size(); ++i)
            if (_views.at(i) == watched)
                index = i;
        // A click, not the end of a drag (a pan of a zoomed picture).
        const auto *mouse = static_cast<QMouseEvent *>(event);
        const bool click =
            (mouse->globalPos() - _pressAt).manhattanLength() < QApplication::startDragDistance();
        if (index >= 0 && click && mouse->button() == Qt::LeftButton &&
            (_layout == CameraLayout::PictureInPicture || _layout == CameraLayout::CarGrid)) {
            // In the car grid a click makes that camera the big one, over the others.
            swapWith(index);
            if (_layout == CameraLayout::CarGrid)
                setLayout(CameraLayout::PictureInPicture);
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

#include "moc_SecondCamera.cpp"
