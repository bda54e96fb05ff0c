/*
 * Builds the drive's time line and cuts ranges out of it. A drive comes from a scanned trip, from
 * a folder whose clips are grouped into trips, or from files laid end to end; each way gives clips
 * an offset in seconds from the drive's start. coveredLength settles how much of each clip counts,
 * and length and spansOf rest on it, so overlapping clips are treated alike in both.
 * parseDriveTime turns typed times into seconds on the same line.
 */
#include "export/ExportDrive.h"

#include "export/ExportError.h"
#include "trips/CardScan.h"
#include "trips/ClipProbe.h"
#include "trips/TripGrouping.h"

#include <QDateTime>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

// A 61 s clip at offset 0 covers 60 s if the next begins at 60, and its full 61 s if the next
// begins at 300. The last clip covers its whole duration; an index out of range gives 0.
double ExportDrive::coveredLength(int clip) const
{
    if (clip < 0 || clip >= clips.size())
        return 0;
    const DriveClip &c = clips.at(clip);
    if (clip + 1 < clips.size())
        return std::max(0.0, std::min(c.duration, clips.at(clip + 1).offset - c.offset));
    return c.duration;
}

// Where the last clip ends, so pauses between recordings are included.
double ExportDrive::length() const
{
    return clips.isEmpty() ? 0 : clips.last().offset + coveredLength(clips.size() - 1);
}

namespace {

bool driveFromCard(const QString &folder, int trip, ExportDrive &drive, QString *error)
{
    ClipReadOptions options;
    options.readTracks = false; // starts and lengths are all the grouping needs
    QVector<Clip> clips;
    for (const QString &path : findClips(folder))
        clips.append(readClip(path, options));
    const QVector<Trip> trips = groupClips(clips);
    if (trips.isEmpty())
        return failWith(error, QStringLiteral("no recordings found in %1").arg(folder));
    // Trips are numbered from 1, as the user gives them.
    if (trip < 1 || trip > trips.size())
        return failWith(error, QStringLiteral("%1 has %2 trip(s); there is no trip %3")
                                   .arg(folder)
                                   .arg(trips.size())
                                   .arg(trip));
    return driveFromTrip(trips.at(trip - 1), drive, error);
}

} // namespace

// An unreadable lead clip fails the whole drive, while an unreadable clip of another camera is
// just left out. On failure `drive` may hold the clips added so far.
bool driveFromTrip(const Trip &t, ExportDrive &drive, QString *error)
{
    drive = ExportDrive();
    for (int m = 0; m < t.moments.size(); ++m) {
        const Clip &lead = t.moments.at(m).lead();
        if (!lead.readable || lead.duration <= 0)
            return failWith(error, QStringLiteral("cannot read %1").arg(lead.path));
        DriveClip c;
        c.path = lead.path;
        c.duration = lead.duration;
        c.start = lead.start;
        c.offset = t.offsetOf(m);
        const Moment &moment = t.moments.at(m);
        for (int k = 1; k < moment.clips.size(); ++k) {
            const Clip &other = moment.clips.at(k);
            if (!other.readable)
                continue;
            OtherClip o;
            o.path = other.path;
            o.camera = other.camera();
            o.cameraWord = other.name.cameraWord;
            // Starts are in milliseconds. If the other camera started 2 s after the lead, shift is
            // -2: the lead's second 5 is the other's second 3. With either start unknown, shift
            // stays 0.
            if (lead.start != kNoStart && other.start != kNoStart)
                o.shift = (lead.start - other.start) / 1000.0;
            c.others.append(o);
        }
        // Clips without a start keep the order and sit end to end.
        if (!drive.clips.isEmpty() && (c.start == kNoStart || c.offset < drive.clips.last().offset))
            c.offset = drive.clips.last().offset + drive.clips.last().duration;
        drive.clips.append(c);
    }
    drive.start = t.start;
    return true;
}

bool driveFromPaths(const QStringList &paths, int trip, ExportDrive &drive, QString *error)
{
    drive = ExportDrive();
    if (paths.isEmpty())
        return failWith(error, QStringLiteral("no recordings given"));
    if (paths.size() == 1 && QFileInfo(paths.first()).isDir())
        return driveFromCard(QFileInfo(paths.first()).absoluteFilePath(), trip, drive, error);
    // Files given by name make up a single drive, so no trip but the first can be asked for.
    if (trip != 1)
        return failWith(error, QStringLiteral("--trip needs a folder"));
    double offset = 0;
    for (const QString &path : paths) {
        const QFileInfo info(path);
        if (!info.isFile())
            return failWith(error, QStringLiteral("%1 is not a recording").arg(path));
        const ClipProbe probe = probeClip(path);
        if (!probe.opened || probe.duration <= 0)
            return failWith(error,
                            QStringLiteral("cannot read %1: %2")
                                .arg(path, probe.error.isEmpty() ? "no length" : probe.error));
        DriveClip c;
        c.path = info.absoluteFilePath();
        c.duration = probe.duration;
        // Recorded starts play no part here: clips of 60 s each sit at 0, 60 and 120 whatever
        // their clocks say.
        c.offset = offset;
        const ClipName name = parseClipPath(path);
        // The start in the file name goes before the container's creation time.
        c.start = name.hasStart() ? name.start : probe.creation;
        offset += probe.duration;
        drive.clips.append(c);
    }
    drive.start = drive.clips.first().start;
    return true;
}

bool parseDriveTime(const QString &text, const ExportDrive &drive, double &seconds)
{
    const QString t = text.trimmed();
    bool ok = false;
    const double plain = t.toDouble(&ok);
    if (ok && std::isfinite(plain) && plain >= 0) {
        seconds = plain;
        return true;
    }
    // The hours are optional: "2:30" is 150 s and "1:02:03.5" is 3723.5 s.
    static const QRegularExpression clock(
        QStringLiteral("^(?:(\\d{1,3}):)?(\\d{1,2}):(\\d{1,2}(?:\\.\\d{1,3})?)$"));
    const QRegularExpressionMatch m = clock.match(t);
    if (m.hasMatch()) {
        const int minutes = m.captured(2).toInt();
        const double secs = m.captured(3).toDouble();
        if (minutes >= 60 || secs >= 60)
            return false;
        seconds = m.captured(1).toInt() * 3600.0 + minutes * 60.0 + secs;
        return true;
    }
    // The camera's clock carries no zone: the digits are read as they stand.
    QDateTime at = QDateTime::fromString(t, Qt::ISODateWithMs);
    if (!at.isValid())
        at = QDateTime::fromString(t, Qt::ISODate);
    if (!at.isValid() || drive.start == kNoStart)
        return false;
    at.setTimeSpec(Qt::UTC);
    const QDateTime local(at.date(), at.time(), Qt::UTC);
    seconds = (local.toMSecsSinceEpoch() - drive.start) / 1000.0;
    // A date-time before the drive's start has already set `seconds` to a negative value, so
    // callers must use it only on true.
    return seconds >= 0;
}

QVector<ClipSpan> spansOf(const ExportDrive &drive, double from, double to)
{
    QVector<ClipSpan> spans;
    for (int i = 0; i < drive.clips.size(); ++i) {
        const DriveClip &c = drive.clips.at(i);
        const double begin = c.offset, end = c.offset + drive.coveredLength(i);
        // The range is half open: a clip that ends at `from` or begins at `to` is left out, as is
        // one that covers nothing.
        if (end <= from || begin >= to || end <= begin)
            continue;
        ClipSpan s;
        s.path = c.path;
        // For clips of 60 s at offsets 60 and 120, a range of 90 to 150 gives 30 to 60 of the
        // first and 0 to 30 of the second.
        s.from = std::max(0.0, from - begin);
        s.to = std::min(end, to) - begin;
        s.clipDuration = c.duration;
        s.others = c.others;
        spans.append(s);
    }
    return spans;
}
