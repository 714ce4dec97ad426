// The wave filter's declaration for the hosts (the command's `subtract`, the GStreamer
// element): the formats it takes, the clip-wide wave search as its plan (or the given waves
// measured on the first frame), its instances and its end-of-run summary.
#pragma once

#include <cstdio>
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
  // Without waves: the first frame the host makes (its records are handed on in order from
  // there), where each frame's decisions go as JSON Lines (may be null), and whether each
  // wave's series is kept for a timeline.
  int64_t firstFrame = 0;
  FILE* log = nullptr;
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
  // Without given waves: what the search found and removed, frame by frame; null before
  // the clip is accepted.
  const class WaveRunReport* SearchReport() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
  FilterSpec spec_;
};

}  // namespace zelkor
