#include "export/ReencodeMuxer.h"

#include "export/ExportError.h"
#include "export/MuxerOutput.h"
#include "export/NmeaTextTrack.h"
#include "export/SoundEncoder.h"
#include "media/ClipName.h"
#include "media/Decoder.h"
#include "media/DecoderThreads.h"
#include "media/PictureConverter.h"

#include <QFile>
#include <QFileInfo>
#include <QPainter>

extern "C" {
#include <libavutil/cpu.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
}

#include <algorithm>
#include <cmath>
#include <deque>

namespace {

constexpr AVRational kOutBase{1, 90000};

// A plane's byte at (x, y) of the picture, for 4:2:0.
uint8_t *at420(AVFrame *f, int plane, int x, int y)
{
    const int shift = plane == 0 ? 0 : 1;
    return f->data[plane] + (y >> shift) * f->linesize[plane] + (x >> shift);
}

void black420(AVFrame *f, const QRect &r)
{
    for (int y = r.top(); y <= r.bottom(); ++y)
        memset(at420(f, 0, r.left(), y), 16, size_t(r.width()));
    for (int y = r.top(); y <= r.bottom(); y += 2)
        for (int plane = 1; plane < 3; ++plane)
            memset(at420(f, plane, r.left(), y), 128, size_t(r.width() / 2));
}

// Where the overlay image is drawn (premultiplied ARGB), blended into the 4:2:0 picture with
// the picture's own matrix; the picture is not converted anywhere else.
void blend420(const QImage &over, QRect r, AVFrame *f, bool bt709)
{
    r = r.adjusted(-2, -2, 2, 2).intersected(QRect(0, 0, f->width & ~1, f->height & ~1));
    if (r.isEmpty())
        return;
    const int x0 = r.left() & ~1, y0 = r.top() & ~1;
    const int x1 = std::min((r.right() + 2) & ~1, f->width & ~1);
    const int y1 = std::min((r.bottom() + 2) & ~1, f->height & ~1);
    // Limited-range coefficients for R, G, B (BT.709 or BT.601), scaled by 256.
    const int ky[3] = {bt709 ? 47 : 66, bt709 ? 157 : 129, bt709 ? 16 : 25};
    const int ku[3] = {bt709 ? -26 : -38, bt709 ? -87 : -74, 112};
    const int kv[3] = {112, bt709 ? -102 : -94, bt709 ? -10 : -18};
    for (int y = y0; y < y1; y += 2) {
        for (int x = x0; x < x1; x += 2) {
            int sumA = 0, sumU = 0, sumV = 0;
            for (int dy = 0; dy < 2; ++dy) {
                const QRgb *line = reinterpret_cast<const QRgb *>(over.constScanLine(y + dy));
                uint8_t *luma = at420(f, 0, x, y + dy);
                for (int dx = 0; dx < 2; ++dx) {
                    const QRgb p = line[x + dx];
                    const int a = qAlpha(p);
                    if (a == 0)
                        continue;
                    const int rr = qRed(p), gg = qGreen(p), bb = qBlue(p); // premultiplied
                    const int yo = ((ky[0] * rr + ky[1] * gg + ky[2] * bb) >> 8) + 16 * a / 255;
                    luma[dx] = uint8_t(std::min(255, (luma[dx] * (255 - a) + 127) / 255 + yo));
                    sumA += a;
                    sumU += ((ku[0] * rr + ku[1] * gg + ku[2] * bb) >> 8) + 128 * a / 255;
                    sumV += ((kv[0] * rr + kv[1] * gg + kv[2] * bb) >> 8) + 128 * a / 255;
                }
            }
            if (sumA == 0)
                continue;
            uint8_t *u = at420(f, 1, x, y), *v = at420(f, 2, x, y);
            *u = uint8_t(std::clamp((*u * (1020 - sumA) + 255 * sumU + 510) / 1020, 0, 255));
            *v = uint8_t(std::clamp((*v * (1020 - sumA) + 255 * sumV + 510) / 1020, 0, 255));
        }
    }
}

// Opens a clip with the player's decoder; false with `error` for a clip that is gone,
// unreadable or without pictures that decode.
bool openDecoder(Decoder &decoder, const QString &path, const Decoder::Options &options,
                 QString *error)
{
    if (!QFileInfo::exists(path))
        return failWith(error, QStringLiteral("%1 is no longer there").arg(path));
    const int code = decoder.open(QFile::encodeName(path).constData(), options);
    if (code < 0)
        return failWith(error, QStringLiteral("cannot open %1").arg(path), code);
    if (!decoder.reader().videoStream())
        return failWith(error, QStringLiteral("%1 has no pictures").arg(path));
    if (!decoder.hasPictures())
        return failWith(error, QStringLiteral("the pictures of %1 cannot be decoded").arg(path));
    return true;
}

// The decoder's time of the clip's second 0: its first picture's, as the copy counts.
double videoZero(const Decoder &decoder)
{
    const AVStream *v = decoder.reader().videoStream();
    const double start = v->start_time != AV_NOPTS_VALUE ? v->start_time * av_q2d(v->time_base) : 0;
    return start - decoder.timeOrigin();
}

// A picture's planes from `crop` on (4:2:0: the corner on even pixels).
void cropPlanes(const VcYUV420P &p, const QRect &crop, const uint8_t *planes[3], int strides[3])
{
    const int x = crop.x() & ~1, y = crop.y() & ~1;
    for (int i = 0; i < 3; ++i) {
        const int shift = i == 0 ? 0 : 1;
        planes[i] = p.planes[i] + (y >> shift) * p.strides[i] + (x >> shift);
        strides[i] = p.strides[i];
    }
}

// The cores this process may run on (a taskset counts, as it does for FFmpeg's own choices).
int usableCores()
{
    return std::max(1, av_cpu_count());
}

// The encoder's threads. Each frame thread holds pictures of its own, on top of what the
// preset's lookahead holds (x264 veryfast: about 115 MB at 1080p and 17 MB a thread more,
// 400 MB and 70 MB a thread at 2160p; medium's 40-picture lookahead makes 2160p 1.5 GB
// whatever the threads), and past four to eight threads it is little faster at these sizes,
// where decoding and drawing bound it. So: the cores, at most eight at 1080p, four above.
int encoderThreadCount(int cores, const QSize &size)
{
    const double pixels = std::max(1.0, double(size.width()) * size.height());
    const int most = std::max(4, std::min(8, int(8 * 1920.0 * 1088 / pixels)));
    return std::max(1, std::min(cores, most));
}

class Reencoder
{
public:
    Reencoder(const ReencodeJob &job, MuxResult &result) : m_job(job), m_result(result) {}
    bool run(QString *error);

private:
    bool open(QString *error);
    bool span(int index, QString *error);
    // One output picture: the cameras put together, blurred, the overlays drawn; then encoded.
    bool compose(const VcYUV420P &lead, int index, double clipSeconds, QString *error);
    bool encode(const AVFrame *frame, QString *error);
    bool cancelled() const { return m_job.cancel && m_job.cancel->load(); }

    const ReencodeJob &m_job;
    MuxResult &m_result;
    MuxerOutput m_output;
    AVStream *m_video = nullptr;
    ffmpeg::CodecContextPtr m_encoder;
    SoundEncoder m_sound;
    bool m_anySound = false;
    std::unique_ptr<NmeaTextTrack> m_text;
    QSize m_size;
    QSize m_source;                  // the first clip's picture size
    QRect m_crop;                    // of the first clip's picture
    ffmpeg::SwsContextPtr m_toImage; // the lead into its tile
    QSize m_toImageFrom;             // the crop size it scales from
    int m_decoderThreads = 1;
    QImage m_image;      // the overlays, drawn over transparency
    bool m_bt709 = true; // the output's matrix
    ffmpeg::FramePtr m_encoded;
    std::deque<int64_t> m_times; // pictures given to the encoder, their output times
    double m_outOffset = 0;      // seconds of output before this span
    double m_outEnd = 0;
    double m_frameSeconds = 1.0 / 30;
    QVector<TrackSample> m_route; // the range's fixes at their output times
    int m_routeAt = -1;
    std::unique_ptr<OverlayPainter> m_painter;

    // Another camera of the span being made: read alongside, its latest picture kept.
    struct Other
    {
        Decoder decoder;
        PictureConverter converter;
        double zero = 0;        // the decoder's time of the clip's second 0
        PicturePtr latest;      // the picture shown now
        Decoder::Frame pending; // decoded but not due yet
        ffmpeg::SwsContextPtr scaler;
        int scalerWidth = 0, scalerHeight = 0;
        double shift = 0;
        bool ended = false;
        const std::vector<BlurRegion> *blur = nullptr; // this camera's regions; none: null
    };
    std::vector<std::unique_ptr<Other>> m_others;
    QVector<QRect> tiles() const; // the lead's, then each other camera's place
    bool openOthers(int index, QString *error);
    void advanceOther(Other &o, double clipSeconds);
    // `toOutput`: what a lead's clip second adds to become a second of the output.
    void drawOther(Other &o, const QRect &tile, double toOutput);
};

QVector<QRect> Reencoder::tiles() const
{
    const int w = m_size.width(), h = m_size.height();
    switch (m_job.layout) {
    case ExportLayout::Front:
        return {QRect(0, 0, w, h)};
    case ExportLayout::Pip: {
        const int pw = (w * 3 / 10) & ~1, ph = (h * 3 / 10) & ~1;
        return {QRect(0, 0, w, h), QRect((w - pw - w / 40) & ~1, (h / 40 + h / 8) & ~1, pw, ph)};
    }
    case ExportLayout::Side:
        return {QRect(0, 0, (w / 2) & ~1, h), QRect((w / 2) & ~1, 0, w - ((w / 2) & ~1), h)};
    case ExportLayout::Grid: {
        const int hw = (w / 2) & ~1, hh = (h / 2) & ~1;
        return {QRect(0, 0, hw, hh), QRect(hw, 0, w - hw, hh), QRect(0, hh, hw, h - hh),
                QRect(hw, hh, w - hw, h - hh)};
    }
    }
    return {QRect(0, 0, w, h)};
}

bool Reencoder::openOthers(int index, QString *error)
{
    m_others.clear();
    const int wanted = tiles().size() - 1;
    const ClipSpan &span = m_job.spans.at(index);
    for (int k = 0; k < wanted && k < span.others.size(); ++k) {
        auto o = std::make_unique<Other>();
        Decoder::Options options;
        options.sound = false;
        options.stopFlag = m_job.cancel;
        if (!openDecoder(o->decoder, span.others.at(k).path, options, error))
            return false;
        o->zero = videoZero(o->decoder);
        o->shift = span.others.at(k).shift;
        const auto regions =
            m_job.cameraBlur.find(cameraLabel(parseClipPath(span.others.at(k).path)));
        if (regions != m_job.cameraBlur.end() && !regions->second.empty())
            o->blur = &regions->second;
        const double start = span.from + o->shift;
        if (start > 0)
            o->decoder.seek(start + o->zero, AVSEEK_FLAG_BACKWARD);
        m_others.push_back(std::move(o));
    }
    return true;
}

// Decodes the other camera up to the lead's `clipSeconds`, keeping the latest picture due.
void Reencoder::advanceOther(Other &o, double clipSeconds)
{
    const double target = clipSeconds + o.shift + m_frameSeconds / 2;
    for (;;) {
        if (o.pending.frame) {
            if (o.pending.time - o.zero > target)
                return;
            if (PicturePtr p = o.converter.convert(o.pending.frame.get(), o.pending.time))
                o.latest = std::move(p);
            o.pending.frame.reset();
        }
        if (o.ended)
            return;
        // One picture at a time: the decoder reads only as far as it needs.
        Decoder::Frame f;
        if (o.decoder.next(f) < 0) {
            o.ended = true;
            return;
        }
        if (f.kind == Decoder::Frame::Picture && f.time >= 0)
            o.pending = std::move(f);
    }
}

// The other camera's picture fitted into `tile`, keeping its shape (black bars around it).
void Reencoder::drawOther(Other &o, const QRect &tile, double toOutput)
{
    black420(m_encoded.get(), tile);
    const VcYUV420P *f = o.latest.get();
    if (!f || f->width <= 0 || f->height <= 0)
        return;
    const double scale =
        std::min(double(tile.width()) / f->width, double(tile.height()) / f->height);
    const QSize fit(std::max(2, int(f->width * scale) & ~1),
                    std::max(2, int(f->height * scale) & ~1));
    const QPoint at((tile.left() + (tile.width() - fit.width()) / 2) & ~1,
                    (tile.top() + (tile.height() - fit.height()) / 2) & ~1);
    if (!o.scaler || o.scalerWidth != f->width || o.scalerHeight != f->height) {
        o.scaler.reset(sws_getContext(f->width, f->height, AV_PIX_FMT_YUV420P, fit.width(),
                                      fit.height(), AV_PIX_FMT_YUV420P, SWS_BICUBIC, nullptr,
                                      nullptr, nullptr));
        o.scalerWidth = f->width;
        o.scalerHeight = f->height;
    }
    if (!o.scaler)
        return;
    AVFrame *e = m_encoded.get();
    uint8_t *dst[3] = {at420(e, 0, at.x(), at.y()), at420(e, 1, at.x(), at.y()),
                       at420(e, 2, at.x(), at.y())};
    sws_scale(o.scaler.get(), f->planes, f->strides, 0, f->height, dst, e->linesize);
    // Its own regions, at the moment of its own picture, before anything is drawn over it.
    if (o.blur) {
        const double clip = f->pts - o.zero;
        blurPlanes(dst, e->linesize, 3, fit.width(), fit.height(),
                   mapBoxes(boxesAt(*o.blur, clip - o.shift + toOutput),
                            QRectF(0, 0, f->width, f->height), QRectF(QPointF(0, 0), fit)),
                   m_job.blurStyle);
    }
}

bool Reencoder::open(QString *error)
{
    Decoder::Options probe;
    probe.stopFlag = m_job.cancel;
    Decoder first;
    if (!openDecoder(first, m_job.spans.first().path, probe, error))
        return false;
    const AVStream *firstVideo = first.reader().videoStream();
    const AVStream *firstAudio = first.hasSound() ? first.reader().audioStream() : nullptr;
    const AVCodecParameters *p = firstVideo->codecpar;
    const AVRational rate =
        firstVideo->avg_frame_rate.num > 0 ? firstVideo->avg_frame_rate : firstVideo->r_frame_rate;
    if (rate.num > 0 && rate.den > 0)
        m_frameSeconds = av_q2d(av_inv_q(rate));
    m_source = QSize(p->width, p->height);
    const QRect whole(0, 0, p->width, p->height);
    m_crop = m_job.crop.isEmpty() ? whole : m_job.crop;
    if (!whole.contains(m_crop))
        return failWith(error,
                        QStringLiteral("the crop %1,%2,%3,%4 is not inside the %5 x %6 picture")
                            .arg(m_crop.x())
                            .arg(m_crop.y())
                            .arg(m_crop.width())
                            .arg(m_crop.height())
                            .arg(p->width)
                            .arg(p->height));
    m_size = m_job.size.isEmpty() ? m_crop.size() : m_job.size;
    // Side by side, each camera keeps the whole picture's height.
    if (m_job.size.isEmpty() && m_job.layout == ExportLayout::Side)
        m_size.setWidth(m_size.width() * 2);
    if (m_size.width() < 16 || m_size.height() < 16 || m_size.width() > 8192 ||
        m_size.height() > 8192)
        return failWith(error, QStringLiteral("the output size %1 x %2 is out of range")
                                   .arg(m_size.width())
                                   .arg(m_size.height()));
    m_size = QSize(m_size.width() & ~1, m_size.height() & ~1);
    // Another shape than the crop's: the middle of the crop that has the lead tile's shape.
    const QRect leadTile = tiles().first();
    if (leadTile.size() != m_crop.size()) {
        const double want = double(leadTile.width()) / leadTile.height();
        const double have = double(m_crop.width()) / m_crop.height();
        if (have > want * 1.001) {
            const int w = int(m_crop.height() * want);
            m_crop = QRect(m_crop.x() + (m_crop.width() - w) / 2, m_crop.y(), w, m_crop.height());
        } else if (have < want / 1.001) {
            const int h = int(m_crop.width() / want);
            m_crop = QRect(m_crop.x(), m_crop.y() + (m_crop.height() - h) / 2, m_crop.width(), h);
        }
    }
    m_anySound = firstAudio != nullptr;
    for (int i = 1; i < m_job.spans.size() && !m_anySound; ++i) {
        Decoder d;
        if (!openDecoder(d, m_job.spans.at(i).path, probe, error))
            return false;
        m_anySound = d.hasSound();
    }
    m_decoderThreads = decoderThreadCount(usableCores());

    if (!m_output.make(m_job.format, m_job.cancel, error))
        return false;
    AVFormatContext *raw = m_output.context();
    int code;

    const char *encoderName = m_job.hevc ? "libx265" : "libx264";
    const AVCodec *x264 = avcodec_find_encoder_by_name(encoderName);
    if (!x264)
        return failWith(error, QStringLiteral("the %1 encoder is not installed").arg(encoderName));
    m_encoder.reset(avcodec_alloc_context3(x264));
    m_encoded = ffmpeg::makeFrame();
    if (!m_encoder || !m_encoded)
        return failWith(error, QStringLiteral("out of memory"));
    AVCodecContext *e = m_encoder.get();
    e->width = m_size.width();
    e->height = m_size.height();
    e->pix_fmt = AV_PIX_FMT_YUV420P;
    e->time_base = kOutBase;
    e->framerate = rate.num > 0 ? rate : AVRational{30, 1};
    e->max_b_frames = 0; // output times are taken in the order pictures go in
    e->gop_size = std::max(1, int(std::lround(1 / m_frameSeconds)) * 2);
    // The pictures keep their source's colours: its matrix, primaries and transfer.
    e->color_range = AVCOL_RANGE_MPEG;
    e->colorspace = p->color_space != AVCOL_SPC_UNSPECIFIED
                        ? p->color_space
                        : (p->height >= 720 ? AVCOL_SPC_BT709 : AVCOL_SPC_SMPTE170M);
    e->color_primaries = p->color_primaries;
    e->color_trc = p->color_trc;
    m_bt709 = e->colorspace == AVCOL_SPC_BT709;
    if (raw->oformat->flags & AVFMT_GLOBALHEADER)
        e->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    static const char *const presets[] = {"veryfast", "medium", "slow"};
    static const char *const crf[] = {"24", "21", "18"};
    const int q = std::max(0, std::min(2, m_job.quality));
    AVDictionary *options = nullptr;
    av_dict_set(&options, "preset", presets[q], 0);
    av_dict_set(&options, "crf", crf[q], 0);
    e->thread_count = encoderThreadCount(usableCores(), m_size);
    if (m_job.hevc)
        av_dict_set(&options, "x265-params", "log-level=error", 0);
    code = avcodec_open2(e, x264, &options);
    av_dict_free(&options);
    if (code < 0)
        return failWith(error, QStringLiteral("the %1 encoder did not open").arg(encoderName),
                        code);
    m_video = avformat_new_stream(raw, nullptr);
    if (!m_video || avcodec_parameters_from_context(m_video->codecpar, e) < 0)
        return failWith(error, QStringLiteral("out of memory"));
    m_video->time_base = kOutBase;
    m_video->avg_frame_rate = e->framerate;
    if (m_job.hevc)
        m_video->codecpar->codec_tag = MKTAG('h', 'v', 'c', '1'); // what Apple's players want
    if (m_anySound) {
        if (!firstAudio) {
            AVChannelLayout stereo;
            av_channel_layout_default(&stereo, 2);
            if (!m_sound.open(raw, 48000, stereo, error))
                return false;
        } else if (!m_sound.open(raw, firstAudio->codecpar->sample_rate,
                                 firstAudio->codecpar->ch_layout, error)) {
            return false;
        }
        m_result.soundMadeAnew = true;
    }
    if (m_job.nmea) {
        m_text = std::make_unique<NmeaTextTrack>();
        if (!m_text->open(raw, error))
            return false;
    }
    if (!m_output.start(m_job.path, error))
        return false;
    m_image = QImage(m_size, QImage::Format_ARGB32_Premultiplied);
    m_image.fill(Qt::transparent);
    m_encoded->format = AV_PIX_FMT_YUV420P;
    m_encoded->width = m_size.width();
    m_encoded->height = m_size.height();
    if (av_frame_get_buffer(m_encoded.get(), 0) < 0)
        return failWith(error, QStringLiteral("out of memory"));

    // The route for the map: every span's valid fixes at their output times.
    double offset = 0;
    for (int i = 0; i < m_job.spans.size(); ++i) {
        const ClipSpan &s = m_job.spans.at(i);
        for (const TrackSample &f : m_job.tracks.value(i).samples) {
            if (f.valid && f.hasTime() && f.time >= s.from && f.time < s.to) {
                TrackSample r = f;
                r.time = offset + (f.time - s.from);
                m_route.append(r);
            }
        }
        offset += s.to - s.from;
    }
    m_painter = std::make_unique<OverlayPainter>(m_job.overlays, m_route);
    return true;
}

bool Reencoder::encode(const AVFrame *frame, QString *error)
{
    int code = avcodec_send_frame(m_encoder.get(), frame);
    if (code < 0)
        return failWith(error, QStringLiteral("a picture could not be encoded"), code);
    ffmpeg::PacketPtr packet = ffmpeg::makePacket();
    if (!packet)
        return failWith(error, QStringLiteral("out of memory"));
    while ((code = avcodec_receive_packet(m_encoder.get(), packet.get())) >= 0) {
        if (!m_times.empty()) {
            packet->pts = packet->dts = m_times.front();
            m_times.pop_front();
        }
        packet->duration = std::llround(m_frameSeconds * kOutBase.den);
        av_packet_rescale_ts(packet.get(), kOutBase, m_video->time_base);
        packet->stream_index = m_video->index;
        ++m_result.pictures;
        code = av_interleaved_write_frame(m_output.context(), packet.get());
        if (code < 0)
            return failWith(error, QStringLiteral("could not write the pictures"), code);
    }
    return code == AVERROR(EAGAIN) || code == AVERROR_EOF ||
           failWith(error, QStringLiteral("a picture could not be encoded"), code);
}

bool Reencoder::compose(const VcYUV420P &source, int index, double clipSeconds, QString *error)
{
    const ClipSpan &span = m_job.spans.at(index);
    const double outSeconds = m_outOffset + (clipSeconds - span.from);
    // A clip of another size than the first is shown whole.
    QRect crop = m_crop;
    if (QSize(source.width, source.height) != m_source)
        crop = QRect(0, 0, source.width & ~1, source.height & ~1);
    const uint8_t *planes[3] = {};
    int strides[3] = {};
    cropPlanes(source, crop, planes, strides);
    // The picture is put together in the encoder's 4:2:0 frame: the lead scaled into its
    // tile, the other cameras into theirs, then the overlays blended where they were drawn.
    if (av_frame_make_writable(m_encoded.get()) < 0)
        return failWith(error, QStringLiteral("out of memory"));
    AVFrame *e = m_encoded.get();
    const QVector<QRect> places = tiles();
    const QRect lead = places.first();
    // Made again for a crop of another size: a context for the old size would read past the
    // smaller picture.
    if (!m_toImage || m_toImageFrom != crop.size()) {
        m_toImage.reset(sws_getContext(crop.width(), crop.height(), AV_PIX_FMT_YUV420P,
                                       lead.width(), lead.height(), AV_PIX_FMT_YUV420P, SWS_BICUBIC,
                                       nullptr, nullptr, nullptr));
        m_toImageFrom = crop.size();
        if (!m_toImage)
            return failWith(error, QStringLiteral("the pictures cannot be scaled"));
    }
    uint8_t *leadPlanes[3] = {at420(e, 0, lead.left(), lead.top()),
                              at420(e, 1, lead.left(), lead.top()),
                              at420(e, 2, lead.left(), lead.top())};
    sws_scale(m_toImage.get(), planes, strides, 0, crop.height(), leadPlanes, e->linesize);
    // Hidden before anything is drawn over the picture, so the overlays stay readable; on the
    // lead's tile of the 4:2:0 frame (its corner is on even pixels).
    if (!m_job.blur.empty())
        blurPlanes(
            leadPlanes, e->linesize, 3, lead.width(), lead.height(),
            mapBoxes(boxesAt(m_job.blur, outSeconds), crop, QRect(QPoint(0, 0), lead.size())),
            m_job.blurStyle);
    // The other cameras, in step with the lead: each shows its picture of the same moment.
    for (int k = 1; k < places.size(); ++k) {
        if (size_t(k - 1) < m_others.size()) {
            advanceOther(*m_others[size_t(k - 1)], clipSeconds);
            drawOther(*m_others[size_t(k - 1)], places[k], m_outOffset - span.from);
        } else if (m_job.layout == ExportLayout::Grid || m_job.layout == ExportLayout::Side) {
            black420(e, places[k]);
        }
    }

    OverlayMoment moment;
    const Track &track = m_job.tracks.value(index);
    const TrackSample *fix = nullptr;
    for (const TrackSample &s : track.samples)
        if (s.hasTime() && s.time <= clipSeconds + 1e-6 && clipSeconds - s.time < 2.5)
            fix = &s;
    moment.fix = fix;
    if (fix && fix->hasClock())
        moment.clock = fix->clockMs + std::llround((clipSeconds - fix->time) * 1000);
    else if (m_job.clipStarts.value(index, kNoStart) != kNoStart)
        moment.clock = m_job.clipStarts.at(index) + std::llround(clipSeconds * 1000);
    while (m_routeAt + 1 < m_route.size() && m_route[m_routeAt + 1].time <= outSeconds + 1e-6)
        ++m_routeAt;
    moment.routeIndex = m_routeAt;
    const QVector<QRect> drawn = m_painter->paint(m_image, moment);
    for (const QRect &r : drawn)
        blend420(m_image, r, e, m_bt709);
    // Clear what was drawn, for the next picture.
    {
        QPainter clear(&m_image);
        clear.setCompositionMode(QPainter::CompositionMode_Source);
        for (const QRect &r : drawn)
            clear.fillRect(r.adjusted(-2, -2, 2, 2), Qt::transparent);
    }
    const int64_t pts = std::llround(outSeconds * kOutBase.den);
    m_encoded->pts = pts;
    m_times.push_back(pts);
    m_outEnd = std::max(m_outEnd, outSeconds + m_frameSeconds);
    if (m_job.progress)
        m_job.progress(outSeconds);
    return encode(m_encoded.get(), error);
}

bool Reencoder::span(int index, QString *error)
{
    const ClipSpan &span = m_job.spans.at(index);
    Decoder decoder;
    Decoder::Options options;
    options.videoThreads = m_decoderThreads;
    options.sound = m_anySound;
    options.stopFlag = m_job.cancel;
    if (!openDecoder(decoder, span.path, options, error))
        return false;
    const double zero = videoZero(decoder);
    int code;
    if (span.from > 0 && (code = decoder.seek(span.from + zero, AVSEEK_FLAG_BACKWARD)) < 0)
        return failWith(error, QStringLiteral("cannot seek in %1").arg(span.path), code);
    if (m_anySound && !m_sound.beginClip(nullptr, m_outOffset, error))
        return false;
    if (!openOthers(index, error))
        return false;
    const double halfFrame = m_frameSeconds / 2;
    PictureConverter converter;
    Decoder::Frame f;
    while ((code = decoder.next(f)) >= 0) {
        if (cancelled())
            return failWith(error, QStringLiteral("cancelled"));
        if (f.time < 0)
            continue; // untimed: no place on the time line
        const double clip = f.time - zero;
        if (f.kind == Decoder::Frame::Sound) {
            if (clip + 0.01 >= span.from && clip < span.to &&
                !m_sound.addFrame(f.frame.get(), error))
                return false;
            continue;
        }
        if (clip >= span.to - 1e-9)
            break; // the pictures past the range: the span is done
        if (clip + halfFrame < span.from)
            continue; // between the keyframe and the in mark
        const PicturePtr picture = converter.convert(f.frame.get(), f.time);
        if (!picture)
            return failWith(
                error, QStringLiteral("the pictures of %1 cannot be converted").arg(span.path));
        f.frame.reset();
        if (!compose(*picture, index, clip, error))
            return false;
    }
    if (cancelled())
        return failWith(error, QStringLiteral("cancelled"));
    if (code < 0 && code != AVERROR_EOF)
        return failWith(error, QStringLiteral("cannot read %1").arg(span.path), code);
    SpanTiming timing;
    timing.path = span.path;
    timing.clipFrom = span.from;
    timing.outStart = m_outOffset;
    timing.outEnd = std::max(m_outEnd, m_outOffset);
    m_result.timings.append(timing);
    if (m_text && !m_text->writeSpan(m_job.tracks.value(index), timing, span.to, error))
        return false;
    if (m_anySound && (!(decoder.hasSound() || m_sound.fillTo(timing.outEnd, error)) ||
                       !m_sound.endClip(timing.outEnd, error)))
        return false;
    m_outOffset = timing.outEnd;
    return true;
}

bool Reencoder::run(QString *error)
{
    if (m_job.spans.isEmpty())
        return failWith(error, QStringLiteral("the range holds no pictures"));
    if (!open(error))
        return false;
    for (int i = 0; i < m_job.spans.size(); ++i)
        if (!span(i, error))
            return false;
    if (!encode(nullptr, error))
        return false;
    if (m_anySound && !m_sound.finish(error))
        return false;
    if (!m_output.finish(error))
        return false;
    m_result.length = m_outEnd;
    return true;
}

} // namespace

bool reencodeRange(const ReencodeJob &job, MuxResult &result, QString *error)
{
    result = MuxResult();
    Reencoder r(job, result);
    return r.run(error);
}
