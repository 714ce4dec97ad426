#include "gst/spectral_run.h"

#include "core/failure.h"
#include "spectrum/wisdom.h"
#include "plugin/create_zelkor.h"
#include "plugin/spectral_call.h"

namespace zelkor {

namespace {

constexpr const char* kSpectralFunction = "Zelkor";

// The workspaces per luma sample: float samples, the complex half spectrum and its float
// power, with some to spare (as the command counts them).
constexpr uint64_t kWorkspaceBytesPerSample = 20;

}  // namespace

SpectralRun::SpectralRun(std::vector<NamedValue> settings, bool wisdom)
    : settings_(std::move(settings)), wisdom_(wisdom) {
  env_.AddFunction(kSpectralFunction, SpectralSignature(), CreateZelkor, nullptr);
  spec_.name = kSpectralFunction;
  const SpectralCall call(settings_);
  spec_.maxInstances = call.AccumulatesOverFrames() ? 1 : 0;
  measures_ = call.PlannerMeasures();
  spec_.bytesPerInstance = [](const VideoInfo& vi) {
    return kWorkspaceBytesPerSample * static_cast<uint64_t>(vi.width) * static_cast<uint64_t>(vi.height);
  };
  spec_.create = [this](const std::vector<PClip>& sources, const VideoInfo&) { return Create(sources); };
  spec_.environment = [this]() -> IScriptEnvironment* { return &env_; };
}

// The first instance's failure is the filter's refusal of its settings for this clip; a
// later one's (the same settings were accepted once) is a failure of the run.
std::vector<PClip> SpectralRun::Create(const std::vector<PClip>& sources) {
  // The command's cache: the element plans as the command does on this machine.
  WisdomCache wisdom(wisdom_ && measures_ ? WisdomPath() : std::string());
  std::vector<PClip> made;
  for (const PClip& source : sources) {
    try {
      made.push_back(env_.InvokeValues(kSpectralFunction, {AVSValue(source)}, settings_).AsClip());
    } catch (const ScriptError& e) {
      throw Failure(made.empty() ? FailureKind::kUsage : FailureKind::kRuntime, e.what());
    }
  }
  wisdom.Save();
  return made;
}

}  // namespace zelkor
