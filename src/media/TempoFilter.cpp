/*
 * Builds an FFmpeg graph of abuffer, one or more atempo filters and abuffersink, then pushes sound
 * through it. The constructor sets sink only once the whole graph is configured, so a null sink
 * marks every earlier failure and process() refuses to run. process() copies its input into the
 * shared frame, feeds it, and lets collect() reuse that frame to drain the output. The two sample
 * counters advance along the way.
 */
#include "media/TempoFilter.h"

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
#include <libavutil/opt.h>
}

#include <cmath>
#include <cstring>
#include <string>

std::vector<double> TempoFilter::steps(double tempo)
{
    std::vector<double> chain;
    // Written as a negation so that NaN is refused too; the empty chain then leaves the filter
    // invalid.
    if (!(tempo > 0) || !std::isfinite(tempo))
        return chain;
    // At most a handful of steps: 2^8 either way is far beyond any speed offered.
    while (tempo > 2.0 + 1e-9 && chain.size() < 8) {
        // Each pass takes out a factor of 2: 5 gives 2, 2 and a remainder of 1.25.
        chain.push_back(2.0);
        tempo /= 2.0;
    }
    while (tempo < 0.5 - 1e-9 && chain.size() < 8) {
        chain.push_back(0.5);
        tempo /= 0.5;
    }
    // The remainder is added even when it is 1, so a valid tempo never yields an empty chain.
    chain.push_back(tempo);
    return chain;
}

TempoFilter::TempoFilter(int sampleRate, AVSampleFormat format, int channels, double tempo)
    : rate(sampleRate), sampleFormat(format), channelCount(channels),
      frameBytes(av_get_bytes_per_sample(format) * channels), factor(tempo)
{
    const std::vector<double> chain = steps(tempo);
    // Planar formats are refused because process() and collect() copy all channels as one block
    // through data[0].
    if (sampleRate <= 0 || channels <= 0 || frameBytes <= 0 || av_sample_fmt_is_planar(format) ||
        chain.empty())
        return;
    graph.reset(avfilter_graph_alloc());
    frame = ffmpeg::makeFrame();
    if (!graph || !frame)
        return;
    AVChannelLayout layout{};
    av_channel_layout_default(&layout, channels);
    char layoutText[64] = {};
    av_channel_layout_describe(&layout, layoutText, sizeof layoutText);
    av_channel_layout_uninit(&layout);
    const std::string sourceArgs = "sample_rate=" + std::to_string(sampleRate) +
                                   ":sample_fmt=" + av_get_sample_fmt_name(format) +
                                   ":channel_layout=" + layoutText + ":time_base=1/" +
                                   std::to_string(sampleRate);
    AVFilterContext *src = nullptr, *out = nullptr;
    if (avfilter_graph_create_filter(&src, avfilter_get_by_name("abuffer"), "in",
                                     sourceArgs.c_str(), nullptr, graph.get()) < 0 ||
        avfilter_graph_create_filter(&out, avfilter_get_by_name("abuffersink"), "out", nullptr,
                                     nullptr, graph.get()) < 0)
        return;
    // The sink keeps the device's format: the filter may not convert it on the way.
    const AVSampleFormat formats[] = {format, AV_SAMPLE_FMT_NONE};
    if (av_opt_set_int_list(out, "sample_fmts", formats, AV_SAMPLE_FMT_NONE,
                            AV_OPT_SEARCH_CHILDREN) < 0)
        return;
    AVFilterContext *previous = src;
    for (size_t i = 0; i < chain.size(); ++i) {
        AVFilterContext *step = nullptr;
        const std::string name = "tempo" + std::to_string(i);
        const std::string args = "tempo=" + std::to_string(chain[i]);
        if (avfilter_graph_create_filter(&step, avfilter_get_by_name("atempo"), name.c_str(),
                                         args.c_str(), nullptr, graph.get()) < 0 ||
            avfilter_link(previous, 0, step, 0) < 0)
            return;
        previous = step;
    }
    if (avfilter_link(previous, 0, out, 0) < 0 || avfilter_graph_config(graph.get(), nullptr) < 0)
        return;
    source = src;
    sink = out;
}

bool TempoFilter::process(const uint8_t *data, int bytes, std::vector<uint8_t> &out)
{
    if (!sink || !data || bytes < frameBytes)
        return false;
    // Rounds down: with 4 byte sample frames, 10 bytes feed 2 and the last 2 bytes are ignored.
    const int samples = bytes / frameBytes;
    av_frame_unref(frame.get());
    frame->format = sampleFormat;
    frame->sample_rate = rate;
    frame->nb_samples = samples;
    av_channel_layout_default(&frame->ch_layout, channelCount);
    // The source's time base is 1/sampleRate, so the running sample count is the timestamp.
    frame->pts = fedSamples;
    // Sizes the buffer from the format, sample count and layout, which must therefore be set
    // first.
    if (av_frame_get_buffer(frame.get(), 0) < 0)
        return false;
    std::memcpy(frame->data[0], data, size_t(samples) * size_t(frameBytes));
    fedSamples += samples;
    // On success this takes over the frame's reference and resets the frame, leaving it free for
    // collect().
    if (av_buffersrc_add_frame(source, frame.get()) < 0)
        return false;
    return collect(out);
}

bool TempoFilter::collect(std::vector<uint8_t> &out)
{
    for (;;) {
        av_frame_unref(frame.get());
        const int r = av_buffersink_get_frame(sink, frame.get());
        // The filter wants more input, which is the normal end; nothing may have been appended
        // yet, as atempo holds samples back.
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF)
            return true;
        if (r < 0)
            return false;
        if (frame->nb_samples <= 0 || !frame->data[0])
            continue;
        const size_t size = size_t(frame->nb_samples) * size_t(frameBytes);
        out.insert(out.end(), frame->data[0], frame->data[0] + size);
        gotSamples += frame->nb_samples;
    }
}
