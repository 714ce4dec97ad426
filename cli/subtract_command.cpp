#include "cli/subtract_command.h"

#include <CLI/CLI.hpp>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>

#include "cli/command_error.h"
#include "cli/command_line.h"
#include "cli/filter_run.h"
#include "cli/run_request.h"
#include "cli/timeline_plot.h"
#include "filters/wave/hum_setting.h"
#include "filters/wave/wave_run_report.h"
#include "io/io_error.h"
#include "io/y4m_header.h"
#include "io/y4m_writer.h"

namespace zelkor {

namespace {

constexpr const char* kFooter = R"(
Without --wave it finds the waves itself on every plane (or the one --plane names), frame by
frame: in blocks of 8 frames, on the power spectra of every 2nd frame of the 16 from 7
before the block to one after it, each wave followed along a frequency track through them.
A frame's answer depends only on the 14 frames before it and the 8 after it, so a file, a
pipe, --frames chunks joined and any -j give the same bytes, a wave that starts late or
drifts without end is followed, and a pipe is never held back by more than those 8 frames. Each wave is refined on every frame,
fitted by least squares with a smooth envelope and subtracted; a frame or plane where no
wave holds across the picture keeps every byte, and a clip without waves is written out as
it came. Hum bars (horizontal bands of 0.5 to 4 cycles over the height that roll steadily
through the picture) are looked for beside the waves on every plane, in the 32 frames on
either side of each frame: --hum off turns that off, --hum CYCLES[:RATE] says where they
are. --log writes one JSON line per frame, plane and wave tried: frame, plane,
cycles_x, cycles_y, amplitude, region, support (the samples that could carry a wave: the
active picture inside flat borders and bars, its dead rows and clip levels), verdict
("removed" or "left") and reason. Only the support is fitted and written; the rest of each
frame keeps every byte.

  zelkor subtract tape.y4m clean.y4m
  zelkor subtract tape.y4m clean.y4m --wave 40.52:-30.27 --wave 20.1:15.3:v
  ffmpeg -i tape.mkv -f yuv4mpegpipe - | zelkor subtract - - | ffmpeg -i - -c:v libx264 clean.mkv

Exit status: 0 success, 1 run-time failure, 2 usage or argument error, 128 + the signal
when interrupted (130 SIGINT, 143 SIGTERM, 129 SIGHUP).
)";

int Run(const SubtractOptions& options) {
  std::unique_ptr<FILE, int (*)(FILE*)> log(nullptr, &std::fclose);
  if (!options.log.empty()) {
    if (!options.waves.empty())
      throw CommandError(kExitUsage, "--log tells what the wave search decided: it takes no --wave");
    log.reset(std::fopen(options.log.c_str(), "w"));
    if (!log)
      throw CommandError(kExitRuntime, "--log: cannot write " + options.log + ": " + std::strerror(errno));
  }
  WaveFilterOptions filterOptions;
  filterOptions.waves = options.waves;
  filterOptions.plane = options.plane;
  filterOptions.fields = options.fields;
  filterOptions.firstFrame = options.frames.first;
  filterOptions.hum = options.hum;
  filterOptions.log = log.get();
  if (!options.timeline.empty() && !options.waves.empty())
    throw CommandError(kExitUsage, "--timeline draws what the wave search found: it takes no --wave");
  filterOptions.keepSeries = !options.timeline.empty();
  std::unique_ptr<Y4mWriter> removedWriter;
  if (!options.removed.empty()) {
    if (!options.waves.empty())
      throw CommandError(kExitUsage, "--removed shows what the wave search took out: it takes no --wave");
    filterOptions.removed = [&](int64_t, const PVideoFrame& frame, const VideoInfo& vi) {
      // Opened with the first frame, in the input's format.
      if (!removedWriter) removedWriter = std::make_unique<Y4mWriter>(options.removed, MakeY4mHeader(vi));
      removedWriter->WriteFrame(*frame);
    };
  }
  const WaveFilter filter(filterOptions);
  const int status = RunFilterCommand(RunOptionsFor(options), filter.Spec());
  if (const WaveRunReport* report = filter.SearchReport()) {
    if (!report->LogError().empty())
      throw CommandError(kExitRuntime, report->LogError() + " (" + options.log + ")");
    if (log && std::fclose(log.release()) != 0)
      throw CommandError(kExitRuntime, "--log: cannot write " + options.log + ": " + std::strerror(errno));
    if (removedWriter) {
      try {
        removedWriter->Close();
      } catch (const IoError& e) {
        throw CommandError(kExitRuntime, std::string("--removed: ") + e.what());
      }
    }
    if (!options.timeline.empty()) {
      try {
        WriteTimelinePng(options.timeline, report->Waves(), options.frames.first, report->Frames());
      } catch (const IoError& e) {
        throw CommandError(kExitRuntime, std::string("--timeline: ") + e.what());
      }
    }
  }
  return status;
}

}  // namespace

GivenWave ParseGivenWave(const std::string& text) {
  GivenWave given{text, {}};
  const std::string problem = ParseWave(text, given.wave);
  if (!problem.empty()) throw std::invalid_argument("--wave " + text + ": " + problem);
  RefuseHumAsWave(given);
  return given;
}

void RefuseHumAsWave(const GivenWave& given) {
  // A band constant along each row has no independent basis as a wave; it is a hum bar.
  const WaveFrequency& f = given.wave.frequency;
  if (f.cyclesX != 0.0 || std::fabs(f.cyclesY) < kHumMinCycles || std::fabs(f.cyclesY) > kHumMaxCycles)
    return;
  char cycles[32];
  std::snprintf(cycles, sizeof cycles, "%g", std::fabs(f.cyclesY));
  throw std::invalid_argument(
      "--wave " + given.text +
      ": a band constant along each row is a hum bar, which a wave cannot fit; give it "
      "with --hum " +
      cycles);
}

HumSetting ParseHumOption(const std::string& text) {
  HumSetting setting;
  const std::string problem = ParseHumSetting(text, setting);
  if (!problem.empty()) throw std::invalid_argument("--hum " + text + ": " + problem);
  return setting;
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
  std::string plane = "all", fields = "auto", hum = "auto";
  SharedRunOptions shared;
  app.add_option(
      "--wave", waves,
      "a wave to remove, CX:CY[:PLANE]: cycles across the width and the height (fractions allowed, CY "
      "negative for the other diagonal) on plane y, u or v (default y); repeatable, at most 8 per plane");
  app.add_option("--plane", plane, "where to look when no --wave is given: y, u, v or all (default all)");
  app.add_option("--fields", fields, "fit the two fields apart: on, off or auto (default: from the header)");
  app.add_option(
      "--hum", hum,
      "rolling hum bars: auto (look for them, the default), off, or CYCLES[:RATE] (cycles over the "
      "height, rate in cycles a frame)");
  app.add_option("--removed", options.removed,
                 "write the signal removed from each frame, offset to mid-grey, as a Y4M clip of the input's "
                 "format (without --wave)");
  app.add_option(
      "--timeline", options.timeline,
      "draw each removed wave's amplitude and frequency against the frame number as a PNG (without "
      "--wave)");
  app.add_option(
      "--log", options.log,
      "write what was decided on each frame, plane and wave as JSON Lines to FILE (without --wave)");
  AddSharedRunOptions(app, options, shared);  // after the wave options, which lead the help
  app.add_flag("--no-wisdom", shared.noWisdom,
               "accepted as for the spectral filter; subtract keeps no FFTW wisdom");
  const std::optional<int> refused = ParseCommandLine(app, "zelkor subtract", [&] {
    app.parse(argc, argv);
    for (const std::string& w : waves) options.waves.push_back(ParseGivenWave(w));
    options.hum = ParseHumOption(hum);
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
