// The Y4M stream header: parsed into the fields the frame server needs, with every tag kept
// as read so that the output header repeats the input's.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "interface/plugin_interface.h"

namespace zelkor {

// The longest header or FRAME line accepted, newline included.
constexpr size_t kMaxY4mLineBytes = 4096;
constexpr int kMaxY4mDimension = 16384;

// The two samplings we take: planar 4:2:0 (YV12 clip) and planar 4:2:2 on disk (YUY2 clip).
enum class Y4mChroma { k420, k422 };

struct Y4mHeader {
  int width = 0;
  int height = 0;
  // 25:1 when the stream names no rate; frameRateGiven tells the two cases apart.
  unsigned fpsNumerator = 25;
  unsigned fpsDenominator = 1;
  bool frameRateGiven = false;
  char interlacing = '?';  // p, t, b, m or ?; '?' also when there is no I tag
  unsigned aspectNumerator = 0;  // 0:0 is unknown, also when there is no A tag
  unsigned aspectDenominator = 0;
  Y4mChroma chroma = Y4mChroma::k420;
  // Every tag after the signature, verbatim and in order.
  std::vector<std::string> tags;

  // Bytes of one picture on disk (without its FRAME line).
  size_t FrameBytes() const;
  // The clip this stream becomes; num_frames is left 0 (unknown).
  VideoInfo ToVideoInfo() const;
};

// Parses a header line given without its newline; throws IoError naming what is wrong.
Y4mHeader ParseY4mHeader(std::string_view line);

// The header line, newline included, built from the tags as read.
std::string FormatY4mHeader(const Y4mHeader& header);

// A header for a clip that did not come from a Y4M stream (W, H, F, Ip, A1:1, C).
// Throws IoError for a clip that Y4M cannot carry.
Y4mHeader MakeY4mHeader(const VideoInfo& vi);

}  // namespace zelkor
