#include "trips/SecondCamera.h"

#include "media/VcYUV420P.h"
#include "settings/VcLanguage.h"
#include "trips/CameraStream.h"
#include "video/LxVideoView.h"
#include "video/VcVideoView.h"

#include <QEvent>
#include <QMouseEvent>
#include <QToolButton>

#include <algorithm>

namespace {

constexpr int kMargin = 8;

QString layoutText(CameraLayout layout)
{
    switch (layout) {
    case CameraLayout::FrontOnly:
        return VcLanguage::translate("layout_front_only");
    case CameraLayout::PictureInPicture:
        return VcLanguage::translate("layout_pip");
    case CameraLayout::SideBySide:
        return VcLanguage::translate("layout_side_by_side");
    }
    return QString();
}

} // namespace

SecondCamera::SecondCamera(LxVideoView *area, QWidget *buttonHost, QObject *parent)
    : QObject(parent), _area(area), _view(new VcVideoView(area)), _buttonHost(buttonHost),
      _button(new QToolButton(buttonHost))
{
    _view->setObjectName("secondCameraView");
    _view->hide();
    _view->installEventFilter(this);
    _button->setObjectName("cameraLayoutButton");
    _button->setToolTip(VcLanguage::translate("camera_layout"));
    _button->setFocusPolicy(Qt::NoFocus);
    _button->hide();
    connect(_button, &QToolButton::clicked, this, &SecondCamera::nextLayout);
    _area->installEventFilter(this);
    _buttonHost->installEventFilter(this);
    _frontTarget = _area->videoView();
}

SecondCamera::~SecondCamera()
{
    closeStream();
}

void SecondCamera::showPicture(VcYUV420P *picture)
{
    std::lock_guard<std::mutex> lock(_mutex);
    const double time = picture->pts;
    if (_frontTarget)
        _frontTarget->showPicture(picture);
    else
        delete picture;
    if (_stream)
        _stream->showAt(time);
}

void SecondCamera::setClip(const QString &path, double startOffset)
{
    closeStream();
    _path = path;
    _startOffset = startOffset;
    if (!_path.isEmpty() && _layout != CameraLayout::FrontOnly)
        openStream();
    place();
}

void SecondCamera::stop()
{
    closeStream();
    _path.clear();
    place();
}

void SecondCamera::openStream()
{
    auto stream = std::make_unique<CameraStream>();
    if (!stream->open(_path, _startOffset))
        return;
    std::lock_guard<std::mutex> lock(_mutex);
    _stream = std::move(stream);
    applyTargets();
}

void SecondCamera::closeStream()
{
    std::unique_ptr<CameraStream> closing;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        closing = std::move(_stream);
        _swapped = false;
        applyTargets();
    }
    closing.reset();
}

// Under the mutex.
void SecondCamera::applyTargets()
{
    VcVideoView *main = _area->videoView();
    const bool swapped = _swapped && _stream;
    _frontTarget = swapped ? _view : main;
    if (_stream)
        _stream->setSink(swapped ? main : _view);
}

void SecondCamera::setLayout(CameraLayout layout)
{
    if (layout == _layout)
        return;
    _layout = layout;
    if (_layout == CameraLayout::FrontOnly)
        closeStream();
    else if (!_path.isEmpty() && !_stream)
        openStream();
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
        setLayout(CameraLayout::FrontOnly);
        break;
    }
}

void SecondCamera::swap()
{
    {
        std::lock_guard<std::mutex> lock(_mutex);
        if (!_stream)
            return;
        _swapped = !_swapped;
        applyTargets();
    }
    // Each view keeps the other camera's last picture until its next one, a frame away.
}

void SecondCamera::retranslate()
{
    _button->setToolTip(VcLanguage::translate("camera_layout"));
    _button->setText(layoutText(_layout));
}

void SecondCamera::place()
{
    VcVideoView *main = _area->videoView();
    const int w = _area->width(), h = _area->height();
    const bool shown = _stream && _layout != CameraLayout::FrontOnly;
    _button->setVisible(!_path.isEmpty());
    _button->setText(layoutText(_layout));
    _button->setGeometry(_buttonHost->width() - 46, 0, 46, std::min(22, _buttonHost->height()));
    _button->raise();
    if (!shown) {
        _view->hide();
        main->setGeometry(0, 0, w, h);
        return;
    }
    if (_layout == CameraLayout::SideBySide) {
        main->setGeometry(0, 0, w / 2, h);
        _view->setGeometry(w / 2, 0, w - w / 2, h);
    } else {
        main->setGeometry(0, 0, w, h);
        _view->setGeometry(w - w / 2 - kMargin, h - h / 2 - kMargin, w / 2, h / 2);
    }
    _view->show();
    _view->raise();
}

bool SecondCamera::eventFilter(QObject *watched, QEvent *event)
{
    if ((watched == _area || watched == _buttonHost) && event->type() == QEvent::Resize) {
        // After the area has placed its own children.
        QMetaObject::invokeMethod(this, &SecondCamera::place, Qt::QueuedConnection);
    } else if (watched == _view && event->type() == QEvent::MouseButtonRelease) {
        if (static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton &&
            _layout == CameraLayout::PictureInPicture) {
            swap();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}
