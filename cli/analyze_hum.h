// What `zelkor analyze` says about hum bars: the analysed plane summarised frame by frame,
// the hum estimated in windows of frames one after another, and the subtract line that
// gives it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "spectrum/frame_power.h"
#include "filters/hum/hum_profile.h"
#include "filters/hum/hum_search.h"

namespace zelkor {

class AnalyzeHum {
 public:
  // An 8-bit plane of width x height samples.
  AnalyzeHum(int width, int height);
  // The frames in order.
  void Add(const PlaneSamples& samples);
  // "hum bars: ..." and the subtract line, or empty when none was found.
  std::vector<std::string> Lines(const std::string& input, int plane);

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
