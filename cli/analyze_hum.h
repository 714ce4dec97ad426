// What `zelkor analyze` finds of hum bars in a stream it reads once: the analysed plane
// summarised frame by frame (consecutive frames, so that the rate is per frame), the hum
// estimated in windows of frames one after another.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "spectrum/frame_power.h"
#include "filters/hum/hum_profile.h"
#include "filters/hum/hum_search.h"

namespace zelkor {

// Medians over the windows that found a hum.
struct HumFound {
  double cycles = 0.0, rate = 0.0, amplitude = 0.0;
  int windowsFound = 0, windows = 0;
};

class AnalyzeHum {
 public:
  // An 8-bit plane of width x height samples.
  AnalyzeHum(int width, int height);
  // Consecutive frames in order.
  void Add(const PlaneSamples& samples);
  // The hum, or nothing when none was found.
  std::optional<HumFound> Found();

 private:
  void EstimateLast(int count);

  bool usable_ = false;
  int width_, height_;
  HumPlaneGeometry geometry_;
  std::vector<uint8_t> packed_;
  std::vector<HumPlaneSummary> ring_;  // the last kHumWindow frames
  int64_t frames_ = 0;
  int windows_ = 0;
  HumEstimator estimator_;
  std::vector<HumEstimate> found_;
};

}  // namespace zelkor
