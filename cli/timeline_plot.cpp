/*
 * Converts the waves of the run's report into labelled series, has them drawn as one grey picture
 * and writes that as a PNG. An empty list of waves is still drawn and written.
 */
#include "cli/timeline_plot.h"

#include <cstdio>

#include "analysis/timeline_picture.h"
#include "filters/wave/wave_list.h"
#include "io/png_writer.h"

namespace zelkor {

void WriteTimelinePng(const std::string& path, const std::vector<WaveSeen>& waves, int64_t firstFrame,
                      int64_t frames) {
  std::vector<TimelineSeries> series;
  for (const WaveSeen& w : waves) {
    char name[96];
    // The label gives the frequency first seen; later drift appears only in the points. snprintf
    // cuts a label longer than 95 characters.
    std::snprintf(name, sizeof name, "%s %.2f:%.2f (%lld frames)", WavePlaneName(w.plane), w.first.cyclesX,
                  w.first.cyclesY, static_cast<long long>(w.frames));
    TimelineSeries s{name, {}};
    for (const WaveSeen::Point& p : w.series)
      s.points.push_back(TimelinePoint{p.frame, p.amplitude, p.frequency.cyclesX, p.frequency.cyclesY});
    series.push_back(std::move(s));
  }
  const GreyPicture picture = DrawTimeline(series, firstFrame, frames);
  WritePngGray(path, picture.samples.data(), picture.width, picture.height, picture.width);
}

}  // namespace zelkor
