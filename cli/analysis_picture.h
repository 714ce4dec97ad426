// The picture `zelkor analyze --png` writes: the averaged spectrum as the filter's display
// draws it, with the suggested search windows framed, so a finding can be checked by eye.
#pragma once

#include <string>
#include <vector>

#include "spectrum/frame_power.h"

namespace zelkor {

// Draws with the workspace of `power` (see SpectrumPicture) and writes the grey picture as
// a PNG. Throws IoError when the file cannot be written.
void WriteSpectrumPicture(const std::string& path, FramePower& power, const std::vector<double>& averagePower,
                          const std::vector<PeakSpec>& peaks);

}  // namespace zelkor
