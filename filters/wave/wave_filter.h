// The wave filter's declaration for the hosts (the command's `subtract`, the GStreamer
// element): the formats it takes, the clip-wide wave search as its plan (or the given waves
// measured on the first frame), its instances and its end-of-run summary.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/filter_spec.h"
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
};

class WaveFilter {
 public:
  explicit WaveFilter(WaveFilterOptions options);
  ~WaveFilter();
  WaveFilter(const WaveFilter&) = delete;
  WaveFilter& operator=(const WaveFilter&) = delete;

  // Read it after `accept` has taken the clip.
  const FilterSpec& Spec() const { return spec_; }
  // The waves the run removes, once the plan has run.
  const std::vector<PlaneWave>& Waves() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
  FilterSpec spec_;
};

}  // namespace zelkor
