/*
 * Turns an export request into a finished MP4 or MOV, with a GPX file beside it on request. The
 * request is checked before a picture is copied or encoded; then muxRange copies the range, or
 * reencodeRange makes it anew, into the output's write path. Both leave timings that say where
 * each clip's span landed, and outputTrack uses them to move the clips' fixes onto the output's
 * time line. Those fixes feed the GPMF samples, the GPX and the reported count. The index then
 * goes to the front, and the commits come last.
 */
#include "export/ClipExport.h"

#include "config/OutputFile.h"
#include "export/ExportError.h"
#include "export/GpmfWriter.h"
#include "export/Mp4Finish.h"
#include "export/ReencodeMuxer.h"
#include "gps/CameraTrack.h"
#include "gps/TrackExport.h"
#include "gps/TrackTimeline.h"
#include "media/ClipName.h"

#include <QFile>
#include <QFileInfo>

#include <memory>

#include <sys/stat.h>

namespace {

// The fixes of the output: each span's fixes at their place in it, clock times kept.
Track outputTrack(const QVector<SpanTiming> &timings, const QVector<ClipSpan> &spans,
                  const QVector<Track> &clipTracks)
{
    Track out;
    out.form = QStringLiteral("export");
    // Starts below zero so that a fix at exactly 0 s passes the rising-time test below.
    double last = -1;
    // Entry i of the three lists belongs to the same span. When no tracks were read, clipTracks is
    // empty and so is the result.
    for (int i = 0; i < timings.size() && i < clipTracks.size(); ++i) {
        const SpanTiming &t = timings.at(i);
        // Fixes past the out mark are left out, even where a stream that reorders pictures
        // shows one or two more.
        const double clipTo = std::min(t.clipFrom + (t.outEnd - t.outStart), spans.value(i).to);
        for (TrackSample s : clipTracks.at(i).samples) {
            if (!s.hasTime() || s.time < t.clipFrom || s.time >= clipTo)
                continue;
            // With clipFrom 12 and outStart 5, a fix at 12.4 s of the clip goes to 5.4 s of the
            // output.
            s.time = t.outStart + (s.time - t.clipFrom);
            // `last` carries over from span to span, so times rise strictly over the whole track:
            // a fix that repeats a time, or that a join would put at or before its predecessor, is
            // dropped.
            if (s.time <= last)
                continue;
            last = s.time;
            out.samples.append(s);
        }
    }
    return out;
}

} // namespace

bool ClipExport::run(const ClipExportRequest &request, ClipExportResult &result,
                     const Progress &progress, const std::atomic<bool> *cancel, QString *error)
{
    // Cleared first, so that a run that fails early does not hand back the figures of a previous
    // one.
    result = ClipExportResult();
    const QString suffix = QFileInfo(request.output).suffix().toLower();
    if (suffix != "mp4" && suffix != "mov")
        return failWith(
            error, QStringLiteral("the output must end in .mp4 or .mov: %1").arg(request.output));
    if (request.nmea && suffix != "mov")
        return failWith(error, QStringLiteral("NMEA text is written in a .mov output only (other "
                                              "tools do not read it from MP4); use --gps gpmd"));
    // Written as a negated comparison so that a NaN at either end is refused too.
    if (!(request.to > request.from))
        return failWith(error, QStringLiteral("the range ends before it starts"));
    if (request.from >= request.drive.length())
        return failWith(error, QStringLiteral("the range starts after the drive's end (%1 s)")
                                   .arg(request.drive.length(), 0, 'f', 3));
    if (request.allCameras && request.reencode)
        return failWith(error, QStringLiteral("every camera as its own track is for a copy; a "
                                              "re-encode puts the cameras in one picture with a "
                                              "layout"));
    // Can be empty even for a range inside the drive's length, when it falls wholly in a pause
    // between two recordings.
    const QVector<ClipSpan> spans = spansOf(request.drive, request.from, request.to);
    if (spans.isEmpty())
        return failWith(error, QStringLiteral("the range holds no pictures"));

    // Every clip read, the other cameras' too.
    QStringList inputs;
    // Goes through the whole drive, not just the spans: a clip outside the range is still one of
    // the user's recordings.
    for (const DriveClip &c : request.drive.clips) {
        inputs << c.path;
        for (const OtherClip &o : c.others)
            inputs << o.path;
    }
    // A device or pipe is refused before it is opened: opening a pipe nobody reads would wait
    // for ever. (Names of the open descriptors are links, and are refused once open.)
    struct stat at = {};
    // lstat looks at the name itself and does not follow a link. A path that does not exist yet
    // fails the call and so passes on to the open below.
    if (::lstat(QFile::encodeName(request.output).constData(), &at) == 0 && !S_ISREG(at.st_mode) &&
        !S_ISLNK(at.st_mode) && !S_ISDIR(at.st_mode))
        return failWith(error, QStringLiteral("%1 is a device; an MP4 or MOV is written to a file, "
                                              "as its index goes to the front when it is complete")
                                   .arg(request.output));
    OutputFile output(request.output);
    if (!output.open(inputs, request.replaceExisting, error))
        return false;
    if (output.isDevice())
        return failWith(error, QStringLiteral("%1 is a device; an MP4 or MOV is written to a file, "
                                              "as its index goes to the front when it is complete")
                                   .arg(request.output));
    // Only the last suffix is replaced: "trip.day1.mp4" gives "trip.day1.gpx" in the same folder.
    const QString gpxPath = request.gpx ? QFileInfo(request.output).path() + "/" +
                                              QFileInfo(request.output).completeBaseName() + ".gpx"
                                        : QString();
    std::unique_ptr<OutputFile> gpx;
    // Opened before the long work, so that a GPX that cannot be opened stops the export now and
    // not after the encode.
    if (request.gpx) {
        gpx = std::make_unique<OutputFile>(gpxPath);
        if (!gpx->open(inputs, request.replaceExisting, error))
            return false;
    }

    QVector<Track> tracks;
    if (request.layout != ExportLayout::Front && !request.reencode)
        return failWith(error, QStringLiteral("a camera layout needs a re-encode"));
    // A camera listed with no regions does not count as blurring, so such a request can still be a
    // copy.
    bool blurring = !request.blur.empty();
    for (const auto &camera : request.cameraBlur)
        blurring = blurring || !camera.second.empty();
    if (blurring && !request.reencode)
        return failWith(error, QStringLiteral("blurring needs a re-encode: a copy keeps every "
                                              "picture as it is"));
    // Regions for a camera the range does not have (a misspelt name) would leave what they
    // hide in view: refused, not passed over.
    for (const auto &camera : request.cameraBlur) {
        // An empty list hides nothing, so its camera need not be in the range.
        bool known = camera.second.empty();
        for (const ClipSpan &span : spans) {
            known = known || cameraLabel(parseClipPath(span.path)) == camera.first;
            for (const OtherClip &other : span.others)
                known = known || cameraLabel(parseClipPath(other.path)) == camera.first;
        }
        if (!known)
            return failWith(error, QStringLiteral("regions are given for the camera \"%1\", which "
                                                  "the range does not have")
                                       .arg(camera.first));
    }
    // One span with another camera is enough; the others may have the lead alone.
    if (request.layout != ExportLayout::Front) {
        bool any = false;
        for (const ClipSpan &span : spans)
            any = any || !span.others.isEmpty();
        if (!any)
            return failWith(error,
                            QStringLiteral("the range has no other camera to lay out (give the "
                                           "card's folder, where the cameras' clips are found)"));
    }
    // Reading tracks takes time, so it is done only when fixes are written or a re-encode has
    // overlays to draw. Otherwise `tracks` stays empty.
    if (request.gpmd || request.nmea || request.gpx ||
        (request.reencode && !request.overlays.items.isEmpty())) {
        for (const ClipSpan &span : spans) {
            Track t;
            readTrack(span.path, t, cancel);
            // Forms without sample times are placed as the player places them.
            const QVector<double> times = sampleTimes(t, span.clipDuration);
            for (int i = 0; i < t.samples.size() && i < times.size(); ++i)
                if (!t.samples[i].hasTime())
                    t.samples[i].time = times[i];
            // One track per span, even if it holds no fixes: outputTrack pairs tracks with spans
            // by index, and a skipped one would shift the later clips' fixes onto the wrong span.
            tracks.append(t);
        }
    }
    const double total = request.to - request.from;
    if (request.reencode) {
        ReencodeJob job;
        job.spans = spans;
        job.tracks = tracks;
        for (const ClipSpan &span : spans) {
            // A span does not carry its clip's start, so it is looked up by path. It stays
            // kNoStart where the clip has none.
            WallMs start = kNoStart;
            for (const DriveClip &c : request.drive.clips)
                if (c.path == span.path)
                    start = c.start;
            job.clipStarts.append(start);
        }
        job.size = request.size;
        job.crop = request.crop;
        // Takes the regions by value, as the request is const and its keys must stay in drive
        // time. With a range from 60 s, a key at 75 s moves to 15 s and one at 50 s to -10 s; keys
        // before the range are kept.
        job.overlays = request.overlays;
        // The output starts at the range's start: the regions' drive times move with it.
        auto toOutput = [&](std::vector<BlurRegion> regions) {
            for (BlurRegion &region : regions)
                for (RegionKey &key : region.keys)
                    key.t -= request.from;
            return regions;
        };
        job.blur = toOutput(request.blur);
        // The lead is the camera of the range's first clip, as its name gives it; spans is known
        // not to be empty here.
        const QString lead = cameraLabel(parseClipPath(spans.first().path));
        for (const auto &camera : request.cameraBlur) {
            std::vector<BlurRegion> regions = toOutput(camera.second);
            // Regions given under the lead's own name join those of request.blur, so both ways of
            // naming the lead's regions reach the same pictures.
            if (camera.first == lead)
                job.blur.insert(job.blur.end(), regions.begin(), regions.end());
            else
                job.cameraBlur[camera.first] = std::move(regions);
        }
        job.blurStyle = request.blurStyle;
        job.quality = request.quality;
        job.layout = request.layout;
        job.nmea = request.nmea;
        job.hevc = request.hevc;
        job.path = output.writePath();
        job.format = suffix;
        // The lambda holds `progress` and `total` by reference, which works because the job runs
        // within this call. The cap keeps the reported seconds from passing the total.
        if (progress)
            job.progress = [&](double done) { progress(std::min(done, total), total); };
        job.cancel = cancel;
        if (!reencodeRange(job, result.mux, error))
            return false;
    } else {
        MuxJob job;
        job.spans = spans;
        job.exact = request.exact;
        job.otherCameras = request.allCameras;
        job.path = output.writePath();
        job.format = suffix;
        // A copy uses the tracks for the NMEA text alone, so they are handed over only then; the
        // re-encode above gets them along with a separate nmea flag.
        if (request.nmea)
            job.cueTracks = tracks;
        if (progress)
            job.progress = [&](double done) { progress(std::min(done, total), total); };
        job.cancel = cancel;
        if (!muxRange(job, result.mux, error))
            return false;
    }

    // Has to follow the mux, since the timings it reads are filled in by it.
    const Track fixes = outputTrack(result.mux.timings, spans, tracks);
    // Counts fixes for a track inside the video; an export with a GPX alone reports 0.
    result.fixes = !request.gpmd && !request.nmea ? 0 : fixes.validCount();
    QVector<GpmfSample> samples;
    if (request.gpmd && fixes.validCount() > 0)
        samples = gpmfSamples(fixes, result.mux.length);
    // Called even with no samples, because the index has to move to the front either way.
    if (!moveIndexToFront(output.writePath(), samples, cancel, error))
        return false;
    // The last look at `cancel`: past this point the export goes on to put its files in place.
    if (cancel && cancel->load())
        return failWith(error, QStringLiteral("cancelled"));
    // Written in full before either commit, so that a failed write stops the export while neither
    // file is in place.
    if (gpx) {
        NamedTrack named;
        named.path = request.output;
        named.track = fixes;
        if (!writeGpx({named}, *gpx->device()))
            return failWith(error, QStringLiteral("could not write %1").arg(gpxPath));
    }
    // The video first: a GPX that then fails to go in place leaves the video whole and an
    // earlier GPX as it was.
    if (!output.commit(error))
        return false;
    if (gpx) {
        // The message takes in the commit's own error text before failWith overwrites it.
        if (!gpx->commit(error))
            return failWith(error, QStringLiteral("%1 is written, but not its GPX file: %2")
                                       .arg(request.output, error ? *error : QString()));
        result.gpxPath = gpxPath;
    }
    return true;
}
