/*
 * Keeps the picture view and the logo at the widget's full size and tells clicks from double
 * clicks with one counter and one timer. The first release raises clickCount to 1 and starts the
 * timer; its expiry emits onClick, while a second release before that emits onDoubleClicked. Both
 * set the count back to 0.
 */
#include "video/LxVideoView.h"

#include "resources/Resources.h"
#include "video/VcVideoView.h"

#include <QChildEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QTimer>

LxVideoView::LxVideoView(QWidget *parent) : QWidget(parent)
{
    video = new VcVideoView(this);
    logoLabel = new QLabel(this);
    initDashcamResources();
    const int ratio = qMax(1, metric(PdmDevicePixelRatio));
    QPixmap logo(":resources/icon.png");
    if (!logo.isNull()) {
        logo = logo.scaledToWidth(100 * ratio, Qt::SmoothTransformation);
        // Sharp on a high-density screen, and still 100 logical pixels wide.
        logo.setDevicePixelRatio(ratio);
        logoLabel->setPixmap(logo);
    }
    logoLabel->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    logoLabel->setStyleSheet("background:#000000");
}

LxVideoView::~LxVideoView()
{
    killClickTimer();
}

void LxVideoView::showVideo()
{
    video->resumePicture();
    video->show();
    logoLabel->hide();
}

void LxVideoView::showLogo()
{
    video->clearPicture();
    video->hide();
    logoLabel->show();
}

void LxVideoView::mousePressEvent(QMouseEvent *event)
{
    // Only a drag's -1 is reset. A count of 1 must survive the second press, or its release could
    // not make a double click.
    if (clickCount < 0)
        clickCount = 0;
    emit onMousePressed(event);
}

void LxVideoView::mouseMoveEvent(QMouseEvent *event)
{
    clickCount = -1;
    emit onMouseMoved(event);
}

void LxVideoView::mouseReleaseEvent(QMouseEvent *event)
{
    clickButton = int(event->button());
    clickX = qRound(event->localPos().x());
    clickY = qRound(event->localPos().y());
    // A drag's release ends here, before onMouseReleased; the count stays -1 until the next press.
    if (clickCount == -1) {
        killClickTimer();
        return;
    }
    ++clickCount;
    if (clickCount > 1) {
        clickCount = 0;
        killClickTimer();
        emit onDoubleClicked(clickButton, clickX, clickY);
    } else {
        killClickTimer();
        startClickTimer();
    }
    emit onMouseReleased(event);
}

void LxVideoView::resizeEvent(QResizeEvent *)
{
    video->setGeometry(0, 0, width(), height());
    logoLabel->setGeometry(0, 0, width(), height());
}

void LxVideoView::childEvent(QChildEvent *event)
{
    QWidget::childEvent(event);
    // By the time a child is polished its constructor has run, so the casts below see its real
    // class; when it is just added they would not.
    if (event->type() != QEvent::ChildPolished)
        return;
    auto *widget = qobject_cast<QWidget *>(event->child());
    // Another picture view (a second camera) has a native window of its own, stacked above.
    if (widget && widget != video && widget != logoLabel && !widget->isWindow() &&
        !qobject_cast<VcVideoView *>(widget))
        video->addOverlay(widget);
}

void LxVideoView::startClickTimer()
{
    // The timer would repeat; onClickTimerTimeOut() removes it at its first expiry.
    clickTimer = new QTimer;
    clickTimer->start(clickInterval);
    connect(clickTimer, &QTimer::timeout, this, &LxVideoView::onClickTimerTimeOut);
}

void LxVideoView::killClickTimer()
{
    if (!clickTimer)
        return;
    clickTimer->stop();
    delete clickTimer;
    clickTimer = nullptr;
}

void LxVideoView::onClickTimerTimeOut()
{
    killClickTimer();
    clickCount = 0;
    emit onClick(clickButton, clickX, clickY);
}

#include "moc_LxVideoView.cpp"
