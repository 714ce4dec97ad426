#include "cli/analyze_command.h"

#include <unistd.h>
#include <CLI/CLI.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <stdexcept>

#include "analysis/suggested_arguments.h"
#include "cli/analysis_picture.h"
#include "cli/analyze_check.h"
#include "cli/analyze_clip.h"
#include "cli/analyze_frames.h"
#include "cli/command_error.h"
#include "cli/command_line.h"
#include "cli/file_identity.h"
#include "filters/hum/hum_model.h"
#include "filters/wave/wave_list.h"
#include "filters/wave/search/wave_tracks.h"
#include "io/io_error.h"

namespace zelkor {

namespace {

constexpr const char* kPlaneNames[3] = {"Y", "U", "V"};

constexpr const char* kFooter = R"(
A file is first searched as zelkor subtract searches it, on every plane, over its first
300 frames, and what subtract would remove is listed: the waves, and the hum bars with their
rate from consecutive frames; only those peaks are suggested. It averages the power
spectrum of the plane over the frames (an evenly spaced sample of at most 300 on a long
file, every frame of a pipe), finds the strongest isolated peaks away from the low
frequencies, measures on each of those frames the sharpness the filter will see in each
peak's search window (of a pipe, only the share of its frames whose planes fit in 128 MiB:
every 2nd, 4th, ... frame, as the first line says), and prints one zelkor subtract line
that removes all it found (the waves of the plane refined to a fraction of a cycle, every
other wave subtract removes, and the hum) and, as the last line, the arguments for zelkor. Check the finding with --png, then clean:

  zelkor analyze tape.y4m --png spectrum.png
  zelkor tape.y4m clean.y4m <the printed arguments>
  zelkor subtract tape.y4m clean.y4m $(zelkor analyze tape.y4m --subtract-options)

Exit status: 0 success (also when nothing is found), 1 run-time failure, 2 usage error,
128 + the signal when interrupted (130 SIGINT, 143 SIGTERM, 129 SIGHUP).
)";

std::string Sharpness(float value) { return FixedDecimal(value, 1); }

void PrintTable(FILE* out, const std::vector<SuggestedPeak>& peaks, const PlaneGeometry& g) {
  std::fprintf(out, "%-4s %-10s %-16s %9s %9s %7s %7s %9s %7s %21s %9s %9s\n", "peak", "cycles",
               "found at x,y", "fx", "fy", "dx", "dy", "above bg", "beside", "sharpness min..max", "median",
               "frames");
  for (size_t i = 0; i < peaks.size(); ++i) {
    const SuggestedPeak& p = peaks[i];
    const PercentPosition at = ReportedPosition(p.candidate.cell, g);
    const std::string cycles =
        std::to_string(CyclesX(p.candidate.cell)) + "," + std::to_string(CyclesY(p.candidate.cell, g.ny));
    const std::string position = FixedDecimal(at.x, 4) + "," + FixedDecimal(at.y, 4);
    const double above = p.candidate.background > 0.0 ? p.candidate.power / p.candidate.background : INFINITY;
    const std::string range = Sharpness(p.withPeak.min) + ".." + Sharpness(p.withPeak.max);
    const std::string frames = std::to_string(p.framesWithPeak) + "/" + std::to_string(p.frames);
    std::fprintf(out, "%-4zu %-10s %-16s %9s %9s %7s %7s %9.3g %7s %21s %9s %9s\n", i + 1, cycles.c_str(),
                 position.c_str(), FixedDecimal(p.spec.fx, 4).c_str(), FixedDecimal(p.spec.fy, 4).c_str(),
                 FixedDecimal(p.spec.dx, 4).c_str(), FixedDecimal(p.spec.dy, 4).c_str(), above,
                 Sharpness(p.background).c_str(), range.c_str(), Sharpness(p.withPeak.median).c_str(),
                 frames.c_str());
  }
}

// Whether a frequency lies along what subtract followed of a wave, from where it first
// removed it to where last, give or take a cycle and a half.
bool AlongWave(const WaveFrequency& f, const WaveSeen& w) {
  auto within = [](double v, double a, double b) {
    return v > std::min(a, b) - 1.5 && v < std::max(a, b) + 1.5;
  };
  return within(f.cyclesX, w.first.cyclesX, w.last.cyclesX) &&
         within(f.cyclesY, w.first.cyclesY, w.last.cyclesY);
}

// Only the peaks whose refined wave subtract's own search removed on the plane are
// suggested, to subtract and to the spectral filter alike: anywhere along what it followed,
// from where it was first removed to where last.
void KeepWhatSubtractRemoves(std::vector<SuggestedPeak>& peaks, std::vector<WaveFrequency>& waves,
                             const SubtractFindings& subtract, int plane) {
  std::vector<SuggestedPeak> keptPeaks;
  std::vector<WaveFrequency> keptWaves;
  for (size_t k = 0; k < waves.size(); ++k) {
    const bool removed = std::any_of(subtract.waves.begin(), subtract.waves.end(), [&](const WaveSeen& w) {
      return w.plane == plane && AlongWave(waves[k], w);
    });
    if (removed) {
      keptPeaks.push_back(peaks[k]);
      keptWaves.push_back(waves[k]);
    }
  }
  peaks = std::move(keptPeaks);
  waves = std::move(keptWaves);
}

// From a pipe, read once: at least no wave subtract cannot fit is suggested.
void KeepWhatSubtractFits(std::vector<SuggestedPeak>& peaks, std::vector<WaveFrequency>& waves,
                          const PlaneGeometry& g) {
  std::vector<SuggestedPeak> keptPeaks;
  std::vector<WaveFrequency> keptWaves;
  // A peak past the end of `waves` has nothing to test and is kept, so an empty wave list leaves
  // the peaks as they were. The wave is copied only where it exists, which keeps equal indices in
  // both lists on the same peak.
  for (size_t k = 0; k < peaks.size(); ++k)
    if (k >= waves.size() || WaveFittable(waves[k], g.nx, g.ny, false)) {
      keptPeaks.push_back(peaks[k]);
      if (k < waves.size()) keptWaves.push_back(waves[k]);
    }
  peaks = std::move(keptPeaks);
  waves = std::move(keptWaves);
}

// What subtract removes on every plane, whichever plane the table is of.
void PrintSubtractFindings(FILE* out, const SubtractFindings& subtract, const std::string& input) {
  if (!subtract.ran) return;
  if (subtract.waves.empty()) {
    std::fprintf(out,
                 subtract.hum.empty() ? "zelkor subtract finds no interference on any plane of %lld frames\n"
                                      : "zelkor subtract finds no wave on any plane of %lld frames\n",
                 static_cast<long long>(subtract.frames));
    return;
  }
  std::fprintf(out, "zelkor subtract %s OUTPUT finds and removes, on every plane:\n", input.c_str());
  for (const std::string& line : SummaryLines(subtract.waves, subtract.frames))
    std::fprintf(out, "  %s\n", line.c_str());
}

// The hum that the subtract line gives: of a file, what subtract's own run takes out (of
// the analyzed plane when it has one, else of the first plane that has); of a stream, what
// the analysis of the plane's consecutive frames found.
struct HumSuggestion {
  double cycles = 0.0, rate = 0.0;
};

std::optional<HumSuggestion> PrintHum(FILE* out, const SubtractFindings& subtract, const ClipAnalysis& a,
                                      int plane) {
  if (subtract.ran) {
    std::optional<HumSuggestion> chosen;
    for (const HumSeen& h : subtract.hum) {
      std::fprintf(out,
                   "Hum bars: %.2f cycles over the height, rolling %.3f a frame, amplitude %.1f, plane %s "
                   "(removed in %lld of %lld frames)\n",
                   h.cycles, h.rate, h.amplitude, WavePlaneName(h.plane), static_cast<long long>(h.removed),
                   static_cast<long long>(h.frames));
      if (!chosen || h.plane == plane) chosen = HumSuggestion{h.cycles, h.rate};
    }
    return chosen;
  }
  if (!a.hum) return std::nullopt;
  std::fprintf(
      out,
      "Hum bars: %.2f cycles over the height, rolling %.3f a frame, amplitude %.1f, plane %s (in %d of "
      "%d windows of up to %d frames)\n",
      a.hum->cycles, a.hum->rate, a.hum->amplitude, WavePlaneName(plane), a.hum->windowsFound, a.hum->windows,
      kHumWindow);
  return HumSuggestion{a.hum->cycles, a.hum->rate};
}

std::string WaveOption(const WaveFrequency& f, int plane) {
  static const char* const kSuffix[3] = {"", ":u", ":v"};
  return " --wave " + FixedDecimal(f.cyclesX, 2) + ":" + FixedDecimal(f.cyclesY, 2) + kSuffix[plane];
}

// The options of the one zelkor subtract line that removes all that was found: the waves
// of the analyzed plane at their fractional cycles, every other wave subtract removes (on
// any plane, midway between where it first and last removed it), and the hum; empty when
// nothing was.
std::string SubtractOptions(const std::vector<WaveFrequency>& waves, int plane,
                            const SubtractFindings& subtract, const std::optional<HumSuggestion>& hum) {
  std::string options;
  for (const WaveFrequency& f : waves) options += WaveOption(f, plane);
  for (const WaveSeen& w : subtract.waves) {
    const bool given =
        w.plane == plane &&
        std::any_of(waves.begin(), waves.end(), [&](const WaveFrequency& f) { return AlongWave(f, w); });
    if (!given)
      options += WaveOption({(w.first.cyclesX + w.last.cyclesX) / 2, (w.first.cyclesY + w.last.cyclesY) / 2},
                            w.plane);
  }
  // The hum remover looks on every plane, whichever it was found on.
  if (hum) options += " --hum " + FixedDecimal(hum->cycles, 2) + ":" + FixedDecimal(hum->rate, 3);
  return options.empty() ? options : options.substr(1);
}

int Run(const AnalyzeOptions& options) {
  // The picture must not overwrite the input, which is read twice, nor land in the report.
  if (!options.png.empty())
    RefuseSharedFiles({{"INPUT ", options.input, STDIN_FILENO}, {"the report on ", "-", STDOUT_FILENO}},
                      {{"--png ", options.png}});
  ClipAnalysis a = AnalyzeClip(options.input, options.plane, options.frames, true);
  const PlaneGeometry& g = a.geometry;
  // A file is searched as subtract searches it; a stream, read once, is not.
  const SubtractFindings subtract = RunSubtractsSearch(options.input, options.frames, kMaxAnalyzedFrames);
  if (subtract.ran)
    KeepWhatSubtractRemoves(a.peaks, a.waves, subtract, options.plane);
  else
    KeepWhatSubtractFits(a.peaks, a.waves, g);

  // When only the options are asked for, the report goes nowhere.
  std::unique_ptr<FILE, int (*)(FILE*)> quiet(nullptr, &std::fclose);
  FILE* out = stdout;
  if (options.subtractOptions) {
    quiet.reset(std::fopen("/dev/null", "w"));
    if (!quiet) throw CommandError(kExitRuntime, "cannot open /dev/null");
    out = quiet.get();
  }
  std::fprintf(out, "%s, plane %d (%s), %dx%d: %s.\n", options.input.c_str(), options.plane,
               kPlaneNames[options.plane], g.nx, g.ny,
               FramesSummary(a.averaged, a.measured, a.secondPassStep).c_str());
  const std::optional<HumSuggestion> hum = PrintHum(out, subtract, a, options.plane);
  PrintSubtractFindings(out, subtract, options.input);
  if (!a.peaks.empty()) PrintTable(out, a.peaks, g);
  const std::string subtractOptions = SubtractOptions(a.waves, options.plane, subtract, hum);
  if (!subtractOptions.empty())
    std::fprintf(out, "Removed by zelkor subtract:\nzelkor subtract %s OUTPUT %s\n", options.input.c_str(),
                 subtractOptions.c_str());
  if (a.peaks.empty())
    std::fprintf(out, hum ? "no other periodic interference found\n" : "no periodic interference found\n");
  else
    std::fprintf(out, "Arguments for zelkor:\n%s\n",
                 JoinArguments(SuggestedArguments(a.peaks, options.plane)).c_str());
  if (options.subtractOptions && !subtractOptions.empty()) std::printf("%s\n", subtractOptions.c_str());
  std::fflush(stdout);

  if (!options.png.empty()) {
    std::vector<PeakSpec> specs;
    for (const SuggestedPeak& p : a.peaks) specs.push_back(p.spec);
    WriteSpectrumPicture(options.png, *a.power, a.average, specs);
  }
  return 0;
}

}  // namespace

// 300 frames averaged and 75 measured at a step of 4 read "300 frames averaged, 75 measured (1
// frame in 4: ...)". At a step of 1 the bracket is left out, and an unset `measured` ends the text
// after the first part. The shift by 20 turns the byte budget into MiB.
std::string FramesSummary(int64_t averaged, std::optional<int64_t> measured, int64_t step) {
  std::string text = std::to_string(averaged) + " frames averaged";
  if (!measured) return text;
  text += ", " + std::to_string(*measured) + " measured";
  if (step > 1)
    text += " (1 frame in " + std::to_string(step) + ": a pipe is read once, and " +
            std::to_string(kKeptPlaneBytes >> 20) + " MiB holds only that many of its planes)";
  return text;
}

// Run lets its exceptions through; ReportFailures wraps the call and supplies the status returned.
int RunAnalyze(const AnalyzeOptions& options) {
  return ReportFailures([&] { return Run(options); });
}

int RunAnalyzeCommand(int argc, char** argv) {
  AnalyzeOptions options;
  std::string frames;
  CLI::App app{"zelkor analyze: finds periodic interference and prints the arguments that remove it.",
               "zelkor analyze"};
  app.footer(kFooter);
  app.add_option("INPUT", options.input, "Y4M or container file to read, - for Y4M on standard input")->required();
  std::string plane;
  app.add_option("--plane", plane, "the plane to analyze: y (default), u or v (or 0, 1, 2)");
  app.add_option("--frames", frames, "analyze only frames FIRST:LAST (inclusive, from 0)");
  app.add_option("--png", options.png, "also write the averaged spectrum with the found peaks framed");
  app.add_flag("--subtract-options", options.subtractOptions,
               "print only the options of the zelkor subtract line that removes what was found (--wave ... "
               "--hum ...), on one line; nothing when nothing is found");
  const std::optional<int> refused = ParseCommandLine(app, "zelkor analyze", [&] {
    app.parse(argc, argv);
    if (!frames.empty()) options.frames = ParseFrameRange(frames);
    if (!plane.empty()) options.plane = ParseCommandPlane("--plane", plane);
  });
  if (refused) return *refused;
  return RunAnalyze(options);
}

}  // namespace zelkor
