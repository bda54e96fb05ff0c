/*
 * Walks a card's folder for recordings and turns each into a Clip. findClips lists the paths
 * through ClipWalk; for each path readClipFacts does the costly probe and track reading, and
 * clipFromFacts adds what the path and file time say, so stored facts can be reused without
 * opening the recording. trackFigures sums up a track in one pass. An optional stop flag is polled
 * along the way, and a read that it may have cut short is marked as not lasting.
 */
#include "trips/CardScan.h"

#include "gps/CameraTrack.h"
#include "trips/ClipProbe.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <dirent.h>
#include <sys/stat.h>

namespace {

bool isClipName(const QString &name)
{
    static const char *const suffixes[] = {".mp4", ".mov", ".avi", ".mkv", ".ts"};
    for (const char *suffix : suffixes)
        if (name.endsWith(QLatin1String(suffix), Qt::CaseInsensitive))
            return true;
    return false;
}

// Great-circle distance by the haversine formula. Dividing the longitude difference by 360
// converts to radians and halves in one step. As a measure, 0.01 degree of latitude comes to about
// 1.11 km. The min() keeps rounding from pushing h above 1, where asin would give NaN.
double haversineKm(const TrackSample &a, const TrackSample &b)
{
    constexpr double kPi = 3.14159265358979323846;
    constexpr double kEarthDiameterKm = 2 * 6371.0088;
    const double phi1 = a.latitude * kPi / 180, phi2 = b.latitude * kPi / 180;
    const double s = std::sin((phi1 - phi2) / 2);
    const double t = std::sin((a.longitude - b.longitude) * kPi / 360);
    const double h = s * s + std::cos(phi1) * std::cos(phi2) * t * t;
    return std::asin(std::sqrt(std::min(1.0, h))) * kEarthDiameterKm;
}

// Both limits are inclusive. Everything trackFigures adds up passes this test first, so no NaN
// coordinate reaches the distance sum.
bool usableFix(const TrackSample &s)
{
    return s.valid && std::isfinite(s.latitude) && std::isfinite(s.longitude) &&
           std::fabs(s.latitude) <= 90 && std::fabs(s.longitude) <= 180;
}

// Whether the bytes of a name come back the same through the QString every reader takes.
bool nameDecodes(const QByteArray &name)
{
    return QFile::encodeName(QFile::decodeName(name)) == name;
}

struct ClipWalk
{
    const std::atomic<bool> *stop;
    int limit;
    QStringList paths;
    QStringList *leftOut;

    // Only accepted paths count towards the limit; names put in `leftOut` do not. A null `stop`
    // means the walk cannot be cancelled.
    bool full() const { return paths.size() >= limit || (stop && stop->load()); }

    // The folder's entries, by the bytes of their names: Qt's own listing passes over names
    // that do not decode, without a word.
    void walk(const QByteArray &folder, int depth)
    {
        // Deeper than any card's folders: a loop of bind mounts ends here.
        if (depth > 64 || full())
            return;
        DIR *dir = ::opendir(folder.constData());
        // A folder that cannot be opened is skipped silently and the walk goes on with its
        // siblings.
        if (!dir)
            return;
        while (const dirent *entry = ::readdir(dir)) {
            if (full())
                break;
            const QByteArray name(entry->d_name);
            if (name == "." || name == "..")
                continue;
            // The root folder "/" already ends in a slash; a second one would give paths starting
            // with "//".
            const QByteArray path = folder.endsWith('/') ? folder + name : folder + '/' + name;
            struct stat info = {};
            // lstat describes the link itself, so links are dropped before they can lead out of
            // the folder or round in a circle. The type test below also drops FIFOs, sockets and
            // devices, which could block a reader.
            if (::lstat(path.constData(), &info) != 0 || S_ISLNK(info.st_mode))
                continue;
            const bool isFolder = S_ISDIR(info.st_mode);
            if (!isFolder && !S_ISREG(info.st_mode))
                continue;
            // Four bytes hold the longest suffix, and Latin-1 accepts any byte, so a recording
            // whose name does not decode is still recognised here and can be reported below.
            if (!isFolder && !isClipName(QString::fromLatin1(name.right(4))))
                continue;
            // A folder that fails here is reported once, whether or not it holds recordings, and
            // is not entered.
            if (!nameDecodes(path)) {
                if (leftOut)
                    leftOut->append(QFile::decodeName(path));
                continue;
            }
            if (isFolder)
                walk(path, depth + 1);
            else
                paths.append(QFile::decodeName(path));
        }
        ::closedir(dir);
    }
};

} // namespace

TrackFigures trackFigures(const Track &track)
{
    TrackFigures f;
    const TrackSample *previous = nullptr;
    int fixes = 0;
    double first = NAN, last = NAN;
    for (const TrackSample &s : track.samples) {
        if (!usableFix(s))
            continue;
        ++fixes;
        // A placement beyond a day is no clip's; the fix's own clock is then the start.
        if (f.firstFixStart == kNoStart && s.hasClock()) {
            // A clock of 12:00:05 on a fix placed 5 s into the recording gives a start of
            // 12:00:00.
            const bool placed = s.hasTime() && s.time >= 0 && s.time < 86400;
            f.firstFixStart = s.clockMs - (placed ? qint64(std::llround(s.time * 1000)) : 0);
        }
        if (std::isfinite(s.speedKmh) && s.speedKmh >= 0 && s.speedKmh < 1000)
            f.maxKmh = std::max(f.maxKmh, s.speedKmh);
        if (previous) {
            const double step = haversineKm(*previous, s);
            // A jump no car makes between two fixes is a bad fix, not a distance driven.
            if (step < 1.0)
                f.distanceKm += step;
        }
        // Moves on even after a rejected jump. One stray fix thus loses the step to it and the
        // step back, while a lasting change of place costs a single step and counting resumes from
        // there.
        previous = &s;
        if (s.hasTime()) {
            if (!std::isfinite(first))
                first = s.time;
            last = s.time;
        }
    }
    f.hasTrack = fixes > 0;
    // One fix a second where the form places none.
    if (f.hasTrack)
        f.drivingSeconds = std::isfinite(first) && last > first ? last - first : fixes - 1;
    return f;
}

QStringList findClips(const QString &folder, const std::atomic<bool> *stop, int limit,
                      QStringList *leftOut)
{
    ClipWalk walk{stop, limit, {}, leftOut};
    if (leftOut)
        leftOut->clear();
    if (!folder.isEmpty())
        walk.walk(QFile::encodeName(QDir::cleanPath(folder)), 0);
    // Sorting comes after the walk, so when the limit cuts it short, the paths kept are the first
    // ones met in directory order, not the first by name.
    std::sort(walk.paths.begin(), walk.paths.end());
    if (leftOut)
        std::sort(leftOut->begin(), leftOut->end());
    return walk.paths;
}

ClipFacts readClipFacts(const QString &path, const ClipReadOptions &options,
                        const std::atomic<bool> *stop)
{
    ClipFacts facts;
    const ClipProbe probe = probeClip(path, stop);
    facts.readable = probe.opened;
    facts.duration = probe.duration;
    facts.creation = probe.creation;
    // A fault in the content will be there again next time, so that result may be kept; a file
    // that failed to open for another reason may open later.
    facts.lasting = probe.opened || probe.contentFault;
    if (options.readTracks && probe.opened) {
        // Set before readTrack is tried, so a clip without a track still counts as looked at.
        facts.tracksRead = true;
        Track track;
        if (readTrack(path, track, stop)) {
            facts.figures = trackFigures(track);
            if (facts.figures.hasTrack)
                facts.track = track;
        }
    }
    // Tested last because a stop during either the probe or the track read can leave partial
    // facts. One raised just after both finished only costs another read.
    if (stop && stop->load())
        facts.lasting = false;
    return facts;
}

Clip clipFromFacts(const QString &path, const ClipFacts &facts, const ClipReadOptions &options)
{
    Clip clip;
    clip.path = path;
    clip.name = parseClipPath(path);
    clip.readable = facts.readable;
    clip.duration = facts.duration;
    WallMs firstFix = kNoStart;
    // Both conditions are needed: stored facts may hold a track the caller does not want, or come
    // from a read that skipped tracks.
    if (options.readTracks && facts.tracksRead) {
        clip.hasTrack = facts.figures.hasTrack;
        clip.distanceKm = facts.figures.distanceKm;
        clip.maxKmh = facts.figures.maxKmh;
        clip.drivingSeconds = facts.figures.drivingSeconds;
        firstFix = facts.figures.firstFixStart;
        if (facts.figures.hasTrack)
            clip.track = facts.track;
    }
    if (clip.name.hasStart()) {
        clip.start = clip.name.start;
        clip.startFrom = StartSource::Name;
    } else if (firstFix != kNoStart) {
        clip.start = firstFix;
        clip.startFrom = StartSource::GpsFix;
    } else if (facts.creation != kNoStart) {
        clip.start = facts.creation;
        clip.startFrom = StartSource::CreationTime;
    } else {
        const QDateTime modified = QFileInfo(path).lastModified();
        if (modified.isValid()) {
            // The file time is an instant; the other starts are wall-clock digits.
            // Cameras write it when the clip closes: its end, less the length is its start.
            const QDateTime local = modified.toLocalTime();
            // The local digits are relabelled as UTC to match the other starts. A file closed at
            // 14:03:00 with 180 s of video starts at 14:00:00; with an unknown duration of 0 the
            // closing time itself is used.
            clip.start = QDateTime(local.date(), local.time(), Qt::UTC).toMSecsSinceEpoch() -
                         qint64(std::llround(clip.duration * 1000));
            clip.startFrom = StartSource::FileTime;
        }
    }
    return clip;
}

Clip readClip(const QString &path, const ClipReadOptions &options, const std::atomic<bool> *stop)
{
    return clipFromFacts(path, readClipFacts(path, options, stop), options);
}

QString cardFolderOf(const QString &file)
{
    // Names are compared in lower case, so entries here must be lower case too.
    static const QStringList cameraFolders = {"front",  "rear",  "back",  "inside",  "interior",
                                              "normal", "event", "emer",  "parking", "park",
                                              "manual", "movie", "video", "dcim"};
    QDir dir = QFileInfo(file).absoluteDir();
    // For /card/DCIM/Front/a.mp4 the climb goes from Front to DCIM to /card. A third sorting
    // folder above would be kept as the card, since two steps are the most taken.
    for (int level = 0; level < 2 && cameraFolders.contains(dir.dirName().toLower()); ++level) {
        QDir up = dir;
        if (!up.cdUp())
            break;
        dir = up;
    }
    return dir.absolutePath();
}
