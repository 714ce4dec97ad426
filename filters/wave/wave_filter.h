// The wave filter's declaration for the hosts (the command's `subtract`, the GStreamer
// element): the formats it takes, the clip-wide wave search as its plan (or the given waves
// measured on the first frame), its instances and its end-of-run summary.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/filter_spec.h"
#include "filters/hum/hum_model.h"
#include "filters/wave/wave_list.h"

namespace zelkor {

enum class FieldsMode { Auto, On, Off };

struct GivenWave {
  std::string text;  // as the user wrote it, for messages
  PlaneWave wave;
};

struct WaveFilterOptions {
  std::vector<GivenWave> waves;  // empty: look for them
  int plane = -1;                // where to look: 0..2, -1 every plane
  FieldsMode fields = FieldsMode::Auto;
  // The first frame the host makes (the records below are handed on in order from there),
  // each made frame's decisions as JSON Lines (one per plane and wave tried, and per plane
  // the hum was taken out of, each ending in a newline; empty: not made), and whether each
  // wave's and hum's series is kept for a timeline.
  int64_t firstFrame = 0;
  std::function<void(int64_t frame, const std::string& lines)> log;
  bool keepSeries = false;
  // Hum bars, looked for beside the waves on every plane unless off.
  HumSetting hum;
  // Each made frame's removed signal (input - output + mid-grey), in frame order, with the
  // clip's format; empty: not made.
  std::function<void(int64_t frame, const PVideoFrame& removed, const VideoInfo& vi)> removed;
};

class WaveFilter {
 public:
  explicit WaveFilter(WaveFilterOptions options);
  ~WaveFilter();
  WaveFilter(const WaveFilter&) = delete;
  WaveFilter& operator=(const WaveFilter&) = delete;

  // Read it after `accept` has taken the clip.
  const FilterSpec& Spec() const { return spec_; }
  // The waves the run removes, once the plan has run (the given ones).
  const std::vector<PlaneWave>& Waves() const;
  // What the run found and removed, frame by frame: always when it searches, with given
  // waves when a log, the removed signal or a timeline is asked for; null before the clip
  // is accepted and otherwise.
  const class WaveRunReport* RunReport() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
  FilterSpec spec_;
};

}  // namespace zelkor
