/*
 * Draws the waves and hum bars of a finished or interrupted run as one grey PNG. Each becomes a
 * labelled series cut at the last written frame, waves first and then hums. The series are
 * rendered together into one picture, which is then written out.
 */
#include "cli/timeline_plot.h"

#include <cstdio>

#include "analysis/timeline_picture.h"
#include "filters/wave/wave_list.h"
#include "io/png_writer.h"

namespace zelkor {

namespace {

TimelineSeries SeriesOf(const WaveSeen& w, const char* name, int64_t end) {
  TimelineSeries s{name, {}};
  // The bound is exclusive. A wave seen only from `end` on still gives a series, with no points.
  for (const WaveSeen::Point& p : w.series)
    if (p.frame < end)
      s.points.push_back(TimelinePoint{p.frame, p.amplitude, p.frequency.cyclesX, p.frequency.cyclesY});
  return s;
}

}  // namespace

void WriteTimelinePng(const std::string& path, const std::vector<WaveSeen>& waves,
                      const std::vector<WaveSeen>& hums, int64_t firstFrame, int64_t frames,
                      OutputWait wait) {
  // First frame 100 with 50 frames written gives 150, so points up to 149 are kept.
  const int64_t end = firstFrame + frames;
  std::vector<TimelineSeries> series;
  for (const WaveSeen& w : waves) {
    char name[96];
    std::snprintf(name, sizeof name, "%s %.2f:%.2f (%lld frames)", WavePlaneName(w.plane), w.first.cyclesX,
                  w.first.cyclesY, static_cast<long long>(w.frames));
    series.push_back(SeriesOf(w, name, end));
  }
  // A hum bar has no cycles across: it is drawn at 0 there, and at its cycles down.
  for (const WaveSeen& h : hums) {
    char name[96];
    std::snprintf(name, sizeof name, "hum %s %.2f (%lld frames)", WavePlaneName(h.plane), h.first.cyclesY,
                  static_cast<long long>(h.frames));
    series.push_back(SeriesOf(h, name, end));
  }
  const GreyPicture picture = DrawTimeline(series, firstFrame, frames);
  WritePngGray(path, picture.samples.data(), picture.width, picture.height, picture.width, wait);
}

}  // namespace zelkor
