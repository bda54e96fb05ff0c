#include "export/ReencodeMuxer.h"

#include "export/ClipInput.h"
#include "export/NmeaTextTrack.h"
#include "export/SoundEncoder.h"
#include "media/ClipName.h"

#include <QFile>
#include <QPainter>

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
}

#include <algorithm>
#include <cmath>
#include <deque>

namespace {

bool fail(QString *error, const QString &why, int code = 0)
{
    if (error)
        *error =
            code
                ? QStringLiteral("%1: %2").arg(why, QString::fromStdString(ffmpeg::errorText(code)))
                : why;
    return false;
}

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

struct OutputCloser
{
    void operator()(AVFormatContext *c) const
    {
        if (c && !(c->oformat->flags & AVFMT_NOFILE))
            avio_closep(&c->pb);
        avformat_free_context(c);
    }
};

class Reencoder
{
public:
    Reencoder(const ReencodeJob &job, MuxResult &result) : m_job(job), m_result(result) {}
    bool run(QString *error);

private:
    bool open(QString *error);
    bool span(int index, QString *error);
    bool picture(const AVFrame *frame, const ClipInput &in, int index, double clipSeconds,
                 QString *error);
    bool encode(const AVFrame *frame, QString *error);
    bool cancelled() const { return m_job.cancel && m_job.cancel->load(); }

    const ReencodeJob &m_job;
    MuxResult &m_result;
    std::unique_ptr<AVFormatContext, OutputCloser> m_out;
    AVStream *m_video = nullptr;
    ffmpeg::CodecContextPtr m_encoder;
    SoundEncoder m_sound;
    bool m_anySound = false;
    std::unique_ptr<NmeaTextTrack> m_text;
    QSize m_size;
    QRect m_crop;                    // of the first clip's picture
    ffmpeg::SwsContextPtr m_toImage; // the lead into its tile
    int m_toImageFormat = -1;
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
        ClipInput in;
        ffmpeg::CodecContextPtr decoder;
        ffmpeg::FramePtr latest;  // the picture shown now
        ffmpeg::FramePtr pending; // decoded but not due yet
        ffmpeg::PacketPtr packet;
        ffmpeg::SwsContextPtr scaler;
        int scalerFormat = -1, scalerWidth = 0, scalerHeight = 0;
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
    case CameraLayout::Front:
        return {QRect(0, 0, w, h)};
    case CameraLayout::Pip: {
        const int pw = (w * 3 / 10) & ~1, ph = (h * 3 / 10) & ~1;
        return {QRect(0, 0, w, h), QRect((w - pw - w / 40) & ~1, (h / 40 + h / 8) & ~1, pw, ph)};
    }
    case CameraLayout::Side:
        return {QRect(0, 0, (w / 2) & ~1, h), QRect((w / 2) & ~1, 0, w - ((w / 2) & ~1), h)};
    case CameraLayout::Grid: {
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
        if (!openClipInput(span.others.at(k).path, m_job.cancel, o->in, error))
            return false;
        const AVCodec *codec = avcodec_find_decoder(o->in.video->codecpar->codec_id);
        o->decoder.reset(codec ? avcodec_alloc_context3(codec) : nullptr);
        o->latest = ffmpeg::makeFrame();
        o->pending = ffmpeg::makeFrame();
        o->packet = ffmpeg::makePacket();
        if (!o->decoder || !o->latest || !o->pending || !o->packet ||
            avcodec_parameters_to_context(o->decoder.get(), o->in.video->codecpar) < 0 ||
            avcodec_open2(o->decoder.get(), codec, nullptr) < 0)
            return fail(
                error,
                QStringLiteral("the pictures of %1 cannot be decoded").arg(span.others.at(k).path));
        o->shift = span.others.at(k).shift;
        const auto regions =
            m_job.cameraBlur.find(cameraLabel(parseClipPath(span.others.at(k).path)));
        if (regions != m_job.cameraBlur.end() && !regions->second.empty())
            o->blur = &regions->second;
        const double start = span.from + o->shift;
        if (start > 0)
            av_seek_frame(o->in.format.get(), o->in.video->index,
                          o->in.origin + std::llround(start / av_q2d(o->in.video->time_base)),
                          AVSEEK_FLAG_BACKWARD);
        m_others.push_back(std::move(o));
    }
    return true;
}

// Decodes the other camera up to the lead's `clipSeconds`, keeping the latest picture due.
void Reencoder::advanceOther(Other &o, double clipSeconds)
{
    const double target = clipSeconds + o.shift + m_frameSeconds / 2;
    const AVRational base = o.in.video->time_base;
    auto due = [&](const AVFrame *f) {
        return (f->best_effort_timestamp - o.in.origin) * av_q2d(base) <= target;
    };
    for (;;) {
        if (o.pending->buf[0]) {
            if (!due(o.pending.get()))
                return;
            av_frame_unref(o.latest.get());
            av_frame_move_ref(o.latest.get(), o.pending.get());
        }
        if (avcodec_receive_frame(o.decoder.get(), o.pending.get()) >= 0)
            continue;
        if (o.ended)
            return;
        // Bounded: one packet at a time, until a picture comes out.
        int code;
        while ((code = av_read_frame(o.in.format.get(), o.packet.get())) >= 0) {
            ffmpeg::PacketUnref unref(o.packet.get());
            if (o.packet->stream_index != o.in.video->index)
                continue;
            avcodec_send_packet(o.decoder.get(), o.packet.get());
            break;
        }
        if (code < 0) {
            avcodec_send_packet(o.decoder.get(), nullptr);
            o.ended = true;
        }
    }
}

// The other camera's picture fitted into `tile`, keeping its shape (black bars around it).
void Reencoder::drawOther(Other &o, const QRect &tile, double toOutput)
{
    black420(m_encoded.get(), tile);
    const AVFrame *f = o.latest.get();
    if (!f->buf[0] || f->width <= 0 || f->height <= 0)
        return;
    const double scale =
        std::min(double(tile.width()) / f->width, double(tile.height()) / f->height);
    const QSize fit(std::max(2, int(f->width * scale) & ~1),
                    std::max(2, int(f->height * scale) & ~1));
    const QPoint at((tile.left() + (tile.width() - fit.width()) / 2) & ~1,
                    (tile.top() + (tile.height() - fit.height()) / 2) & ~1);
    if (!o.scaler || o.scalerFormat != f->format || o.scalerWidth != f->width ||
        o.scalerHeight != f->height) {
        o.scaler.reset(sws_getContext(f->width, f->height, AVPixelFormat(f->format), fit.width(),
                                      fit.height(), AV_PIX_FMT_YUV420P, SWS_BICUBIC, nullptr,
                                      nullptr, nullptr));
        o.scalerFormat = f->format;
        o.scalerWidth = f->width;
        o.scalerHeight = f->height;
    }
    if (!o.scaler)
        return;
    AVFrame *e = m_encoded.get();
    uint8_t *dst[3] = {at420(e, 0, at.x(), at.y()), at420(e, 1, at.x(), at.y()),
                       at420(e, 2, at.x(), at.y())};
    sws_scale(o.scaler.get(), f->data, f->linesize, 0, f->height, dst, e->linesize);
    // Its own regions, at the moment of its own picture, before anything is drawn over it.
    if (o.blur) {
        const double clip =
            (f->best_effort_timestamp - o.in.origin) * av_q2d(o.in.video->time_base);
        blurPlanes(dst, e->linesize, 3, fit.width(), fit.height(),
                   mapBoxes(boxesAt(*o.blur, clip - o.shift + toOutput),
                            QRectF(0, 0, f->width, f->height), QRectF(QPointF(0, 0), fit)),
                   m_job.blurStyle);
    }
}

bool Reencoder::open(QString *error)
{
    ClipInput first;
    if (!openClipInput(m_job.spans.first().path, m_job.cancel, first, error))
        return false;
    const AVCodecParameters *p = first.video->codecpar;
    const AVRational rate = first.video->avg_frame_rate.num > 0 ? first.video->avg_frame_rate
                                                                : first.video->r_frame_rate;
    if (rate.num > 0 && rate.den > 0)
        m_frameSeconds = av_q2d(av_inv_q(rate));
    const QRect whole(0, 0, p->width, p->height);
    m_crop = m_job.crop.isEmpty() ? whole : m_job.crop;
    if (!whole.contains(m_crop))
        return fail(error, QStringLiteral("the crop %1,%2,%3,%4 is not inside the %5 x %6 picture")
                               .arg(m_crop.x())
                               .arg(m_crop.y())
                               .arg(m_crop.width())
                               .arg(m_crop.height())
                               .arg(p->width)
                               .arg(p->height));
    m_size = m_job.size.isEmpty() ? m_crop.size() : m_job.size;
    // Side by side, each camera keeps the whole picture's height.
    if (m_job.size.isEmpty() && m_job.layout == CameraLayout::Side)
        m_size.setWidth(m_size.width() * 2);
    if (m_size.width() < 16 || m_size.height() < 16 || m_size.width() > 8192 ||
        m_size.height() > 8192)
        return fail(error, QStringLiteral("the output size %1 x %2 is out of range")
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
    for (int i = 0; i < m_job.spans.size() && !m_anySound; ++i) {
        ClipInput in;
        if (!openClipInput(m_job.spans.at(i).path, m_job.cancel, in, error))
            return false;
        m_anySound = in.audio != nullptr;
    }

    AVFormatContext *raw = nullptr;
    int code =
        avformat_alloc_output_context2(&raw, nullptr, m_job.format.toLatin1().constData(), nullptr);
    if (code < 0 || !raw)
        return fail(error, QStringLiteral("cannot make the %1 output").arg(m_job.format), code);
    m_out.reset(raw);
    raw->interrupt_callback.callback = cancelRaised;
    raw->interrupt_callback.opaque = const_cast<std::atomic<bool> *>(m_job.cancel);

    const char *encoderName = m_job.hevc ? "libx265" : "libx264";
    const AVCodec *x264 = avcodec_find_encoder_by_name(encoderName);
    if (!x264)
        return fail(error, QStringLiteral("the %1 encoder is not installed").arg(encoderName));
    m_encoder.reset(avcodec_alloc_context3(x264));
    m_encoded = ffmpeg::makeFrame();
    if (!m_encoder || !m_encoded)
        return fail(error, QStringLiteral("out of memory"));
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
    if (m_job.hevc)
        av_dict_set(&options, "x265-params", "log-level=error", 0);
    code = avcodec_open2(e, x264, &options);
    av_dict_free(&options);
    if (code < 0)
        return fail(error, QStringLiteral("the %1 encoder did not open").arg(encoderName), code);
    m_video = avformat_new_stream(raw, nullptr);
    if (!m_video || avcodec_parameters_from_context(m_video->codecpar, e) < 0)
        return fail(error, QStringLiteral("out of memory"));
    m_video->time_base = kOutBase;
    m_video->avg_frame_rate = e->framerate;
    if (m_job.hevc)
        m_video->codecpar->codec_tag = MKTAG('h', 'v', 'c', '1'); // what Apple's players want
    if (m_anySound) {
        if (!first.audio) {
            AVChannelLayout stereo;
            av_channel_layout_default(&stereo, 2);
            if (!m_sound.open(raw, 48000, stereo, error))
                return false;
        } else if (!m_sound.open(raw, first.audio->codecpar->sample_rate,
                                 first.audio->codecpar->ch_layout, error)) {
            return false;
        }
        m_result.soundMadeAnew = true;
    }
    if (m_job.nmea) {
        m_text = std::make_unique<NmeaTextTrack>();
        if (!m_text->open(raw, error))
            return false;
    }
    code = avio_open2(&raw->pb, QFile::encodeName(m_job.path).constData(), AVIO_FLAG_WRITE,
                      &raw->interrupt_callback, nullptr);
    if (code < 0)
        return fail(error, QStringLiteral("cannot write %1").arg(m_job.path), code);
    code = avformat_write_header(raw, nullptr);
    if (code < 0)
        return fail(error, QStringLiteral("cannot start the output"), code);
    m_image = QImage(m_size, QImage::Format_ARGB32_Premultiplied);
    m_image.fill(Qt::transparent);
    m_encoded->format = AV_PIX_FMT_YUV420P;
    m_encoded->width = m_size.width();
    m_encoded->height = m_size.height();
    if (av_frame_get_buffer(m_encoded.get(), 0) < 0)
        return fail(error, QStringLiteral("out of memory"));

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
        return fail(error, QStringLiteral("a picture could not be encoded"), code);
    ffmpeg::PacketPtr packet = ffmpeg::makePacket();
    if (!packet)
        return fail(error, QStringLiteral("out of memory"));
    while ((code = avcodec_receive_packet(m_encoder.get(), packet.get())) >= 0) {
        if (!m_times.empty()) {
            packet->pts = packet->dts = m_times.front();
            m_times.pop_front();
        }
        packet->duration = std::llround(m_frameSeconds * kOutBase.den);
        av_packet_rescale_ts(packet.get(), kOutBase, m_video->time_base);
        packet->stream_index = m_video->index;
        ++m_result.pictures;
        code = av_interleaved_write_frame(m_out.get(), packet.get());
        if (code < 0)
            return fail(error, QStringLiteral("could not write the pictures"), code);
    }
    return code == AVERROR(EAGAIN) || code == AVERROR_EOF ||
           fail(error, QStringLiteral("a picture could not be encoded"), code);
}

bool Reencoder::picture(const AVFrame *frame, const ClipInput &in, int index, double clipSeconds,
                        QString *error)
{
    const ClipSpan &span = m_job.spans.at(index);
    const double outSeconds = m_outOffset + (clipSeconds - span.from);
    // Cropped by moving the planes' starts; chroma planes by their subsampling.
    const AVPixFmtDescriptor *desc = av_pix_fmt_desc_get(AVPixelFormat(frame->format));
    if (!desc || (desc->flags & (AV_PIX_FMT_FLAG_HWACCEL | AV_PIX_FMT_FLAG_BITSTREAM)))
        return fail(error, QStringLiteral("the pictures' format cannot be converted"));
    QRect crop = m_crop;
    if (frame->width != in.video->codecpar->width ||
        !QRect(0, 0, frame->width, frame->height).contains(crop))
        crop = QRect(0, 0, frame->width, frame->height);
    const bool planar = desc->flags & AV_PIX_FMT_FLAG_PLANAR;
    if (!planar && crop.topLeft() != QPoint(0, 0))
        return fail(error, QStringLiteral("a crop is not available for this picture format"));
    const uint8_t *planes[4] = {};
    int strides[4] = {};
    const int cx = crop.x() & ~((1 << desc->log2_chroma_w) - 1);
    const int cy = crop.y() & ~((1 << desc->log2_chroma_h) - 1);
    for (int i = 0; i < 4 && frame->data[i]; ++i) {
        const bool chroma = planar && (i == 1 || i == 2);
        const int x = chroma ? cx >> desc->log2_chroma_w : cx;
        const int y = chroma ? cy >> desc->log2_chroma_h : cy;
        planes[i] = frame->data[i] + y * frame->linesize[i] +
                    x * (planar ? (desc->comp[0].depth > 8 ? 2 : 1) : 0);
        strides[i] = frame->linesize[i];
    }
    // The picture is put together in the encoder's 4:2:0 frame: the lead scaled into its
    // tile, the other cameras into theirs, then the overlays blended where they were drawn.
    if (av_frame_make_writable(m_encoded.get()) < 0)
        return fail(error, QStringLiteral("out of memory"));
    AVFrame *e = m_encoded.get();
    const QVector<QRect> places = tiles();
    const QRect lead = places.first();
    if (!m_toImage || m_toImageFormat != frame->format) {
        m_toImage.reset(sws_getContext(crop.width(), crop.height(), AVPixelFormat(frame->format),
                                       lead.width(), lead.height(), AV_PIX_FMT_YUV420P, SWS_BICUBIC,
                                       nullptr, nullptr, nullptr));
        m_toImageFormat = frame->format;
        if (!m_toImage)
            return fail(error, QStringLiteral("the pictures cannot be scaled"));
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
        } else if (m_job.layout == CameraLayout::Grid || m_job.layout == CameraLayout::Side) {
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
    ClipInput in;
    if (!openClipInput(span.path, m_job.cancel, in, error))
        return false;
    const AVRational vb = in.video->time_base;
    const AVCodec *codec = avcodec_find_decoder(in.video->codecpar->codec_id);
    if (!codec)
        return fail(error, QStringLiteral("no decoder for the pictures of %1").arg(span.path));
    ffmpeg::CodecContextPtr decoder(avcodec_alloc_context3(codec));
    if (!decoder)
        return fail(error, QStringLiteral("out of memory"));
    int code = avcodec_parameters_to_context(decoder.get(), in.video->codecpar);
    decoder->thread_count = 0;
    if (code >= 0)
        code = avcodec_open2(decoder.get(), codec, nullptr);
    if (code < 0)
        return fail(error, QStringLiteral("the pictures of %1 cannot be decoded").arg(span.path),
                    code);
    const int64_t fromTs = in.origin + std::llround(span.from / av_q2d(vb));
    const int64_t toTs = in.origin + std::llround(span.to / av_q2d(vb));
    if (span.from > 0 &&
        (code = av_seek_frame(in.format.get(), in.video->index, fromTs, AVSEEK_FLAG_BACKWARD)) < 0)
        return fail(error, QStringLiteral("cannot seek in %1").arg(span.path), code);
    if (m_anySound && !m_sound.beginClip(in.audio, m_outOffset, error))
        return false;
    if (!openOthers(index, error))
        return false;
    const double halfFrame = m_frameSeconds / 2;
    ffmpeg::PacketPtr packet = ffmpeg::makePacket();
    ffmpeg::FramePtr frame = ffmpeg::makeFrame();
    if (!packet || !frame)
        return fail(error, QStringLiteral("out of memory"));
    bool done = false;
    auto drain = [&]() -> bool {
        while (avcodec_receive_frame(decoder.get(), frame.get()) >= 0) {
            const int64_t pts = frame->best_effort_timestamp;
            const double clip = (pts - in.origin) * av_q2d(vb);
            const bool inside =
                pts != AV_NOPTS_VALUE && clip + halfFrame >= span.from && pts < toTs;
            const bool ok = !inside || picture(frame.get(), in, index, clip, error);
            if (pts != AV_NOPTS_VALUE && pts >= toTs)
                done = true;
            av_frame_unref(frame.get());
            if (!ok)
                return false;
        }
        return true;
    };
    while (!done && (code = av_read_frame(in.format.get(), packet.get())) >= 0) {
        ffmpeg::PacketUnref unref(packet.get());
        if (cancelled())
            return fail(error, QStringLiteral("cancelled"));
        if (packet->stream_index == in.video->index) {
            if (avcodec_send_packet(decoder.get(), packet.get()) < 0)
                continue; // a damaged picture is passed over
            if (!drain())
                return false;
        } else if (m_anySound && in.audio && packet->stream_index == in.audio->index &&
                   packet->pts != AV_NOPTS_VALUE) {
            const double at = (packet->pts - av_rescale_q(in.origin, vb, in.audio->time_base)) *
                              av_q2d(in.audio->time_base);
            if (at + 0.01 >= span.from && at < span.to && !m_sound.addPacket(packet.get(), error))
                return false;
        }
    }
    if (cancelled())
        return fail(error, QStringLiteral("cancelled"));
    if (code < 0 && code != AVERROR_EOF)
        return fail(error, QStringLiteral("cannot read %1").arg(span.path), code);
    avcodec_send_packet(decoder.get(), nullptr);
    if (!drain())
        return false;
    SpanTiming timing;
    timing.path = span.path;
    timing.clipFrom = span.from;
    timing.outStart = m_outOffset;
    timing.outEnd = std::max(m_outEnd, m_outOffset);
    m_result.timings.append(timing);
    if (m_text && !m_text->writeSpan(m_job.tracks.value(index), timing, span.to, error))
        return false;
    if (m_anySound && (!(in.audio ? true : m_sound.fillTo(timing.outEnd, error)) ||
                       !m_sound.endClip(timing.outEnd, error)))
        return false;
    m_outOffset = timing.outEnd;
    return true;
}

bool Reencoder::run(QString *error)
{
    if (m_job.spans.isEmpty())
        return fail(error, QStringLiteral("the range holds no pictures"));
    if (!open(error))
        return false;
    for (int i = 0; i < m_job.spans.size(); ++i)
        if (!span(i, error))
            return false;
    if (!encode(nullptr, error))
        return false;
    if (m_anySound && !m_sound.finish(error))
        return false;
    int code = av_write_trailer(m_out.get());
    if (code < 0)
        return fail(error, QStringLiteral("could not finish the output"), code);
    code = avio_closep(&m_out->pb);
    if (code < 0)
        return fail(error, QStringLiteral("could not write %1").arg(m_job.path), code);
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
