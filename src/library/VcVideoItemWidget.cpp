#include "library/VcVideoItemWidget.h"

#include "settings/VcLanguage.h"

#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QResizeEvent>
#include <QStyleOption>

namespace {

const QColor textColour(0x11, 0x11, 0x11);

// Values from a playlist file can be anything; out-of-range doubles must not reach an integer
// conversion.
int rounded(double value)
{
    const double r = value + 0.5;
    if (!(r > -2147483648.0 && r < 2147483648.0))
        return 0;
    return int(r);
}

qint64 wholeBytes(double size)
{
    if (!(size > -9.2e18 && size < 9.2e18))
        return 0;
    return qint64(size);
}

QString formatText(const VcVideoFile &video)
{
    return QString::asprintf("%dx%d %dfps", video.width, video.height, rounded(video.fps));
}

QString durationText(double duration)
{
    const int s = rounded(duration);
    return QString::asprintf("%02d:%02d:%02d", s / 3600, (s / 60) % 60, s % 60);
}

QString sizeText(double size)
{
    const qint64 n = wholeBytes(size);
    if (n > 1073741823)
        return QString::asprintf("%0.2lfG", double(n) / 1073741824);
    if (n > 1048575)
        return QString::asprintf("%dMB", int(n >> 20));
    if (n > 1023)
        return QString::asprintf("%dKB", int(n >> 10));
    return QString::asprintf("%dB", int(n));
}

} // namespace

VcVideoItemWidget::VcVideoItemWidget(QWidget *parent)
    : QWidget(parent), thumbLabel(new QLabel(this)), nameLabel(new QLabel(this)),
      formatLabel(new QLabel(this)), durationLabel(new QLabel(this)), sizeLabel(new QLabel(this))
{
    layoutLabels(width(), height());
    // Text colour by palette rather than a style sheet per label: a playlist holds thousands
    // of rows, and every style sheet makes each of its widgets dearer to make and to delete.
    QPalette text = palette();
    text.setColor(QPalette::WindowText, textColour);
    for (QLabel *label : {nameLabel, formatLabel, durationLabel, sizeLabel})
        label->setPalette(text);
}

VcVideoItemWidget::~VcVideoItemWidget() = default;

void VcVideoItemWidget::setVideoInfo(const VcVideoInfo &info)
{
    this->info = info;
}

void VcVideoItemWidget::updateContent()
{
    nameLabel->setText(info.name);
    if (info.videos.isEmpty()) {
        formatLabel->clear();
        durationLabel->clear();
        sizeLabel->clear();
        thumbLabel->setPixmap(QPixmap());
        return;
    }
    const VcVideoFile &first = info.videos.first();
    QString format = formatText(first);
    if (info.videos.size() > 1)
        format += "+" + formatText(info.videos.at(1));
    // A recording that cannot be played says why where its format would be.
    const bool broken = !first.problemKey.isEmpty();
    // A style sheet only where something is wrong (few rows): inside the list the view's own
    // colours win over a label's palette.
    formatLabel->setStyleSheet(broken ? "color:#b00000" : QString());
    formatLabel->setText(broken ? VcLanguage::translate(first.problemKey) : format);
    setToolTip(broken ? QString("%1\n%2").arg(formatLabel->text(), first.path) : QString());
    durationLabel->setText(durationText(first.duration));
    sizeLabel->setText(sizeText(first.size));

    QPixmap thumbnail;
    if (!first.thumb.isEmpty() && QFile::exists(first.thumb)) {
        const QImage image(first.thumb);
        if (!image.isNull())
            thumbnail = QPixmap::fromImage(
                image.scaled(106, 60, Qt::KeepAspectRatio, Qt::FastTransformation));
    }
    thumbLabel->setPixmap(thumbnail);
}

void VcVideoItemWidget::paintEvent(QPaintEvent *event)
{
    // Lets a style sheet give the row a background.
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
    QWidget::paintEvent(event);
}

void VcVideoItemWidget::resizeEvent(QResizeEvent *event)
{
    layoutLabels(event->size().width(), event->size().height());
}

void VcVideoItemWidget::layoutLabels(int, int h)
{
    const int H = h - 2;
    const int W = (16 * H) / 9;
    const int T = H / 3;
    thumbLabel->setGeometry(1, 1, W, H);
    nameLabel->setGeometry(W + 5, 1, 200, T);
    formatLabel->setGeometry(W + 5, T + 1, 200, T);
    durationLabel->setGeometry(W + 5, 2 * T + 1, 58, T);
    sizeLabel->setGeometry(W + 5 + 58 + 3, 2 * T + 1, 45, T);
}
