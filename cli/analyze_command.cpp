#include "cli/analyze_command.h"

#include <unistd.h>
#include <CLI/CLI.hpp>

#include <cmath>
#include <cstdio>
#include <memory>
#include <stdexcept>

#include "analysis/frame_power.h"
#include "analysis/peak_measurement.h"
#include "analysis/power_average.h"
#include "cli/analysis_picture.h"
#include "cli/analyze_frames.h"
#include "cli/command_error.h"
#include "cli/command_line.h"
#include "cli/file_identity.h"
#include "filters/wave/wave_search.h"
#include "filters/wave/wave_estimate.h"
#include "filters/wave/wave_remover.h"
#include "io/io_error.h"

namespace zelkor {

namespace {

constexpr const char* kPlaneNames[3] = {"Y", "U", "V"};
// Candidates measured frame by frame: more than are suggested, since some may not hold up.
constexpr int kMeasuredCandidates = 2 * kPeakCount;

constexpr const char* kFooter = R"(
It averages the power spectrum of the plane over the frames (an evenly spaced sample of at
most 300 on a long file, every frame of a pipe), finds the strongest isolated peaks away
from the low frequencies, measures on each of those frames the sharpness the filter will see
in each peak's search window (of a pipe, only the share of its frames whose planes fit in
128 MiB: every 2nd, 4th, ... frame, as the first line says), and prints the arguments for
zelkor (the last line), and above them a zelkor subtract line with each peak's frequency
refined to a fraction of a cycle. Check the finding with --png, then clean:

  zelkor analyze tape.y4m --png spectrum.png
  zelkor tape.y4m clean.y4m <the printed arguments>

Exit status: 0 success (also when nothing is found), 1 run-time failure, 2 usage error,
128 + the signal when interrupted (130 SIGINT, 143 SIGTERM, 129 SIGHUP).
)";

// Fixed decimals without the trailing zeros, and never "-0".
std::string Decimal(double value, int places) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", places, value);
  std::string s = text;
  if (s.find('.') != std::string::npos) {
    s.erase(s.find_last_not_of('0') + 1);
    if (s.back() == '.') s.pop_back();
  }
  return s == "-0" ? "0" : s;
}

std::string Sharpness(float value) { return Decimal(value, 1); }

void PrintTable(const std::vector<SuggestedPeak>& peaks, const PlaneGeometry& g) {
  std::printf("%-4s %-10s %-16s %9s %9s %7s %7s %9s %7s %21s %9s %9s\n", "peak", "cycles", "found at x,y",
              "fx", "fy", "dx", "dy", "above bg", "beside", "sharpness min..max", "median", "frames");
  for (size_t i = 0; i < peaks.size(); ++i) {
    const SuggestedPeak& p = peaks[i];
    const PercentPosition at = ReportedPosition(p.candidate.cell, g);
    const std::string cycles =
        std::to_string(CyclesX(p.candidate.cell)) + "," + std::to_string(CyclesY(p.candidate.cell, g.ny));
    const std::string position = Decimal(at.x, 4) + "," + Decimal(at.y, 4);
    const double above = p.candidate.background > 0.0 ? p.candidate.power / p.candidate.background : INFINITY;
    const std::string range = Sharpness(p.withPeak.min) + ".." + Sharpness(p.withPeak.max);
    const std::string frames = std::to_string(p.framesWithPeak) + "/" + std::to_string(p.frames);
    std::printf("%-4zu %-10s %-16s %9s %9s %7s %7s %9.3g %7s %21s %9s %9s\n", i + 1, cycles.c_str(),
                position.c_str(), Decimal(p.spec.fx, 4).c_str(), Decimal(p.spec.fy, 4).c_str(),
                Decimal(p.spec.dx, 4).c_str(), Decimal(p.spec.dy, 4).c_str(), above,
                Sharpness(p.background).c_str(), range.c_str(), Sharpness(p.withPeak.median).c_str(),
                frames.c_str());
  }
}

// One plane of the analyzed samples as 16-bit words, for the wave refinement.
std::vector<uint16_t> WordsOf(const PlaneSamples& s, const PlaneGeometry& g) {
  std::vector<uint16_t> words(static_cast<size_t>(g.nx) * g.ny);
  for (int r = 0; r < g.ny; ++r) {
    const uint8_t* src = s.view.base + static_cast<ptrdiff_t>(r) * s.view.pitch + s.offset;
    for (int j = 0; j < g.nx; ++j)
      words[static_cast<size_t>(r) * g.nx + j] = src[static_cast<ptrdiff_t>(j) * s.step];
  }
  return words;
}

// The suggested peaks' frequencies to a fraction of a cycle: each refined from its cell on
// the kept planes, the median over them.
std::vector<WaveFrequency> RefinePeaks(const std::vector<SuggestedPeak>& peaks,
                                       std::vector<std::vector<uint16_t>>& planes, const PlaneGeometry& g) {
  std::vector<WaveFrequency> result;
  WaveRemover remover;
  const int count = std::min<int>(static_cast<int>(peaks.size()), kPeakCount);
  if (planes.empty() || count == 0 || !remover.Build(g.nx, g.ny, kMaxWaves)) return result;
  std::vector<WaveFrequency> starts;
  for (int k = 0; k < count; ++k)
    starts.push_back(CyclesOfCell(peaks[k].candidate.cell.row, peaks[k].candidate.cell.col, g.ny));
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

std::string SubtractLine(const std::string& input, const std::vector<WaveFrequency>& waves, int plane) {
  std::string line = "zelkor subtract " + input + " OUTPUT";
  for (const WaveFrequency& f : waves) {
    line += " --wave " + Decimal(f.cyclesX, 2) + ":" + Decimal(f.cyclesY, 2);
    if (plane != 0) line += plane == 1 ? ":u" : ":v";
  }
  return line;
}

int Run(const AnalyzeOptions& options) {
  // The picture must not overwrite the input, which is read twice, nor land in the report.
  if (!options.png.empty())
    RefuseSharedFiles({{"INPUT ", options.input, STDIN_FILENO}, {"the report on ", "-", STDOUT_FILENO}},
                      {{"--png ", options.png}});
  AnalyzedFrames frames(options.input, options.plane, options.frames);
  const PlaneGeometry& g = frames.Geometry();

  std::unique_ptr<FramePower> power;
  try {
    power = std::make_unique<FramePower>(g);
  } catch (const std::runtime_error& e) {
    throw CommandError(kExitRuntime, e.what());
  }

  SpectrumAccumulator accumulator(g);
  const int64_t averaged = frames.FirstPass([&](const PlaneSamples& s) { accumulator.AddPlane(*power, s); });
  if (averaged == 0) throw CommandError(kExitRuntime, "no frames to analyze in " + options.input);
  const std::vector<double> average = accumulator.Average();

  const std::vector<PeakCandidate> candidates = FindPeakCandidates(average.data(), g, kMeasuredCandidates);
  std::vector<SuggestedPeak> peaks;
  std::vector<std::vector<uint16_t>> kept;  // a few planes for the subtract line's refinement
  int64_t measured = 0;
  if (!candidates.empty()) {
    PeakMeasurement measurement(candidates, g);
    const int64_t step = frames.SecondPassStep();
    const int expected = static_cast<int>((averaged + step - 1) / step);
    int visited = 0;
    measured = frames.SecondPass([&](const PlaneSamples& s) {
      measurement.AddFrame(power->Of(s));
      if (KeptInSample(visited++, expected)) kept.push_back(WordsOf(s, g));
    });
    peaks = measurement.Suggest();
  }

  std::printf("%s, plane %d (%s), %dx%d: %s.\n", options.input.c_str(), options.plane,
              kPlaneNames[options.plane], g.nx, g.ny,
              FramesSummary(averaged, candidates.empty() ? std::nullopt : std::optional<int64_t>(measured),
                            frames.SecondPassStep())
                  .c_str());
  if (peaks.empty()) {
    std::printf("no periodic interference found\n");
  } else {
    PrintTable(peaks, g);
    const std::vector<WaveFrequency> waves = RefinePeaks(peaks, kept, g);
    if (!waves.empty())
      std::printf("Or fitted and subtracted, at the fractional cycles measured:\n%s\n",
                  SubtractLine(options.input, waves, options.plane).c_str());
    std::printf("Arguments for zelkor:\n%s\n", FormatFilterArguments(peaks, options.plane).c_str());
  }
  std::fflush(stdout);

  if (!options.png.empty()) {
    std::vector<PeakSpec> specs;
    for (const SuggestedPeak& p : peaks) specs.push_back(p.spec);
    WriteSpectrumPicture(options.png, power->Workspace(), average, specs);
  }
  return 0;
}

}  // namespace

std::string FramesSummary(int64_t averaged, std::optional<int64_t> measured, int64_t step) {
  std::string text = std::to_string(averaged) + " frames averaged";
  if (!measured) return text;
  text += ", " + std::to_string(*measured) + " measured";
  if (step > 1)
    text += " (1 frame in " + std::to_string(step) + ": a pipe is read once, and " +
            std::to_string(kKeptPlaneBytes >> 20) + " MiB holds only that many of its planes)";
  return text;
}

std::string FormatFilterArguments(const std::vector<SuggestedPeak>& peaks, int plane) {
  std::string line;
  for (size_t i = 0; i < peaks.size() && i < static_cast<size_t>(kPeakCount); ++i) {
    const PeakSpec& s = peaks[i].spec;
    const std::string digit = i == 0 ? "" : std::to_string(i + 1);
    line += (line.empty() ? "" : " ") + std::string("fx") + digit + "=" + Decimal(s.fx, 4) + " fy" + digit +
            "=" + Decimal(s.fy, 4) + " dx" + digit + "=" + Decimal(s.dx, 4) + " dy" + digit + "=" +
            Decimal(s.dy, 4) + " sharp" + digit + "=" + Sharpness(s.sharp);
  }
  if (!line.empty() && plane != 0) line += " plane=" + std::to_string(plane);
  return line;
}

int RunAnalyze(const AnalyzeOptions& options) {
  return ReportFailures([&] { return Run(options); });
}

int RunAnalyzeCommand(int argc, char** argv) {
  AnalyzeOptions options;
  std::string frames;
  CLI::App app{"zelkor analyze: finds periodic interference and prints the arguments that remove it.",
               "zelkor analyze"};
  app.footer(kFooter);
  app.add_option("INPUT", options.input, "Y4M file to read, - for standard input")->required();
  app.add_option("--plane", options.plane, "the plane to analyze: 0 Y (default), 1 U, 2 V")
      ->check(CLI::Range(0, 2));
  app.add_option("--frames", frames, "analyze only frames FIRST:LAST (inclusive, from 0)");
  app.add_option("--png", options.png, "also write the averaged spectrum with the found peaks framed");
  const std::optional<int> refused = ParseCommandLine(app, "zelkor analyze", [&] {
    app.parse(argc, argv);
    if (!frames.empty()) options.frames = ParseFrameRange(frames);
  });
  if (refused) return *refused;
  return RunAnalyze(options);
}

}  // namespace zelkor
