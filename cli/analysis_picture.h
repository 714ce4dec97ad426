// The picture `zelkor analyze --png` writes: the averaged spectrum as the filter's display
// draws it, with the suggested search windows framed, so a finding can be checked by eye.
#pragma once

#include <string>
#include <vector>

#include "filters/spectral/settings.h"
#include "filters/spectral/workspace.h"

namespace zelkor {

// Draws with the workspace's arrays (its power is overwritten with the average); the
// picture is nx x ny grey samples: the log spectrum with zero frequency at the left edge
// of the middle row and the framed windows on the left, the pattern the peaks describe in
// the upper right quarter. Throws IoError when the file cannot be written.
void WriteSpectrumPicture(const std::string& path, SpectrumWorkspace& workspace,
                          const std::vector<double>& averagePower, const std::vector<PeakSpec>& peaks);

}  // namespace zelkor
