// `zelkor subtract [OPTIONS] INPUT OUTPUT`: removes waves by fitting and subtracting them
// (the frame server's ZelkorSubtract), the waves given with --wave or found in the clip.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli/clean_options.h"
#include "filters/hum/hum_model.h"
#include "filters/wave/wave_filter.h"

namespace zelkor {

struct SubtractOptions : FileRunRequest {
  std::vector<GivenWave> waves;  // empty: look for them
  int plane = -1;                // where to look: 0..2, -1 every plane
  FieldsMode fields = FieldsMode::Auto;
  HumSetting hum;        // found unless given or off
  std::string log;       // --log: JSON Lines of every frame's decisions; empty: none
  std::string timeline;  // --timeline: a PNG of the waves against the frame number
  std::string removed;   // --removed: the removed signal as Y4M
};

// Returns the exit status.
int RunSubtract(const SubtractOptions& options);

// argv[0] is "subtract".
int RunSubtractCommand(int argc, char** argv);

}  // namespace zelkor
