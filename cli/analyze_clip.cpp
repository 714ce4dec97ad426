#include "cli/analyze_clip.h"

#include <algorithm>
#include <stdexcept>

#include "spectrum/power_average.h"
#include "cli/analyze_frames.h"
#include "cli/analyze_hum.h"
#include "cli/command_error.h"
#include "filters/wave/wave_estimate.h"
#include "filters/wave/wave_remover.h"
#include "filters/wave/wave_samples.h"
#include "filters/wave/wave_measure.h"

namespace zelkor {

namespace {

// Candidates measured frame by frame: more than are suggested, since some may not hold up.
constexpr int kMeasuredCandidates = 2 * kPeakCount;

// One plane of the analyzed samples as 16-bit words, for the wave refinement.
std::vector<uint16_t> WordsOf(const PlaneSamples& s, const PlaneGeometry& g) {
  std::vector<uint16_t> words(static_cast<size_t>(g.nx) * g.ny);
  // Offset and step pick one component out of each row, so packed and planar sources both end up
  // as contiguous rows of nx words.
  WidenBytes(s.view.base + s.offset, s.view.pitch, WavePlane{words.data(), g.nx, g.ny, g.nx, 8}, s.step);
  return words;
}

// The suggested peaks' frequencies to a fraction of a cycle: each refined from its cell on
// the kept planes, the median over them.
std::vector<WaveFrequency> RefinePeaks(const std::vector<SuggestedPeak>& peaks,
                                       std::vector<std::vector<uint16_t>>& planes, const PlaneGeometry& g) {
  std::vector<WaveFrequency> result;
  WaveRemover remover;
  // The `refined` buffer below has kMaxWaves slots, so kPeakCount must not exceed kMaxWaves. The
  // result is either empty or has one wave for each of the first `count` peaks, in the same order.
  const int count = std::min<int>(static_cast<int>(peaks.size()), kPeakCount);
  if (planes.empty() || count == 0 || !remover.Build(g.nx, g.ny, kMaxWaves)) return result;
  std::vector<WaveFrequency> starts;
  for (int k = 0; k < count; ++k)
    starts.push_back(CyclesOfCell(peaks[k].candidate.cell.row, peaks[k].candidate.cell.col, g.ny));
  // One list per peak, gathering its estimate from each plane, so that the median can outvote a
  // plane where the refinement went astray.
  std::vector<std::vector<WaveFrequency>> estimates(count);
  WaveFrequency refined[kMaxWaves];
  for (std::vector<uint16_t>& words : planes) {
    RefinePlaneWaves(remover.Workspace(), WavePlane{words.data(), g.nx, g.ny, g.nx, 8}, starts.data(), count,
                     true, refined);
    for (int k = 0; k < count; ++k) estimates[k].push_back(refined[k]);
  }
  for (int k = 0; k < count; ++k)
    result.push_back(MedianFrequency(estimates[k].data(), static_cast<int>(estimates[k].size())));
  return result;
}

}  // namespace

ClipAnalysis AnalyzeClip(const std::string& input, int plane, const FrameRange& range, bool refineWaves) {
  ClipAnalysis a;
  AnalyzedFrames frames(input, plane, range);
  a.geometry = frames.Geometry();
  const PlaneGeometry& g = a.geometry;
  try {
    a.power = std::make_unique<FramePower>(g);
  } catch (const std::runtime_error& e) {
    throw CommandError(kExitRuntime, e.what());
  }

  SpectrumAccumulator accumulator(g);
  AnalyzeHum hum(g.nx, g.ny);
  // The hum rolls from frame to frame: its rate is read from consecutive frames only, not
  // from a sample spread over a long file (whose frames subtract's own check looks at).
  const bool consecutive = frames.Consecutive();
  a.averaged = frames.FirstPass([&](const PlaneSamples& s) {
    accumulator.AddPlane(*a.power, s);
    if (consecutive) hum.Add(s);
  });
  if (a.averaged == 0) throw CommandError(kExitRuntime, "no frames to analyze in " + input);
  if (consecutive) a.hum = hum.Found();
  a.average = accumulator.Average();
  a.secondPassStep = frames.SecondPassStep();

  const std::vector<PeakCandidate> candidates = FindPeakCandidates(a.average.data(), g, kMeasuredCandidates);
  if (candidates.empty()) return a;
  PeakMeasurement measurement(candidates, g);
  std::vector<std::vector<uint16_t>> kept;  // a few planes for the refinement
  const int expected = static_cast<int>((a.averaged + a.secondPassStep - 1) / a.secondPassStep);
  int visited = 0;
  a.measured = frames.SecondPass([&](const PlaneSamples& s) {
    measurement.AddFrame(a.power->Of(s));
    if (refineWaves && KeptInSample(visited++, expected)) kept.push_back(WordsOf(s, g));
  });
  a.peaks = measurement.Suggest();
  if (refineWaves && !a.peaks.empty()) a.waves = RefinePeaks(a.peaks, kept, g);
  return a;
}

}  // namespace zelkor
