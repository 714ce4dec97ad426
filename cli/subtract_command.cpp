#include "cli/subtract_command.h"

#include <CLI/CLI.hpp>

#include <stdexcept>

#include "cli/command_error.h"
#include "cli/command_line.h"
#include "cli/filter_run.h"
#include "cli/run_request.h"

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

int Run(const SubtractOptions& options) {
  const WaveFilter filter({options.waves, options.plane, options.fields});
  return RunFilterCommand(RunOptionsFor(options), filter.Spec());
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
