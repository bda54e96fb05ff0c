/*
 * Puts the data of one playback moment under a picture and saves the result as a JPEG. The texts
 * are made first from the track, as a list of strings holding only what is known.
 * writeDataScreenshot takes that ready list, reads the plain picture back from disk, has
 * withDataBand paint the strings below it and writes the new image. Nothing is kept between calls.
 */
#include "app/DataScreenshot.h"

#include "config/OutputFile.h"
#include "gps/Geodesy.h"
#include "gps/TrackTimeline.h"
#include "settings/VcLanguage.h"

#include <QFont>
#include <QFontMetrics>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <cmath>

QStringList dataBandFields(const Track &track, double current, double duration, const QString &path,
                           TimeDisplay display, bool miles)
{
    QStringList fields;
    const int index = sampleIndexAt(track, current, duration);
    const MomentTime moment = momentTime(track, index, current, path, display);
    if (moment.isValid()) {
        QString when = moment.when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        if (moment.when.timeSpec() == Qt::UTC)
            when += QStringLiteral(" UTC");
        // A time taken from the file's name or date is marked as such before the camera clock is
        // considered; a null mark leaves the time bare.
        const char *mark = moment.source == MomentTime::FileName   ? "from_file_name"
                           : moment.source == MomentTime::FileTime ? "from_file_time"
                           : moment.cameraClock                    ? "camera_clock"
                                                                   : nullptr;
        if (mark)
            when += QStringLiteral(" (%1)").arg(VcLanguage::translate(mark));
        fields << when;
    }
    if (index >= 0) {
        const TrackSample &s = track.samples[index];
        // NaN fails both comparisons, so it is dropped like an out-of-range position. The speed is
        // nested here: without a usable position it is not shown either.
        if (s.valid && std::fabs(s.latitude) <= 90 && std::fabs(s.longitude) <= 180) {
            // The letter carries the sign, so the number is printed absolute: -33.5 becomes
            // 33.500000° S.
            fields << QStringLiteral("%1° %2  %3° %4")
                          .arg(std::fabs(s.latitude), 0, 'f', 6)
                          .arg(s.latitude < 0 ? 'S' : 'N')
                          .arg(std::fabs(s.longitude), 0, 'f', 6)
                          .arg(s.longitude < 0 ? 'W' : 'E');
            if (std::isfinite(s.speedKmh) && s.speedKmh >= 0 && s.speedKmh < 1000)
                fields << QStringLiteral("%1 %2")
                              .arg(miles ? s.speedKmh * kKmToMiles : s.speedKmh, 0, 'f', 0)
                              .arg(VcLanguage::translate(miles ? "MPH" : "KM/H"));
        }
    }
    return fields;
}

QImage withDataBand(const QImage &picture, const QStringList &fields)
{
    if (picture.isNull())
        return QImage();
    // A picture 1080 high gets a band of 1080 / 14 = 77 pixels and text starting at 77 * 55 / 100
    // = 42 pixels.
    const int band = qBound(24, picture.height() / 14, 160);
    QImage out(picture.width(), picture.height() + band, QImage::Format_RGB32);
    out.fill(QColor(16, 16, 16));
    QPainter painter(&out);
    painter.drawImage(0, 0, picture);
    QFont font;
    font.setPixelSize(band * 55 / 100);
    font.setBold(true);
    const QString text = fields.join(QStringLiteral("   ·   "));
    // Smaller until the line fits the width, down to a readable size.
    while (font.pixelSize() > 9 &&
           QFontMetrics(font).horizontalAdvance(text) > picture.width() - band / 2)
        font.setPixelSize(font.pixelSize() - 1);
    painter.setFont(font);
    painter.setPen(Qt::white);
    // Leaves band / 4 free on each side, the same width the loop above fitted the text to. Text
    // still too wide at the smallest size ends in an ellipsis.
    const QRect line(band / 4, picture.height(), picture.width() - band / 2, band);
    painter.drawText(line, Qt::AlignVCenter | Qt::AlignLeft,
                     QFontMetrics(font).elidedText(text, Qt::ElideRight, line.width()));
    return out;
}

bool writeDataScreenshot(const QString &plainPath, const QString &dataPath,
                         const QStringList &fields)
{
    QImageReader reader(plainPath);
    // A screenshot is the size of a picture; anything larger is not ours.
    if (reader.size().width() > 16384 || reader.size().height() > 16384)
        return false;
    const QImage banded = withDataBand(reader.read(), fields);
    // A file that cannot be decoded arrives here as a null picture, before any output is opened.
    if (banded.isNull())
        return false;
    // Never over the plain picture it reads; whole or not at all.
    OutputFile out(dataPath);
    if (!out.open({plainPath}, true, nullptr))
        return false;
    QImageWriter writer(out.device(), "JPEG");
    writer.setQuality(92);
    // The commit runs only after the whole JPEG was encoded.
    return writer.write(banded) && out.commit(nullptr);
}
