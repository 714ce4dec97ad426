/*
 * Renders the whole grey picture in memory before handing it to the PNG writer, so an exception
 * while drawing leaves the path untouched.
 */
#include "cli/analysis_picture.h"

#include "analysis/average_power_picture.h"
#include "cli/interrupt.h"
#include "io/png_writer.h"

namespace zelkor {

void WriteSpectrumPicture(const std::string& path, FramePower& power, const std::vector<double>& averagePower,
                          const std::vector<PeakSpec>& peaks) {
  const GreyPicture picture = SpectrumPicture(power, averagePower, peaks);
  // The rows are packed without padding, so the width is also the row pitch.
  WritePngGray(path, picture.samples.data(), picture.width, picture.height, picture.width,
               InterruptibleWait());
}

}  // namespace zelkor
