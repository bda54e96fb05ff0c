#pragma once

#include "media/PictureSink.h"

#include <QObject>
#include <QString>
#include <QVector>

#include <memory>
#include <mutex>

class CameraStream;
class LxVideoView;
class QToolButton;
class VcVideoView;

enum class CameraLayout
{
    FrontOnly,
    PictureInPicture, // the other camera in the bottom right corner, a quarter of the area
    SideBySide,
};

// The other camera of the moment playing, beside the front picture. It is the front engine's
// picture sink: each front picture goes on to its view, then the other camera's stream is
// asked for its picture of that time, so the two stay in step through seeks, pauses, steps
// and speed changes. A click on the small picture swaps the two; the layout changes with
// nextLayout() (key v) and the button at the right end of `buttonHost` (a bar beside the
// picture: a widget over the picture would be drawn into it).
//
// GUI thread: everything but showPicture(), which the front engine's presentation thread
// calls. The stream and the targets are under the mutex.
class SecondCamera : public QObject, public PictureSink
{
    Q_OBJECT
public:
    SecondCamera(LxVideoView *area, QWidget *buttonHost, QObject *parent = nullptr);
    ~SecondCamera() override;

    // The moment's other camera clip, starting `startOffset` seconds after the front clip;
    // an empty path: none. Safe while the front plays: its pictures find no stream meanwhile.
    void setClip(const QString &path, double startOffset = 0);
    // Closes the stream and hides its picture (the front has stopped).
    void stop();
    bool hasClip() const { return !_path.isEmpty(); }

    void setLayout(CameraLayout layout);
    CameraLayout layout() const { return _layout; }
    void nextLayout();
    void swap();
    bool isSwapped() const { return _swapped; }
    // The button's text and tip again in the language loaded.
    void retranslate();

    VcVideoView *view() const { return _view; }
    QToolButton *button() const { return _button; }
    // The open stream, or null (front only, no clip).
    CameraStream *stream() const { return _stream.get(); }

    void showPicture(VcYUV420P *picture) override;

private:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void openStream();
    void closeStream();
    void place();
    void applyTargets();

    LxVideoView *_area;
    VcVideoView *_view; // child of the area
    QWidget *_buttonHost;
    QToolButton *_button; // child of the host
    QString _path;
    double _startOffset = 0;
    CameraLayout _layout = CameraLayout::PictureInPicture;
    bool _swapped = false;

    std::mutex _mutex;                     // _stream, _frontTarget
    std::unique_ptr<CameraStream> _stream; // open while a clip is set and shown
    PictureSink *_frontTarget = nullptr;
};
