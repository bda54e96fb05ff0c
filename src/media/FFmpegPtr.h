#pragma once
// Single owners for FFmpeg handles, so that every early return releases what was made.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavfilter/avfilter.h>
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
#include <libavutil/mem.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <memory>
#include <string>

namespace ffmpeg {

// For FFmpeg's free functions that take the address of the pointer and null it.
template <auto Free> struct AddressDeleter
{
    template <class T> void operator()(T *p) const { Free(&p); }
};

// For free functions that take the pointer itself.
template <auto Free> struct PointerDeleter
{
    template <class T> void operator()(T *p) const { Free(p); }
};

// avformat_close_input also frees a context that was allocated but never opened.
using FormatContextPtr = std::unique_ptr<AVFormatContext, AddressDeleter<&avformat_close_input>>;
using CodecContextPtr = std::unique_ptr<AVCodecContext, AddressDeleter<&avcodec_free_context>>;
using FramePtr = std::unique_ptr<AVFrame, AddressDeleter<&av_frame_free>>;
using PacketPtr = std::unique_ptr<AVPacket, AddressDeleter<&av_packet_free>>;
using SwsContextPtr = std::unique_ptr<SwsContext, PointerDeleter<&sws_freeContext>>;
using SwrContextPtr = std::unique_ptr<SwrContext, AddressDeleter<&swr_free>>;
using BufferPtr = std::unique_ptr<uint8_t, PointerDeleter<&av_free>>;
using FilterGraphPtr = std::unique_ptr<AVFilterGraph, AddressDeleter<&avfilter_graph_free>>;

inline FramePtr makeFrame()
{
    return FramePtr(av_frame_alloc());
}

inline PacketPtr makePacket()
{
    return PacketPtr(av_packet_alloc());
}

// Releases the packet's payload when the scope ends; the packet itself stays reusable.
class PacketUnref
{
public:
    explicit PacketUnref(AVPacket *packet) : packet(packet) {}
    ~PacketUnref() { av_packet_unref(packet); }
    PacketUnref(const PacketUnref &) = delete;
    PacketUnref &operator=(const PacketUnref &) = delete;

private:
    AVPacket *packet;
};

// FFmpeg's text for an error code.
inline std::string errorText(int code)
{
    char text[1024] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

} // namespace ffmpeg
