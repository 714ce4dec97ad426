// zelkor: removes periodic interference from Y4M video through the Zelkor plug-in.
#include <fcntl.h>
#include <unistd.h>
#include <CLI/CLI.hpp>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "cli/analyze_command.h"
#include "cli/clean_command.h"
#include "cli/command_error.h"
#include "cli/command_line.h"
#include "cli/demo_command.h"
#include "cli/filter_host.h"
#include "cli/info_command.h"
#include "cli/interrupt.h"
#include "cli/mux_command.h"
#include "cli/plugin_path.h"
#include "cli/run_request.h"
#include "cli/subtract_command.h"
#include "cli/version.h"

namespace {

constexpr const char* kExamples = R"(
Other commands:
  zelkor analyze INPUT   find the interference and print the arguments that remove it
                         (zelkor analyze --help for its options)
  zelkor subtract INPUT OUTPUT
                         fit each wave and subtract it: off the cycle grid, drifting, any
                         planar format of 8 to 16 bits (zelkor subtract --help)
  zelkor info INPUT      print the stream's size, format and frame count (zelkor info --help)
  zelkor mux VIDEO SOURCE OUTPUT
                         write cleaned Y4M frames into a container with SOURCE's other
                         streams and times (zelkor mux --help)
  zelkor demo [DIR]      write, clean and picture the built-in samples (default DIR out/demo)

Examples:
  zelkor tape.mkv clean.mkv fx=12 fy=-8
  ffmpeg -i tape.mkv -fps_mode passthrough -f yuv4mpegpipe - | zelkor - - fx=12 fy=-8 \
    | ffmpeg -i - -c:v libx264 -fps_mode passthrough clean.mkv
  zelkor tape.y4m clean.y4m fx=12 fy=-8 sharp=30
  zelkor tape.y4m spectrum.y4m show=1 info=true --png 100:spectrum.png
  zelkor demo out/demo

Exit status: 0 success, 1 run-time failure, 2 usage or argument error, 128 + the signal
when interrupted (130 SIGINT, 143 SIGTERM, 129 SIGHUP).
)";

// The filter's argument names and types, as the loaded plug-in registered them.
std::string FilterArgumentsHelp(const std::string& pluginPath) {
  try {
    zelkor::FilterHost host(pluginPath);
    return "\nFilter arguments (NAME=VALUE, names in any case; defaults and ranges in zelkor(1) and docs/spectral.md):\n" +
           zelkor::DescribeArguments(host.FilterSignature());
  } catch (const std::exception& e) {
    return std::string("\nFilter arguments: unavailable (") + e.what() + ")\n";
  }
}

// --plugin must be known before parsing, because the help text comes from the plug-in.
std::string PluginFromArguments(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--plugin") == 0 && i + 1 < argc) return argv[i + 1];
    if (std::strncmp(argv[i], "--plugin=", 9) == 0) return argv[i] + 9;
  }
  return zelkor::DefaultPluginPath();
}

// Whether the plug-in's filter takes an argument of this name; a plug-in that cannot be
// loaded knows none (the run then says why it cannot be loaded).
bool IsFilterArgument(const std::string& pluginPath, const std::string& name) {
  try {
    zelkor::FilterHost host(pluginPath);
    return host.FilterSignature().FindNamed(name) >= 0;
  } catch (const std::exception&) {
    return false;
  }
}

bool AsksForHelp(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "-h") == 0 || std::strcmp(argv[i], "--help") == 0) return true;
  return false;
}

int Clean(int argc, char** argv) {
  zelkor::CleanOptions options;
  CLI::App app{"zelkor: removes periodic interference from video: Y4M, or mkv, mp4, mov, avi and DV files.", "zelkor"};
  std::string footer = kExamples;
  if (AsksForHelp(argc, argv)) footer += FilterArgumentsHelp(PluginFromArguments(argc, argv));
  app.footer(footer);
  app.set_version_flag("--version", std::string("zelkor ") + zelkor::kVersion);

  std::vector<std::string> filterArguments;
  zelkor::SharedRunOptions shared;
  zelkor::AddSharedRunOptions(app, options, shared);
  app.add_option("NAME=VALUE", filterArguments, "filter arguments (see below)");
  app.add_option("--plugin", options.pluginPath, "the plug-in library to load");
  app.add_flag("--no-wisdom", shared.noWisdom, "neither read nor save the FFTW wisdom cache");

  const std::optional<int> refused = zelkor::ParseCommandLine(app, "zelkor", [&] {
    app.parse(argc, argv);
    zelkor::RefuseArgumentsInPlaceOfFiles(options.input, options.output, [&](const std::string& name) {
      return IsFilterArgument(options.pluginPath.empty() ? zelkor::DefaultPluginPath() : options.pluginPath,
                              name);
    });
    for (const std::string& a : filterArguments)
      options.filterArguments.push_back(zelkor::ParseFilterArgument(a));
    zelkor::ApplySharedRunOptions(shared, options);
  });
  if (refused) return *refused;
  return zelkor::RunClean(options);
}

// A closed standard descriptor would be the next file opened: OUTPUT would take fd 2 and
// receive the progress line, or fd 1 and be written as standard output. Each closed one is
// held by /dev/null before anything else is opened; where even that fails, nothing is safe.
void HoldClosedStandardDescriptors() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int opened = open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (opened != fd) _exit(zelkor::kExitRuntime);
  }
}

}  // namespace

int main(int argc, char** argv) {
  HoldClosedStandardDescriptors();
  zelkor::InstallSignalHandlers();
  // The commands report their own failures; this catches what escapes before they run.
  return zelkor::ReportFailures([&] {
    if (argc >= 2 && std::strcmp(argv[1], "demo") == 0) return zelkor::RunDemoCommand(argc - 1, argv + 1);
    if (argc >= 2 && std::strcmp(argv[1], "subtract") == 0)
      return zelkor::RunSubtractCommand(argc - 1, argv + 1);
    if (argc >= 2 && std::strcmp(argv[1], "analyze") == 0)
      return zelkor::RunAnalyzeCommand(argc - 1, argv + 1);
    if (argc >= 2 && std::strcmp(argv[1], "info") == 0) return zelkor::RunInfoCommand(argc - 1, argv + 1);
    if (argc >= 2 && std::strcmp(argv[1], "mux") == 0) return zelkor::RunMuxCommand(argc - 1, argv + 1);
    if (argc >= 2) {
      const std::string likely = zelkor::LikelyCommand(argv[1]);
      if (!likely.empty()) {
        std::fprintf(stderr, "zelkor: \"%s\" is neither a command nor a file; did you mean zelkor %s?\n",
                     argv[1], likely.c_str());
        return zelkor::kExitUsage;
      }
    }
    return Clean(argc, argv);
  });
}
