// The frames `zelkor analyze` looks at: one plane of every frame of the range, or of an
// evenly spaced sample when a file is long, delivered twice (once for the averaged
// spectrum, once for the per-frame measurement). A file is read again for the second
// pass; from a pipe the plane is kept in memory, thinned evenly when it would grow too big.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "spectrum/frame_power.h"
#include "cli/clean_options.h"
#include "interface/plugin_interface.h"

namespace zelkor {

class VideoReader;

// At most this many frames of a file whose length is known are analyzed.
constexpr int64_t kMaxAnalyzedFrames = 300;
// Planes kept from a pipe for the second pass.
constexpr size_t kKeptPlaneBytes = size_t{128} << 20;

class AnalyzedFrames {
 public:
  using Visit = std::function<void(const PlaneSamples&)>;

  // Opens the input and reads its header; throws IoError, or CommandError for a plane the
  // format does not have or one too small to analyze.
  AnalyzedFrames(const std::string& path, int plane, const FrameRange& range,
                 size_t keptPlaneBytes = kKeptPlaneBytes);
  ~AnalyzedFrames();
  AnalyzedFrames(const AnalyzedFrames&) = delete;
  AnalyzedFrames& operator=(const AnalyzedFrames&) = delete;

  const PlaneGeometry& Geometry() const { return geometry_; }
  // The frame count of the range when the input tells it, else -1.
  int64_t FramesInRange() const { return framesInRange_; }

  // Every analyzed frame in order; returns how many.
  int64_t FirstPass(const Visit& visit);
  // The frames again (from a pipe only those kept); returns how many.
  int64_t SecondPass(const Visit& visit);
  // 1 when the second pass sees every frame of the first; from a pipe whose planes did not
  // all fit in memory, n: the second pass sees frames 0, n, 2n, ... of the first.
  int64_t SecondPassStep() const { return rereadable_ ? 1 : keepEvery_; }
  // Whether the first pass sees consecutive frames (not a sample spread over a long file).
  bool Consecutive() const { return sample_.empty(); }

 private:
  bool NextFrame(VideoReader& reader, int64_t& number);
  PlaneSamples SamplesOf(const VideoFrame& frame) const;
  void Keep(const PlaneSamples& samples);

  std::string path_;
  int plane_;
  FrameRange range_;
  VideoInfo vi_{};
  PlaneGeometry geometry_{};
  std::unique_ptr<VideoReader> reader_;
  bool rereadable_ = false;
  int64_t framesInRange_ = -1;
  // Frame numbers of the sample of a long file; empty: every frame of the range.
  std::vector<int64_t> sample_;

  // The planes kept from a pipe: every keepEvery_-th analyzed frame.
  size_t keptPlaneBytes_;
  std::vector<std::vector<uint8_t>> kept_;
  int64_t keepEvery_ = 1;
  int64_t firstPassFrames_ = 0;
};

}  // namespace zelkor
