#include "exportui/ExportEstimate.h"

#include "media/FFmpegPtr.h"

#include <QFileInfo>

#include <algorithm>

extern "C" {
#include <libavformat/avformat.h>
}

namespace {

struct SourceFacts
{
    QSize size;
    double rate = 30;
};

SourceFacts factsOf(const QString &path)
{
    SourceFacts facts;
    AVFormatContext *raw = nullptr;
    if (avformat_open_input(&raw, path.toUtf8().constData(), nullptr, nullptr) < 0)
        return facts;
    ffmpeg::FormatContextPtr format(raw);
    if (avformat_find_stream_info(format.get(), nullptr) < 0)
        return facts;
    const int video = av_find_best_stream(format.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (video < 0)
        return facts;
    const AVStream *s = format->streams[video];
    facts.size = QSize(s->codecpar->width, s->codecpar->height);
    const AVRational r = s->avg_frame_rate.num > 0 ? s->avg_frame_rate : s->r_frame_rate;
    if (r.num > 0 && r.den > 0)
        facts.rate = std::clamp(av_q2d(r), 1.0, 240.0);
    return facts;
}

// The re-encode's output size, as the engine makes it.
QSize outputSize(const ClipExportRequest &request, QSize source)
{
    if (!request.size.isEmpty())
        return request.size;
    QSize size = request.crop.isEmpty() ? source : request.crop.size();
    if (request.layout == ExportLayout::Side)
        size.setWidth(size.width() * 2);
    return size;
}

} // namespace

ExportEstimate estimateExport(const ClipExportRequest &request)
{
    ExportEstimate estimate;
    const QVector<ClipSpan> spans = spansOf(request.drive, request.from, request.to);
    if (spans.isEmpty())
        return estimate;
    const double length = request.to - request.from;
    if (!request.reencode) {
        // The packets as they are: each clip's bytes per second over its part.
        for (const ClipSpan &s : spans) {
            if (s.clipDuration <= 0)
                continue;
            const double share = (s.to - s.from) / s.clipDuration;
            estimate.bytes += qint64(QFileInfo(s.path).size() * share);
            if (request.allCameras)
                for (const OtherClip &other : s.others)
                    estimate.bytes += qint64(QFileInfo(other.path).size() * share);
        }
        // Bound by reading and writing the file; a start of a fraction of a second.
        estimate.seconds = 0.3 + estimate.bytes / 150e6 + (request.exact ? 1.0 : 0.0);
        estimate.pictureSize = factsOf(spans.first().path).size;
        return estimate;
    }
    const SourceFacts facts = factsOf(spans.first().path);
    if (facts.size.isEmpty())
        return estimate;
    estimate.pictureSize = outputSize(request, facts.size);
    const double pixels = double(estimate.pictureSize.width()) * estimate.pictureSize.height();
    const int q = std::clamp(request.quality, 0, 2);
    // x264 at CRF 24 / 21 / 18 on dash-camera pictures, bits per pixel of each picture, and
    // pixels encoded per second by the preset (veryfast / medium / slow) on a few cores.
    static const double bitsPerPixel[] = {0.06, 0.09, 0.14};
    static const double pixelsPerSecond[] = {120e6, 45e6, 22e6};
    const double pictures = length * facts.rate;
    const double sound = 128e3 / 8 * length;
    estimate.bytes =
        qint64(pixels * pictures * bitsPerPixel[q] / 8 * (request.hevc ? 0.6 : 1.0) + sound);
    estimate.seconds = 0.5 + pixels * pictures / pixelsPerSecond[q] * (request.hevc ? 3.0 : 1.0);
    return estimate;
}
