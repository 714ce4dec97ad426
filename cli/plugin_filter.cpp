#include "cli/plugin_filter.h"

#include <optional>

#include "cli/filter_arguments.h"
#include "cli/filter_host.h"
#include "cli/interrupt_watch.h"
#include "cli/plugin_formats.h"
#include "cli/plugin_path.h"
#include "core/failure.h"
#include "spectrum/wisdom.h"
#include "plugin/spectral_call.h"

namespace zelkor {

namespace {

// A peak whose window takes in zero frequency makes the filter remove the picture's mean
// brightness whenever it is the sharpest there; the filter does as told, the user is told.
void WarnOfWindowsOverZero(const BoundFilterArguments& arguments, const VideoInfo& vi,
                           const ReportLine& say) {
  for (const std::string& warning : arguments.Warnings(vi)) say("warning: " + warning);
}

}  // namespace

struct PluginFilter::State {
  PluginFilterOptions options;
  std::unique_ptr<FilterHost> host;
  std::unique_ptr<BoundFilterArguments> arguments;
  VideoInfo vi;

  std::string PluginPath() const {
    return options.pluginPath.empty() ? DefaultPluginPath() : options.pluginPath;
  }

  // The plug-in is loaded once the input is known to be of a format it takes; its refusal
  // of the arguments is a usage error.
  void Accept(const ClipFormat& clip, const ReportLine& say, FilterSpec& spec) {
    RequireSpectralFormat(clip.vi, clip.name);
    if (!host) host = std::make_unique<FilterHost>(PluginPath());
    try {
      arguments = std::make_unique<BoundFilterArguments>(host->FilterName(), host->FilterSignature(),
                                                         options.arguments);
    } catch (const ScriptError& e) {
      throw Failure(FailureKind::kUsage, e.what());
    }
    vi = clip.vi;
    WarnOfWindowsOverZero(*arguments, vi, say);
    DeclareSpectralFilter(arguments->Call(), spec);
  }

  // Instances are made on one thread: the FFT planner is not thread safe. A measuring
  // planner may take minutes, and FFTW cannot stop it, so an interrupt ends the process from
  // the watch; nothing has been written by then.
  std::vector<PClip> Create(const std::vector<PClip>& sources) {
    std::optional<InterruptWatch> watch;
    watch.emplace("interrupted while planning the FFTs; nothing was written");
    // The instances plan the transforms of the filtered plane; cached plans need no lock.
    const std::unique_ptr<WisdomCache> wisdom = OpenSpectralWisdom(options.wisdom, arguments->Call(), vi);
    std::vector<PClip> made;
    for (const PClip& source : sources) {
      try {
        made.push_back(host->CreateInstance(source, arguments->Values()));
      } catch (const ScriptError& e) {
        throw Refusal(e, made.empty());
      }
    }
    watch.reset();  // saving writes a temporary file, which an interrupt must not leave behind
    wisdom->Save();
    return made;
  }

  // The first instance's failure is the filter's refusal of the arguments or the clip, a
  // usage error, unless it is one of the filter's own failures to get its workspace; a later
  // instance's (the same arguments were accepted once) is a failure of the run. The
  // plug-in's failures reach the host as text only, so its two workspace messages are the
  // one place that text decides.
  Failure Refusal(const ScriptError& e, bool first) const {
    if (!first || IsSpectralWorkspaceFailure(e.what())) return Failure(FailureKind::kRuntime, e.what());
    // The filter's range messages name several arguments; say which one failed.
    const std::optional<NamedText> failing = arguments->AloneFailing(e.what(), vi);
    if (!failing) return Failure(FailureKind::kUsage, e.what());
    return Failure(FailureKind::kUsage, std::string(e.what()) + "\nzelkor: the argument that fails is " +
                                            failing->first + "=" + failing->second);
  }
};

PluginFilter::PluginFilter(PluginFilterOptions options) : state_(std::make_unique<State>()) {
  state_->options = std::move(options);
  State* state = state_.get();
  FilterSpec* spec = &spec_;
  DeclareSpectralFilter(SpectralCall({}), spec_);
  spec_.yuy2For422 = true;
  spec_.accept = [state, spec](const ClipFormat& clip, const ReportLine& say) {
    state->Accept(clip, say, *spec);
  };
  // The names and types the loaded plug-in registered.
  spec_.describeArguments = [state] {
    if (!state->host) state->host = std::make_unique<FilterHost>(state->PluginPath());
    return DescribeArguments(state->host->FilterSignature());
  };
  spec_.create = [state](const std::vector<PClip>& sources, const VideoInfo&) {
    return state->Create(sources);
  };
  spec_.environment = [state]() -> IScriptEnvironment* { return &state->host->Environment(); };
}

PluginFilter::~PluginFilter() = default;

}  // namespace zelkor
