#include "cli/clean_command.h"

#include <cstdio>
#include <memory>
#include <optional>

#include "cli/command_error.h"
#include "cli/filter_arguments.h"
#include "cli/filter_host.h"
#include "cli/filter_run.h"
#include "cli/interrupt_watch.h"
#include "cli/plugin_formats.h"
#include "cli/plugin_path.h"
#include "cli/run_request.h"
#include "cli/wisdom.h"
#include "filters/spectral/frequency_cells.h"

namespace zelkor {

namespace {

// The spectral filter's workspaces per luma sample: float samples, the complex half
// spectrum and its float power, with some to spare.
constexpr uint64_t kWorkspaceBytesPerSample = 20;

// The filter's refusal of its arguments is a usage error.
std::unique_ptr<BoundFilterArguments> Bind(const FilterHost& host, const std::vector<NamedText>& arguments) {
  try {
    return std::make_unique<BoundFilterArguments>(host.FilterName(), host.FilterSignature(), arguments);
  } catch (const ScriptError& e) {
    throw CommandError(kExitUsage, e.what());
  }
}

std::string Number(float value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", static_cast<double>(value));
  return text;
}

// A peak whose window takes in zero frequency makes the filter remove the picture's mean
// brightness whenever it is the sharpest there; the filter does as told, the user is told.
void WarnOfWindowsOverZero(const BoundFilterArguments& arguments, const VideoInfo& vi) {
  if (!arguments.HasPeaks()) return;
  const FilterSettings& settings = arguments.Settings();
  const ValidationResult valid = ValidateSettings(settings, vi.width, vi.height, vi.pixel_type);
  if (!valid.ok) return;
  const SpectrumGeometry geometry(valid.geometry);
  for (int k = 0; k < kPeakCount; ++k) {
    const PeakSpec& p = settings.peaks[k];
    if (!IsActive(p) || !geometry.TakesInZeroFrequency(p)) continue;
    const std::string digit = k == 0 ? "" : std::to_string(k + 1);
    std::fprintf(
        stderr,
        "zelkor: warning: the search window of peak %d (fx%s=%s fy%s=%s dx%s=%s dy%s=%s) takes in zero "
        "frequency, so the filter may remove the picture's mean brightness\n",
        k + 1, digit.c_str(), Number(p.fx).c_str(), digit.c_str(), Number(p.fy).c_str(), digit.c_str(),
        Number(p.dx).c_str(), digit.c_str(), Number(p.dy).c_str());
  }
}

int Run(const CleanOptions& options) {
  FilterRunOptions run = RunOptionsFor(options);

  // The plug-in is loaded once the input is known to be of a format it takes.
  std::unique_ptr<FilterHost> host;
  std::unique_ptr<BoundFilterArguments> arguments;
  std::optional<InterruptWatch> watch;
  std::optional<WisdomCache> wisdom;

  InstanceFactory factory;
  VideoInfo clip{};
  factory.checkInput = [&](const Y4mHeader& header, const VideoInfo& vi) {
    clip = vi;
    RequireSpectralFormat(header);
    host =
        std::make_unique<FilterHost>(options.pluginPath.empty() ? DefaultPluginPath() : options.pluginPath);
    arguments = Bind(*host, options.filterArguments);
  };
  factory.maxInstances = [&] { return arguments->AccumulatesOverFrames() ? 1 : 0; };
  factory.instanceBytes = [](const VideoInfo& vi) {
    return kWorkspaceBytesPerSample * static_cast<uint64_t>(vi.width) * static_cast<uint64_t>(vi.height);
  };
  // A measuring planner may take minutes, and FFTW cannot stop it, so an interrupt ends the
  // process from the watch; nothing has been written by then.
  factory.beforeInstances = [&] {
    watch.emplace("interrupted while planning the FFTs; nothing was written");
    const bool cached = options.wisdom && arguments->PlannerMeasures();
    // The instances plan the transforms of the filtered plane; cached plans need no lock.
    wisdom.emplace(cached ? WisdomPath() : std::string(), [&] {
      const ValidationResult valid =
          ValidateSettings(arguments->Settings(), clip.width, clip.height, clip.pixel_type);
      return valid.ok && WisdomHoldsTransforms(valid.geometry.ny, valid.geometry.nx);
    });
  };
  factory.afterInstances = [&] {
    watch.reset();  // saving writes a temporary file, which an interrupt must not leave behind
    wisdom->Save();
  };
  factory.create = [&](const VideoInfo& vi) {
    try {
      return host->CreateInstance(vi, arguments->Values());
    } catch (const CommandError& e) {
      // The filter's range messages name several arguments; say which one failed.
      if (e.Status() != kExitUsage) throw;
      const std::optional<NamedText> failing =
          arguments->AloneFailing(e.what(), vi.width, vi.height, vi.pixel_type);
      if (!failing) throw;
      throw CommandError(e.Status(), std::string(e.what()) + "\nzelkor: the argument that fails is " +
                                         failing->first + "=" + failing->second);
    }
  };
  factory.environment = [&]() -> IScriptEnvironment* { return &host->Environment(); };
  factory.beforeFirstFrame = [&](const VideoInfo& vi) { WarnOfWindowsOverZero(*arguments, vi); };
  return RunFilterCommand(run, factory);
}

}  // namespace

int RunClean(const CleanOptions& options) {
  return ReportFailures([&] { return Run(options); });
}

}  // namespace zelkor
