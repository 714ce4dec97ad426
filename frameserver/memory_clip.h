// A clip held in memory, the source of the tests and of the filter fuzzer: GetFrame hands
// out the stored frame itself, so a filter that writes must copy it (MakeWritable) and the
// stored frame stays as it was. It holds pictures only, never audio.
#pragma once

#include <cstdint>
#include <vector>

#include "interface/plugin_interface.h"

namespace zelkor {

class MemoryClip : public IClip {
 public:
  // Throws std::invalid_argument when `frames` is empty, holds a null frame or does
  // not match vi.num_frames, or when vi describes audio.
  MemoryClip(const VideoInfo& vi, std::vector<PVideoFrame> frames);

  // n is clamped to the clip's frames.
  PVideoFrame GetFrame(int n, IScriptEnvironment* env) override;
  bool GetParity(int n) override;
  // The clip has no audio: there is nothing to write.
  void GetAudio(void* buf, int64_t start, int64_t count, IScriptEnvironment* env) override;
  void SetCacheHints(int cachehints, int frame_range) override;
  const VideoInfo& GetVideoInfo() override { return vi_; }

  // The arguments of the last SetCacheHints call, -1 before any.
  int LastCacheHints() const { return lastCacheHints_; }
  int LastCacheRange() const { return lastCacheRange_; }

 private:
  VideoInfo vi_;
  std::vector<PVideoFrame> frames_;
  int lastCacheHints_ = -1;
  int lastCacheRange_ = -1;
};

// The bytes of one frame with rows packed tight (row size x height per plane): for
// planar formats y, u and v, for YUY2 the interleaved rows in y and u, v empty, for mono
// y alone.
struct FrameBytes {
  std::vector<uint8_t> y, u, v;
};

// Throws std::invalid_argument when a plane's byte count is not its row size times its
// height, or for a format frames cannot have.
PVideoFrame FrameFromBytes(const VideoInfo& vi, const FrameBytes& bytes);
FrameBytes BytesFromFrame(const VideoFrame& frame, const VideoInfo& vi);

// A clip of the given frames; vi.num_frames is set from their count.
PClip MakeMemoryClip(VideoInfo vi, const std::vector<FrameBytes>& frames);

}  // namespace zelkor
