#include "filters/wave/wave_run_report.h"

#include <cerrno>
#include <cmath>
#include <cstring>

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

}  // namespace

WaveRunReport::WaveRunReport(const VideoInfo& vi, FILE* log, bool keepSeries)
    : layout_(ComputeFrameLayout(vi)), log_(log), keepSeries_(keepSeries) {}

WaveFrequency WaveRunReport::FrameCycles(const WaveRecord& r) const {
  if (r.field < 0) return r.report.frequency;
  // The remover reports a field's wave in cycles of the field's rows.
  const int height = layout_.planes[r.plane].height;
  const int fieldHeight = (height - r.field + 1) / 2;
  return WaveFrequency{r.report.frequency.cyclesX, r.report.frequency.cyclesY * height / (2.0 * fieldHeight)};
}

void WaveRunReport::Frame(int64_t frame, const FrameRecords& records) {
  ++frames_;
  for (const WaveRecord& r : records) {
    const WaveFrequency f = FrameCycles(r);
    if (r.hum) {
      LogHum(frame, r, f);
      continue;
    }
    if (log_ && logError_.empty()) {
      line_ = "{\"frame\":" + std::to_string(frame) + ",\"plane\":\"" + WavePlaneName(r.plane) + "\"";
      if (r.field >= 0) line_ += ",\"field\":" + std::to_string(r.field);
      line_ += ",\"cycles_x\":" + Number(f.cyclesX, 4) + ",\"cycles_y\":" + Number(f.cyclesY, 4) +
               ",\"amplitude\":" + Number(std::isfinite(r.report.amplitude) ? r.report.amplitude : 0.0, 3) +
               ",\"region\":" + RegionJson(r.report.region) + ",\"verdict\":\"" +
               (r.removed ? "removed" : "left") + "\"";
      if (!r.removed)
        line_ += std::string(",\"reason\":\"") + (r.searchReason ? r.searchReason : WaveVerdictName(r.report.verdict)) +
                 "\"";
      line_ += "}\n";
      if (std::fwrite(line_.data(), 1, line_.size(), log_) != line_.size())
        logError_ = std::string("--log: ") + std::strerror(errno);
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
    seen->last = f;
    if (seen->frames > 0 && seen->lastFrame == frame) {
      // The other field of a frame already counted.
      if (keepSeries_ && !seen->series.empty())
        seen->series.back().amplitude = std::max(seen->series.back().amplitude, r.report.amplitude);
      continue;
    }
    ++seen->frames;
    seen->lastFrame = frame;
    seen->amplitudeSum += r.report.amplitude;
    if (keepSeries_) seen->series.push_back(WaveSeen::Point{frame, f, r.report.amplitude});
  }
}

void WaveRunReport::LogHum(int64_t frame, const WaveRecord& r, const WaveFrequency& f) {
  if (!log_ || !logError_.empty()) return;
  line_ = "{\"frame\":" + std::to_string(frame) + ",\"plane\":\"" + WavePlaneName(r.plane) + "\"";
  if (r.field >= 0) line_ += ",\"field\":" + std::to_string(r.field);
  line_ += ",\"hum_cycles\":" + Number(f.cyclesY, 4) + ",\"rate\":" + Number(r.rate, 5) +
           ",\"amplitude\":" + Number(std::isfinite(r.report.amplitude) ? r.report.amplitude : 0.0, 3) +
           ",\"region\":\"rows\",\"verdict\":\"removed\"}\n";
  if (std::fwrite(line_.data(), 1, line_.size(), log_) != line_.size())
    logError_ = std::string("--log: ") + std::strerror(errno);
}

std::vector<std::string> SummaryLines(const std::vector<WaveSeen>& waves, int64_t frames) {
  std::vector<std::string> lines;
  for (const WaveSeen& w : waves) {
    std::string line = std::string("wave ") + WavePlaneName(w.plane) + " " + Cycles(w.first) +
                       " found and removed in " + std::to_string(w.frames) + " of " + std::to_string(frames) +
                       " frames (" + std::to_string(w.firstFrame) + " to " + std::to_string(w.lastFrame) +
                       "), mean amplitude " + Number(w.amplitudeSum / static_cast<double>(w.frames), 2);
    if (Cycles(w.first) != Cycles(w.last)) line += ", at " + Cycles(w.last) + " in the last";
    lines.push_back(line);
  }
  return lines;
}

}  // namespace zelkor
