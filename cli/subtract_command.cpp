#include "cli/subtract_command.h"

#include <sys/stat.h>

#include <CLI/CLI.hpp>

#include <cstdio>
#include <stdexcept>

#include "cli/command_error.h"
#include "cli/command_line.h"
#include "cli/feed_clip.h"
#include "cli/filter_run.h"
#include "cli/run_request.h"
#include "cli/wave_search.h"
#include "filters/wave/wave_subtract_clip.h"
#include "frameserver/environment.h"
#include "io/io_error.h"
#include "io/y4m_reader.h"

namespace zelkor {

namespace {

constexpr const char* kFooter = R"(
Without --wave it finds the waves itself on every plane (or the one --plane names): from a
file on an evenly spaced sample of its frames (of the whole file, also with --frames, so
that chunks joined give the bytes of one run), from a pipe on its first frames, which it
holds and then processes. Each wave is refined on every frame, fitted by least squares with
a smooth envelope and subtracted; a frame or plane where no wave holds across the picture
keeps every byte, and a clip without waves is written out as it came.

  zelkor subtract tape.y4m clean.y4m
  zelkor subtract tape.y4m clean.y4m --wave 40.52:-30.27 --wave 20.1:15.3:v
  ffmpeg -i tape.mkv -f yuv4mpegpipe - | zelkor subtract - - | ffmpeg -i - -c:v libx264 clean.mkv

Exit status: 0 success, 1 run-time failure, 2 usage or argument error, 128 + the signal
when interrupted (130 SIGINT, 143 SIGTERM, 129 SIGHUP).
)";

bool IsRegularFile(const std::string& path) {
  struct stat st {};
  return path != "-" && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string Cycles(const WaveFrequency& f) {
  char text[64];
  std::snprintf(text, sizeof text, "%.2f:%.2f", f.cyclesX, f.cyclesY);
  return text;
}

std::string Describe(const PlaneWave& w) {
  return std::string(WavePlaneName(w.plane)) + " " + Cycles(w.frequency);
}

bool FieldsFor(FieldsMode mode, const Y4mHeader& header) {
  if (mode == FieldsMode::On) return true;
  if (mode == FieldsMode::Off) return false;
  return header.interlacing == 't' || header.interlacing == 'b';
}

// Said once the run has succeeded: byte for byte only where that is known, a whole regular
// file written as a regular file of the same size (dropped FRAME parameters or a range
// would make it shorter).
void PrintNoneFound(const SubtractOptions& options, int64_t sampled) {
  struct stat in {
  }, out{};
  const bool whole = options.frames.first == 0 && !options.frames.last;
  const bool same = whole && IsRegularFile(options.input) && IsRegularFile(options.output) &&
                    stat(options.input.c_str(), &in) == 0 && stat(options.output.c_str(), &out) == 0 &&
                    in.st_size == out.st_size;
  std::fprintf(stderr, "zelkor: no interference found in %s (%lld frames searched); %s\n",
               options.input.c_str(), static_cast<long long>(sampled),
               same ? "the output is the input, byte for byte" : "every picture is written as it came");
}

void PrintPlan(const std::vector<FoundWave>& found, int64_t sampled, bool fields) {
  if (found.empty()) return;  // said after the run, when it is known to be true
  std::fprintf(stderr, "zelkor: removing %zu wave%s found in %lld frames%s:\n", found.size(),
               found.size() == 1 ? "" : "s", static_cast<long long>(sampled),
               fields ? " (fields fitted apart)" : "");
  for (const FoundWave& f : found)
    std::fprintf(stderr, "zelkor:   plane %s, cycles %s, amplitude %.2f (removed in %d of %d trial frames)\n",
                 WavePlaneName(f.wave.plane), Cycles(f.wave.frequency).c_str(), f.found.amplitude,
                 f.found.framesRemoved, f.found.framesTried);
}

void PrintSummary(const std::vector<PlaneWave>& waves, const std::vector<PClip>& instances) {
  for (size_t k = 0; k < waves.size(); ++k) {
    WaveTally total;
    for (const PClip& c : instances) {
      const auto* clip = dynamic_cast<const WaveSubtractClip*>(c.get());
      if (!clip) continue;
      const WaveTally& t = clip->Tallies()[k];
      total.frames += t.frames;
      total.removed += t.removed;
      total.removedAmplitude += t.removedAmplitude;
      for (int v = 0; v < 5; ++v) total.verdicts[v] += t.verdicts[v];
      total.aboveRange += t.aboveRange;
    }
    std::string left;
    for (WaveVerdict v : {WaveVerdict::TooWeak, WaveVerdict::NotAcrossPicture, WaveVerdict::Singular,
                          WaveVerdict::PlaneTooSmall})
      if (total.verdicts[static_cast<int>(v)] > 0)
        left += std::string(left.empty() ? "; left alone: " : ", ") + WaveVerdictName(v) + " " +
                std::to_string(total.verdicts[static_cast<int>(v)]);
    if (total.aboveRange > 0)
      left += std::string(left.empty() ? "; left alone: " : ", ") + "samples above the format's largest " +
              std::to_string(total.aboveRange);
    std::fprintf(stderr, "zelkor: wave %s found and removed in %lld of %lld frames",
                 Describe(waves[k]).c_str(), static_cast<long long>(total.removed),
                 static_cast<long long>(total.frames));
    if (total.removed > 0)
      std::fprintf(stderr, ", mean amplitude %.2f", total.removedAmplitude / total.removed);
    std::fprintf(stderr, "%s\n", left.c_str());
  }
}

int Run(const SubtractOptions& options) {
  FilterRunOptions run = RunOptionsFor(options);
  run.frames422 = Y4m422Frames::kPlanar;

  ScriptEnvironment env;
  RegisterWaveSubtract(&env);
  std::vector<PlaneWave> waves;
  std::string waveList;
  bool fields = false;
  std::vector<PClip> instances;
  std::optional<int64_t> noneFoundIn;  // the frames searched, when the search found nothing

  InstanceFactory factory;
  factory.checkInput = [&](const Y4mHeader& header, const VideoInfo& vi) {
    const std::optional<PixelFormat> format = DescribePixelType(vi.pixel_type);
    if (!format)
      throw CommandError(kExitRuntime,
                         "the input is " + header.FormatName() + ", which subtract cannot take");
    fields = FieldsFor(options.fields, header);
    for (const GivenWave& g : options.waves) {
      const std::string problem = WaveProblem(g.wave, *format, vi.width, vi.height, fields);
      if (!problem.empty()) throw CommandError(kExitUsage, "--wave " + g.text + ": " + problem);
      waves.push_back(g.wave);
      const size_t k = waves.size() - 1;
      for (size_t i = 0; i < k; ++i)
        if (SameWave(waves[i], waves[k]))
          throw CommandError(kExitUsage, "--wave " + g.text + ": the same wave as --wave " +
                                             options.waves[i].text +
                                             " (CX:CY and its mirror -CX:-CY are one wave)");
      const std::string crowded = PlaneCountProblem(waves, k);
      if (!crowded.empty()) throw CommandError(kExitUsage, "--wave " + g.text + ": " + crowded);
    }
    if (options.plane >= format->PlaneCount())
      throw CommandError(kExitUsage, std::string("--plane ") + WavePlaneName(options.plane) + ": the " +
                                         format->Name() + " input has no such plane");
  };
  factory.readAhead = [&](Y4mReader& reader, const VideoInfo& vi) {
    FramesReadAhead held;
    if (!options.waves.empty()) {
      // The amplitudes come from the stream's first frame, which the run holds and then
      // processes; it looks at no other frequency.
      std::vector<double> amplitudes(waves.size(), 0.0);
      PVideoFrame first = AllocateFrame(vi);
      try {
        if (reader.ReadFrame(*first)) {
          amplitudes = MeasureWaves(*first, vi, waves, fields);
          held.frames.push_back(std::move(first));
        }
      } catch (const IoError& e) {
        held.error = e.what();
      }
      std::fprintf(stderr, "zelkor: removing %zu given wave%s%s:\n", waves.size(),
                   waves.size() == 1 ? "" : "s", fields ? " (fields fitted apart)" : "");
      for (size_t k = 0; k < waves.size(); ++k) {
        if (amplitudes[k] > 0.0)
          std::fprintf(stderr, "zelkor:   plane %s, cycles %s, amplitude %.2f on the first frame\n",
                       WavePlaneName(waves[k].plane), Cycles(waves[k].frequency).c_str(), amplitudes[k]);
        else
          std::fprintf(stderr, "zelkor:   plane %s, cycles %s, not found on the first frame\n",
                       WavePlaneName(waves[k].plane), Cycles(waves[k].frequency).c_str());
      }
    } else {
      int64_t sampled = 0;
      std::vector<FoundWave> found;
      if (IsRegularFile(options.input) && reader.KnownFrameCount()) {
        found = SearchFile(options.input, vi, options.plane, fields, sampled);
      } else {
        found = SearchAhead(reader, vi, options.plane, fields, held);
        sampled = static_cast<int64_t>(held.frames.size());
      }
      for (const FoundWave& f : found) waves.push_back(f.wave);
      PrintPlan(found, sampled, fields);
      if (found.empty()) noneFoundIn = sampled;
    }
    waveList = FormatWaveList(waves);
    return held;
  };
  // The remover's workspace is a few rows and tiles; the widened 8-bit plane dominates.
  factory.instanceBytes = [&](const VideoInfo& vi) {
    return static_cast<uint64_t>(vi.width) * vi.height * 2 + (uint64_t{4} << 20);
  };
  factory.create = [&](const VideoInfo& vi) {
    FeedClip* feed = new FeedClip(vi);
    PClip source(feed);
    try {
      AVSValue result =
          env.InvokeValues(kSubtractFunction, {AVSValue(source)},
                           {{"waves", AVSValue(waveList.c_str())}, {"fields", AVSValue(fields)}});
      instances.push_back(result.AsClip());
      return PipelineWorker{feed, result.AsClip()};
    } catch (const ScriptError& e) {
      // The waves were checked against the clip: what fails now is the workspace.
      throw CommandError(kExitRuntime, e.what());
    }
  };
  factory.environment = [&]() -> IScriptEnvironment* { return &env; };
  const int status = RunFilterCommand(run, factory);
  if (!waves.empty()) PrintSummary(waves, instances);
  if (status == 0 && waves.empty() && noneFoundIn) PrintNoneFound(options, *noneFoundIn);
  instances.clear();
  return status;
}

}  // namespace

GivenWave ParseGivenWave(const std::string& text) {
  GivenWave given{text, {}};
  const std::string problem = ParseWave(text, given.wave);
  if (!problem.empty()) throw std::invalid_argument("--wave " + text + ": " + problem);
  return given;
}

int RunSubtract(const SubtractOptions& options) {
  return ReportFailures([&] { return Run(options); });
}

int RunSubtractCommand(int argc, char** argv) {
  SubtractOptions options;
  CLI::App app{"zelkor subtract: removes periodic interference by fitting each wave and subtracting it.",
               "zelkor subtract"};
  app.footer(kFooter);
  std::vector<std::string> waves;
  std::string plane = "all", fields = "auto";
  SharedRunOptions shared;
  app.add_option(
      "--wave", waves,
      "a wave to remove, CX:CY[:PLANE]: cycles across the width and the height (fractions allowed, CY "
      "negative for the other diagonal) on plane y, u or v (default y); repeatable, at most 8 per plane");
  app.add_option("--plane", plane, "where to look when no --wave is given: y, u, v or all (default all)");
  app.add_option("--fields", fields, "fit the two fields apart: on, off or auto (default: from the header)");
  AddSharedRunOptions(app, options, shared);  // after the wave options, which lead the help
  app.add_flag("--no-wisdom", shared.noWisdom,
               "accepted as for the spectral filter; subtract keeps no FFTW wisdom");
  const std::optional<int> refused = ParseCommandLine(app, "zelkor subtract", [&] {
    app.parse(argc, argv);
    for (const std::string& w : waves) options.waves.push_back(ParseGivenWave(w));
    if (plane != "all") {
      options.plane = WavePlaneOf(plane);
      if (options.plane < 0) throw std::invalid_argument("--plane " + plane + ": not y, u, v or all");
    }
    if (fields == "on")
      options.fields = FieldsMode::On;
    else if (fields == "off")
      options.fields = FieldsMode::Off;
    else if (fields != "auto")
      throw std::invalid_argument("--fields " + fields + ": not on, off or auto");
    ApplySharedRunOptions(shared, options);
  });
  if (refused) return *refused;
  return RunSubtract(options);
}

}  // namespace zelkor
