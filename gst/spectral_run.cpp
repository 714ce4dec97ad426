#include "gst/spectral_run.h"

#include "engine/failure.h"
#include "plugin/create_zelkor.h"

namespace zelkor {

namespace {

constexpr const char* kSpectralFunction = "Zelkor";

// The workspaces per luma sample: float samples, the complex half spectrum and its float
// power, with some to spare (as the command counts them).
constexpr uint64_t kWorkspaceBytesPerSample = 20;

// Whether the settings make the filter average over the frames in order (show=2), as the
// plug-in's own binding reads them.
bool AccumulatesOverFrames(const std::vector<NamedValue>& settings) {
  std::vector<AVSValue> args(1 + settings.size());
  for (size_t i = 0; i < settings.size(); ++i) args[i + 1] = settings[i].second;
  return BindSettings(AVSValue(args.data(), static_cast<int>(args.size()))).show ==
         ShowMode::AveragedSpectrum;
}

}  // namespace

SpectralRun::SpectralRun(std::vector<NamedValue> settings) : settings_(std::move(settings)) {
  env_.AddFunction(kSpectralFunction, kZelkorSignature, CreateZelkor, nullptr);
  spec_.name = kSpectralFunction;
  spec_.maxInstances = AccumulatesOverFrames(settings_) ? 1 : 0;
  spec_.bytesPerInstance = [](const VideoInfo& vi) {
    return kWorkspaceBytesPerSample * static_cast<uint64_t>(vi.width) * static_cast<uint64_t>(vi.height);
  };
  spec_.create = [this](const std::vector<PClip>& sources, const VideoInfo&) { return Create(sources); };
  spec_.environment = [this]() -> IScriptEnvironment* { return &env_; };
}

// The first instance's failure is the filter's refusal of its settings for this clip; a
// later one's (the same settings were accepted once) is a failure of the run.
std::vector<PClip> SpectralRun::Create(const std::vector<PClip>& sources) {
  std::vector<PClip> made;
  for (const PClip& source : sources) {
    try {
      made.push_back(env_.InvokeValues(kSpectralFunction, {AVSValue(source)}, settings_).AsClip());
    } catch (const ScriptError& e) {
      throw Failure(made.empty() ? FailureKind::kUsage : FailureKind::kRuntime, e.what());
    }
  }
  return made;
}

}  // namespace zelkor
