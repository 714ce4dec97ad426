#include "filters/wave/wave_run_report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "filters/wave/wave_list.h"

namespace zelkor {

namespace {

// A removed wave this close to where a wave of the same plane was last removed is the same
// one, moved on.
constexpr double kFollowCycles = 1.5;

std::string Number(double v, int places) {
  char text[48];
  std::snprintf(text, sizeof text, "%.*f", places, v);
  return text;
}

std::string Cycles(const WaveFrequency& f) { return Number(f.cyclesX, 2) + ":" + Number(f.cyclesY, 2); }

// "frame" for the whole plane, or the part of it the wave was removed in: its tiles on the
// region map and the samples the taper reached.
std::string RegionJson(const WaveRegion& region) {
  if (!region.removed) return "\"frame\"";
  return "{\"tiles\":" + std::to_string(region.count) +
         ",\"of\":" + std::to_string(region.tilesX * region.tilesY) + ",\"x0\":" + std::to_string(region.x0) +
         ",\"y0\":" + std::to_string(region.y0) + ",\"x1\":" + std::to_string(region.x1) +
         ",\"y1\":" + std::to_string(region.y1) + "}";
}

// The samples of the plane that could carry the wave: the active picture, the rows of it
// left out, the clip levels (samples at or beyond them are left out) and the share of the
// plane that carried.
std::string SupportJson(const WaveSupport& s) {
  return "{\"x0\":" + std::to_string(s.x0) + ",\"y0\":" + std::to_string(s.y0) + ",\"x1\":" + std::to_string(s.x1) +
         ",\"y1\":" + std::to_string(s.y1) + ",\"dead_rows\":" + std::to_string(s.deadRows) +
         ",\"low\":" + std::to_string(s.low) + ",\"high\":" + std::to_string(s.high) +
         ",\"share\":" + Number(s.share, 3) + "}";
}

}  // namespace

WaveRunReport::WaveRunReport(const VideoInfo& vi, bool logLines, bool keepSeries)
    : layout_(ComputeFrameLayout(vi)), logLines_(logLines), keepSeries_(keepSeries) {}

WaveFrequency WaveRunReport::FrameCycles(const WaveRecord& r) const {
  if (r.field < 0) return r.report.frequency;
  // The remover reports a field's wave in cycles of the field's rows.
  const int height = layout_.planes[r.plane].height;
  // Rounds up for the even rows and down for the odd: 5 rows give 3 and 2. A wave of 6 cycles on
  // the field of 3 becomes 6 * 5 / 6 = 5 on the frame, since those field rows span 6 frame rows.
  // With an even height the factor is 1.
  const int fieldHeight = (height - r.field + 1) / 2;
  return WaveFrequency{r.report.frequency.cyclesX, r.report.frequency.cyclesY * height / (2.0 * fieldHeight)};
}

void WaveRunReport::Frame(int64_t frame, const FrameRecords& records) {
  ++frames_;
  lines_.clear();
  for (const WaveRecord& r : records) {
    const WaveFrequency f = FrameCycles(r);
    if (r.hum) {
      LogHum(frame, r, f);
      WaveSeen* seen = nullptr;
      for (WaveSeen& h : hums_)
        if (h.plane == r.plane) seen = &h;
      if (!seen) {
        hums_.push_back(WaveSeen{r.plane, 0, frame, frame, f, f, 0.0, {}});
        seen = &hums_.back();
      }
      Count(*seen, frame, f, r.report.amplitude);
      continue;
    }
    if (logLines_) {
      lines_ += "{\"frame\":" + std::to_string(frame) + ",\"plane\":\"" + WavePlaneName(r.plane) + "\"";
      if (r.field >= 0) lines_ += ",\"field\":" + std::to_string(r.field);
      lines_ += ",\"cycles_x\":" + Number(f.cyclesX, 4) + ",\"cycles_y\":" + Number(f.cyclesY, 4) +
                ",\"amplitude\":" + Number(std::isfinite(r.report.amplitude) ? r.report.amplitude : 0.0, 3) +
                ",\"region\":" + RegionJson(r.report.region) + ",\"support\":" + SupportJson(r.report.support) +
                ",\"verdict\":\"" +
                (r.removed ? "removed" : "left") + "\"";
      if (!r.removed)
        lines_ += std::string(",\"reason\":\"") + (r.searchReason ? r.searchReason : WaveVerdictName(r.report.verdict)) +
                  "\"";
      lines_ += "}\n";
    }
    if (!r.removed) continue;
    WaveSeen* seen = nullptr;
    for (WaveSeen& w : waves_)
      if (w.plane == r.plane && std::fabs(w.last.cyclesX - f.cyclesX) < kFollowCycles &&
          std::fabs(w.last.cyclesY - f.cyclesY) < kFollowCycles)
        seen = &w;
    if (!seen) {
      waves_.push_back(WaveSeen{r.plane, 0, frame, frame, f, f, 0.0, {}});
      seen = &waves_.back();
    }
    Count(*seen, frame, f, r.report.amplitude);
  }
}

void WaveRunReport::Count(WaveSeen& seen, int64_t frame, const WaveFrequency& f, double amplitude) {
  seen.last = f;
  if (seen.frames > 0 && seen.lastFrame == frame) {
    // The other field of a frame already counted.
    if (keepSeries_ && !seen.series.empty())
      seen.series.back().amplitude = std::max(seen.series.back().amplitude, amplitude);
    return;
  }
  ++seen.frames;
  seen.lastFrame = frame;
  seen.amplitudeSum += amplitude;
  if (keepSeries_) seen.series.push_back(WaveSeen::Point{frame, f, amplitude});
}

void WaveRunReport::LogHum(int64_t frame, const WaveRecord& r, const WaveFrequency& f) {
  if (!logLines_) return;
  lines_ += "{\"frame\":" + std::to_string(frame) + ",\"plane\":\"" + WavePlaneName(r.plane) + "\"";
  if (r.field >= 0) lines_ += ",\"field\":" + std::to_string(r.field);
  lines_ += ",\"hum_cycles\":" + Number(f.cyclesY, 4) + ",\"rate\":" + Number(r.rate, 5) +
            ",\"amplitude\":" + Number(std::isfinite(r.report.amplitude) ? r.report.amplitude : 0.0, 3) +
            ",\"region\":\"rows\",\"verdict\":\"removed\"}\n";
}

std::vector<std::string> SummaryLines(const std::vector<WaveSeen>& waves, int64_t frames) {
  std::vector<std::string> lines;
  for (const WaveSeen& w : waves) {
    // Frame leaves each wave it adds with a count of at least 1, which the division for the mean
    // relies on.
    std::string line = std::string("wave ") + WavePlaneName(w.plane) + " " + Cycles(w.first) +
                       " found and removed in " + std::to_string(w.frames) + " of " + std::to_string(frames) +
                       " frames (" + std::to_string(w.firstFrame) + " to " + std::to_string(w.lastFrame) +
                       "), mean amplitude " + Number(w.amplitudeSum / static_cast<double>(w.frames), 2);
    // Compared as printed, so a drift too small to show in two decimals is not mentioned.
    if (Cycles(w.first) != Cycles(w.last)) line += ", at " + Cycles(w.last) + " in the last";
    lines.push_back(line);
  }
  return lines;
}

}  // namespace zelkor
