#include "library/VcVideoItemWidget.h"

#include "settings/VcLanguage.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QPixmapCache>

namespace {

const QColor textColour(0x11, 0x11, 0x11);
const QColor brokenColour(0xb0, 0x00, 0x00);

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

// Thumbnails by file, kept in the application's pixmap cache (bounded, least recently used
// first out) rather than by each row.
QPixmap cachedThumbnail(const QString &file)
{
    if (file.isEmpty())
        return QPixmap();
    const QString key = QStringLiteral("playlist-thumb:") + file;
    QPixmap thumbnail;
    if (QPixmapCache::find(key, &thumbnail))
        return thumbnail;
    if (QFile::exists(file)) {
        const QImage image(file);
        if (!image.isNull())
            thumbnail = QPixmap::fromImage(
                image.scaled(106, 60, Qt::KeepAspectRatio, Qt::FastTransformation));
    }
    // A file that is not a picture is remembered as none, until its row is filled in again.
    QPixmapCache::insert(key, thumbnail);
    return thumbnail;
}

} // namespace

VcVideoItemWidget::VcVideoItemWidget(QWidget *parent) : QWidget(parent) {}

VcVideoItemWidget::~VcVideoItemWidget() = default;

void VcVideoItemWidget::setVideoInfo(const VcVideoInfo &info)
{
    this->info = info;
}

void VcVideoItemWidget::updateContent()
{
    for (QString &text : shown)
        text.clear();
    broken = false;
    shown[Name] = info.name;
    if (!info.videos.isEmpty()) {
        const VcVideoFile &first = info.videos.first();
        QString format = formatText(first);
        if (info.videos.size() > 1)
            format += "+" + formatText(info.videos.at(1));
        // A recording that cannot be played says why where its format would be.
        broken = !first.problemKey.isEmpty();
        shown[Format] = broken ? VcLanguage::translate(first.problemKey) : format;
        shown[Duration] = durationText(first.duration);
        shown[Size] = sizeText(first.size);
        shown[Thumb] = first.thumb;
        // The picture may have been made since it was last looked for.
        QPixmapCache::remove(QStringLiteral("playlist-thumb:") + first.thumb);
    }
    setToolTip(broken ? QString("%1\n%2").arg(shown[Format], info.videos.first().path) : QString());
    update();
}

QStringList VcVideoItemWidget::texts() const
{
    return {shown[Name], shown[Format], shown[Duration], shown[Size]};
}

QPixmap VcVideoItemWidget::thumbnail() const
{
    return cachedThumbnail(shown[Thumb]);
}

QRect VcVideoItemWidget::partRect(Part part) const
{
    const int H = height() - 2;
    const int W = (16 * H) / 9;
    const int T = H / 3;
    switch (part) {
    case Thumb:
        return QRect(1, 1, W, H);
    case Name:
        return QRect(W + 5, 1, 200, T);
    case Format:
        return QRect(W + 5, T + 1, 200, T);
    case Duration:
        return QRect(W + 5, 2 * T + 1, 58, T);
    case Size:
    case PartCount:
        break;
    }
    return QRect(W + 5 + 58 + 3, 2 * T + 1, 45, T);
}

void VcVideoItemWidget::paintEvent(QPaintEvent *)
{
    // The list's delegate has painted the background; the row draws over it.
    QPainter painter(this);
    const QPixmap picture = thumbnail();
    if (!picture.isNull()) {
        // As a label shows a picture: centred vertically, on the left.
        const QRect room = partRect(Thumb);
        const QRect place(room.x(), room.y() + (room.height() - picture.height()) / 2,
                          picture.width(), picture.height());
        painter.setClipRect(room);
        painter.drawPixmap(place.topLeft(), picture);
        painter.setClipping(false);
    }
    for (Part part : {Name, Format, Duration, Size}) {
        if (shown[part].isEmpty())
            continue;
        painter.setPen(part == Format && broken ? brokenColour : textColour);
        const QRect room = partRect(part);
        painter.setClipRect(room);
        painter.drawText(room, Qt::AlignLeft | Qt::AlignVCenter, shown[part]);
    }
}

#include "moc_VcVideoItemWidget.cpp"
