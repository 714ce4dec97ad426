#include "cli/clean_command.h"

#include <memory>
#include <optional>

#include "cli/command_error.h"
#include "cli/filter_arguments.h"
#include "cli/filter_host.h"
#include "cli/filter_run.h"
#include "cli/interrupt_watch.h"
#include "cli/plugin_path.h"
#include "cli/spectral_formats.h"
#include "cli/wisdom.h"

namespace zelkor {

namespace {

// The filter's refusal of its arguments is a usage error.
std::unique_ptr<BoundFilterArguments> Bind(const FilterHost& host, const std::vector<NamedText>& arguments) {
  try {
    return std::make_unique<BoundFilterArguments>(host.FilterName(), host.FilterSignature(), arguments);
  } catch (const ScriptError& e) {
    throw CommandError(kExitUsage, e.what());
  }
}

int Run(const CleanOptions& options) {
  FilterRunOptions run;
  run.input = options.input;
  run.output = options.output;
  run.threads = options.threads;
  run.frames = options.frames;
  run.snapshots = options.snapshots;
  run.progress = options.progress;

  // The plug-in is loaded once the input is known to be of a format it takes.
  std::unique_ptr<FilterHost> host;
  std::unique_ptr<BoundFilterArguments> arguments;
  std::optional<InterruptWatch> watch;
  std::optional<WisdomCache> wisdom;

  InstanceFactory factory;
  factory.checkInput = [&](const Y4mHeader& header, const VideoInfo&) {
    RequireSpectralFormat(header);
    host = std::make_unique<FilterHost>(options.pluginPath.empty() ? DefaultPluginPath() : options.pluginPath);
    arguments = Bind(*host, options.filterArguments);
  };
  factory.maxInstances = [&] { return arguments->AccumulatesOverFrames() ? 1 : 0; };
  // A measuring planner may take minutes, and FFTW cannot stop it, so an interrupt ends the
  // process from the watch; nothing has been written by then.
  factory.beforeInstances = [&] {
    watch.emplace("interrupted while planning the FFTs; nothing was written");
    const bool cached = options.wisdom && arguments->PlannerMeasures();
    wisdom.emplace(cached ? WisdomPath() : std::string());
  };
  factory.afterInstances = [&] {
    watch.reset();  // saving writes a temporary file, which an interrupt must not leave behind
    wisdom->Save();
  };
  factory.create = [&](const VideoInfo& vi) { return host->CreateInstance(vi, arguments->Values()); };
  factory.environment = [&]() -> IScriptEnvironment* { return &host->Environment(); };
  return RunFilterCommand(run, factory);
}

}  // namespace

int RunClean(const CleanOptions& options) {
  return ReportFailures([&] { return Run(options); });
}

}  // namespace zelkor
