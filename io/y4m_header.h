// The Y4M stream header: parsed into the fields the frame server needs, with every tag kept
// as read so that the output header repeats the input's.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/pixel_format.h"
#include "interface/plugin_interface.h"
#include "io/signal_tags.h"

namespace zelkor {

// The longest header or FRAME line accepted, newline included.
constexpr size_t kMaxY4mLineBytes = 4096;
constexpr int kMaxY4mDimension = 16384;

// The samplings a stream may have: 4:2:0, 4:2:2, 4:4:4, 4:1:1 and mono, all planar on disk.
using Y4mChroma = Sampling;

struct Y4mHeader {
  int width = 0;
  int height = 0;
  // 25:1 when the stream names no rate; frameRateGiven tells the two cases apart.
  unsigned fpsNumerator = 25;
  unsigned fpsDenominator = 1;
  bool frameRateGiven = false;
  char interlacing = '?';        // p, t, b, m or ?; '?' also when there is no I tag
  unsigned aspectNumerator = 0;  // 0:0 is unknown, also when there is no A tag
  unsigned aspectDenominator = 0;
  Y4mChroma chroma = Y4mChroma::k420;
  // 8, 9, 10, 12, 14 or 16; above 8 every sample is a little-endian 16-bit word on disk.
  int bitsPerSample = 8;
  // The tag that named the format (C420p10, XYSCSS=420P10), empty when none did.
  std::string formatTag;
  // Every tag after the signature, verbatim and in order.
  std::vector<std::string> tags;
  // The range, colours, chroma siting and field order: from the I, C and XCOLORRANGE tags
  // of a Y4M stream, from the stream's own description in a container.
  SignalTags signal;

  // The format of the frames this stream is read into: its planes as they are stored.
  PixelFormat Format() const;
  // Bytes of one picture on disk (without its FRAME line).
  size_t FrameBytes() const;
  // The clip this stream becomes; num_frames is left 0 (unknown).
  VideoInfo ToVideoInfo() const;
  // The format for messages: "10-bit 4:2:2 (C422p10)", "8-bit 4:2:0 (no C tag)".
  std::string FormatName() const;
};

// Parses a header line given without its newline; throws IoError naming what is wrong.
Y4mHeader ParseY4mHeader(std::string_view line);

// The header line, newline included, built from the tags as read.
std::string FormatY4mHeader(const Y4mHeader& header);

// A header for a clip that did not come from a Y4M stream (W, H, F, Ip, A1:1, C: C420jpeg
// for YV12 and I420, C422 for YUY2, C444p10 and so on for the sampled planar types).
// Throws IoError for a clip that Y4M cannot carry.
Y4mHeader MakeY4mHeader(const VideoInfo& vi);

}  // namespace zelkor
