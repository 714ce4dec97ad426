/*
 * Turns the subtract command line into a wave filter and runs it over the input. The options come
 * from a table: each one the command offers is registered with CLI11 as text, then read by the
 * table's own reader into a WaveFilterOptions. The results, the file paths and the shared options
 * are gathered in a SubtractOptions. Run builds the side outputs, the filter and the run options
 * from that, in an order that matters because they refer to each other.
 */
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
#include "filters/hum/hum_setting.h"
#include "filters/wave/subtract_options.h"
#include "filters/hum/hum_model.h"
#include "filters/wave/wave_run_report.h"
#include "filters/wave/search/wave_steady.h"
#include "filters/wave/search/wave_window.h"
#include "core/format_text.h"
#include "io/io_error.h"
#include "io/y4m_header.h"
#include "io/y4m_writer.h"
#include "cli/subtract_outputs.h"

namespace zelkor {

namespace {

// The help's account of the windows, from the constants the run uses, so that it says what
// the run does.
std::string Footer() {
  // The arguments fill the %d places in order, so a changed sentence needs its argument moved with
  // it. The reach of a frame's answer adds kSteadyReach to the wave reach, because the verdict
  // needs the fits of neighbouring frames and each of those has its own window. A literal percent
  // sign in this text must be doubled.
  return FormatText(R"(
Without --wave it finds the waves itself on every plane (or the one --plane names), frame by
frame: in blocks of %d frames, on the power spectra of one frame in %d of the %d from %d
before the block to one after it, each wave followed along a frequency track through them,
so it looks for waves in the %d frames before and %d after each frame. A wave is removed
from a frame only when the fits of the %d frames on either side bear it out, so a frame's
answer depends only on the %d frames before it and the %d after it: a file, a pipe, --frames
chunks joined and any -j give the same bytes, a wave that starts late or drifts without end
is followed, and a pipe waits for at most %d frames after each one. With --wave it looks for
no other wave. Each wave is refined on every frame, fitted by least squares with a smooth
envelope and subtracted; a frame or plane where no wave holds across the picture keeps
every byte, and a clip without waves is written out as it came.

Hum bars (horizontal bands of 0.5 to 4 cycles over the height that roll steadily through
the picture) are looked for beside the waves on every plane, with --wave too: in the %d
frames before and %d after each frame (a pipe then waits for %d frames). --hum off turns
that off, --hum CYCLES[:RATE] says where they are.

--log writes one JSON line per frame, plane and wave tried: frame, plane, cycles_x,
cycles_y, amplitude, region, support (the samples that could carry a wave: the active
picture inside flat borders and bars, its dead rows and clip levels), verdict ("removed"
or "left") and reason. Only the support is fitted and written; the rest of each frame
keeps every byte.

  zelkor subtract tape.mkv clean.mkv        (FFV1, the audio and the rest copied)
  zelkor subtract tape.y4m clean.y4m --wave 40.52:-30.27 --wave 20.1:15.3:v
  ffmpeg -i tape.mkv -fps_mode passthrough -f yuv4mpegpipe - | zelkor subtract - - \
    | ffmpeg -i - -c:v libx264 -fps_mode passthrough clean.mkv

Exit status: 0 success, 1 run-time failure, 2 usage or argument error, 128 + the signal
when interrupted (130 SIGINT, 143 SIGTERM, 129 SIGHUP).
)",
                    kWaveBlock, kWaveStride, kWaveSpan, kWaveLead, kWaveReachBefore, kWaveReachAfter,
                    kSteadyReach, kWaveReachBefore + kSteadyReach, kWaveReachAfter + kSteadyReach,
                    kWaveReachAfter + kSteadyReach, kHumBefore, kHumAfter, kHumAfter + kSteadyReach);
}

int Run(const SubtractOptions& options) {
  WaveFilterOptions filterOptions;
  filterOptions.waves = options.waves;
  filterOptions.plane = options.plane;
  filterOptions.fields = options.fields;
  filterOptions.hum = options.hum;
  // Declared before the filter so that it is destroyed after it: the callbacks Connect installs
  // hold a pointer to `outputs`. The first frame of the range is passed so that records and
  // timeline use the clip's own numbering.
  SubtractOutputs outputs({options.log, options.removed, options.timeline}, options.frames.first);
  outputs.Connect(filterOptions);
  const WaveFilter filter(filterOptions);
  // Keeps the filter's address, so `filter` must stay alive until the run is over.
  outputs.DrawFrom(filter);
  FilterRunOptions run = RunOptionsFor(options);
  run.side = &outputs;
  return RunFilterCommand(run, filter.Spec());
}

}  // namespace

int RunSubtract(const SubtractOptions& options) {
  return ReportFailures([&] { return Run(options); });
}

int RunSubtractCommand(int argc, char** argv) {
  SubtractOptions options;
  CLI::App app{"zelkor subtract: removes periodic interference by fitting each wave and subtracting it.",
               "zelkor subtract"};
  app.footer(Footer());
  // Every option of the table the command offers, as text; read once the line is parsed.
  const std::vector<SubtractOption>& table = SubtractOptionTable();
  // Sized in full before any option is added. CLI11 keeps references to the elements, and growing
  // a vector later would leave them dangling.
  std::vector<std::vector<std::string>> repeated(table.size());
  std::vector<std::string> single(table.size());
  std::vector<CLI::Option*> added(table.size(), nullptr);
  for (size_t i = 0; i < table.size(); ++i) {
    const SubtractOption& o = table[i];
    // An option meant for other hosts keeps a null entry in `added`, so index i means the same
    // option in all four lists.
    if (!(o.hosts & kCommandOption)) continue;
    const std::string name = "--" + std::string(o.name);
    added[i] = o.repeatable ? app.add_option(name, repeated[i], CommandHelp(o))
                            : app.add_option(name, single[i], CommandHelp(o));
  }
  // What the line gave each option, in order.
  auto given = [&](size_t i) {
    // Goes by the count and not the text, so an option given an empty value still differs from one
    // not given.
    if (!added[i] || added[i]->count() == 0) return std::vector<std::string>();
    return table[i].repeatable ? repeated[i] : std::vector<std::string>{single[i]};
  };
  SharedRunOptions shared;
  AddSharedRunOptions(app, options, shared);  // after the wave options, which lead the help
  app.add_flag("--no-wisdom", shared.noWisdom,
               "accepted as for the spectral filter; subtract keeps no FFTW wisdom");
  // Values are read in the same callback as the parse, so a malformed one is thrown from the same
  // call as an unknown option.
  const std::optional<int> refused = ParseCommandLine(app, "zelkor subtract", [&] {
    app.parse(argc, argv);
    WaveFilterOptions read;
    for (size_t i = 0; i < table.size(); ++i) {
      const SubtractOption& o = table[i];
      if (!(o.hosts & kCommandOption)) continue;
      std::vector<std::string> values = given(i);
      // An empty fallback text means no default; the pointer itself must not be null. A default
      // goes through the same reader as a typed value, and anything given replaces it.
      if (values.empty() && *o.fallback) values.push_back(o.fallback);
      for (const std::string& value : values) {
        // An option without a reader sets nothing in `read`.
        if (!o.read) continue;
        // The reader answers with the problem as text, empty on success. For --plane 9 the error
        // would start "--plane 9: " and end with that text.
        const std::string problem = o.read(value, read);
        if (!problem.empty()) throw std::invalid_argument("--" + std::string(o.name) + " " + value + ": " + problem);
      }
    }
    // Copied only after every value has been read, so a bad one leaves these four fields at their
    // defaults.
    options.waves = read.waves;
    options.plane = read.plane;
    options.fields = read.fields;
    options.hum = read.hum;
    // The files the command writes itself.
    auto path = [&](const char* name) {
      // The last value wins if several were given. An option that is absent gives an empty path,
      // which means the file is not written; table fallbacks are not consulted here.
      for (size_t i = 0; i < table.size(); ++i)
        if (std::string(table[i].name) == name && !given(i).empty()) return given(i).back();
      return std::string();
    };
    options.log = path("log");
    options.timeline = path("timeline");
    options.removed = path("removed");
    ApplySharedRunOptions(shared, options);
    if (options.timeline == "-")
      throw std::invalid_argument(
          "--timeline -: a timeline goes to a file, not to standard output (write ./- for a file named -)");
  });
  // A value here is the exit status of a command line that ended before any run.
  if (refused) return *refused;
  return RunSubtract(options);
}

}  // namespace zelkor
