#include "gst/spectral_run.h"

#include "core/failure.h"
#include "spectrum/wisdom.h"
#include "plugin/create_zelkor.h"
#include "plugin/spectral_call.h"

namespace zelkor {

SpectralRun::SpectralRun(std::vector<NamedValue> settings, bool wisdom)
    : settings_(std::move(settings)), wisdom_(wisdom) {
  env_.AddFunction(kSpectralFunction, SpectralSignature(), CreateZelkor, nullptr);
  DeclareSpectralFilter(SpectralCall(settings_), spec_);
  spec_.create = [this](const std::vector<PClip>& sources, const VideoInfo& vi) { return Create(sources, vi); };
  spec_.environment = [this]() -> IScriptEnvironment* { return &env_; };
}

// The first instance's failure is the filter's refusal of its settings for this clip; a
// later one's (the same settings were accepted once) is a failure of the run.
std::vector<PClip> SpectralRun::Create(const std::vector<PClip>& sources, const VideoInfo& vi) {
  // The command's cache: the element plans as the command does on this machine.
  const std::unique_ptr<WisdomCache> wisdom = OpenSpectralWisdom(wisdom_, SpectralCall(settings_), vi);
  std::vector<PClip> made;
  for (const PClip& source : sources) {
    try {
      made.push_back(env_.InvokeValues(kSpectralFunction, {AVSValue(source)}, settings_).AsClip());
    } catch (const ScriptError& e) {
      throw Failure(made.empty() ? FailureKind::kUsage : FailureKind::kRuntime, e.what());
    }
  }
  wisdom->Save();
  return made;
}

}  // namespace zelkor
