// The io layer's own handles on libavformat, libavcodec and libavutil, for the container
// reader and writer only: no header outside io/'s container files includes this one.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/pixdesc.h>
}

#include <memory>
#include <optional>
#include <string>

#include "core/pixel_format.h"

namespace zelkor {

struct InputContextFree {
  void operator()(AVFormatContext* c) const { avformat_close_input(&c); }
};
struct CodecContextFree {
  void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameFree {
  void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketFree {
  void operator()(AVPacket* p) const { av_packet_free(&p); }
};
using InputContext = std::unique_ptr<AVFormatContext, InputContextFree>;
using CodecContext = std::unique_ptr<AVCodecContext, CodecContextFree>;
using FramePointer = std::unique_ptr<AVFrame, FrameFree>;
using PacketPointer = std::unique_ptr<AVPacket, PacketFree>;

// libav's reason for an error code, as one line.
std::string LibavError(int code);

// The libraries' own log is silenced once, before anything of theirs runs: every failure
// reaches the user as one line of ours, and their notes (an encoder's choice of coder) none.
void SilenceLibavLog();

// Opens a container and reads what its streams are; throws IoError naming the file.
InputContext OpenInputContainer(const std::string& path);

// Our format of a decoded picture's pixel format: planar YUV or grey of 8 to 16 bits in
// native byte order; empty for anything else (packed, RGB, semi-planar, alpha).
std::optional<PixelFormat> PixelFormatOf(AVPixelFormat format);
// The pixel format an encoder is given for frames of ours.
AVPixelFormat LibavPixelFormat(const PixelFormat& format);

}  // namespace zelkor
