#include "cli/filter_host.h"

#include "cli/command_error.h"
#include "cli/feed_clip.h"
#include "plugin/spectral_call.h"

namespace zelkor {

FilterHost::FilterHost(const std::string& pluginPath) {
  try {
    plugin_ = std::make_unique<Plugin>(pluginPath, env_);
  } catch (const ScriptError& e) {
    throw CommandError(kExitRuntime, e.what());
  }
  if (!env_.Functions().Find(kFilterFunction))
    throw CommandError(kExitRuntime, "the plug-in " + pluginPath + " does not provide " + kFilterFunction);
}

const Signature& FilterHost::FilterSignature() const {
  return env_.Functions().Find(kFilterFunction)->signature;
}

const std::string& FilterHost::FilterName() const { return env_.Functions().Find(kFilterFunction)->name; }

PipelineWorker FilterHost::CreateInstance(const VideoInfo& vi, const std::vector<NamedValue>& arguments) {
  FeedClip* feed = new FeedClip(vi);
  PClip source(feed);
  try {
    AVSValue result = env_.InvokeValues(kFilterFunction, {AVSValue(source)}, arguments);
    // A plug-in's fault, not the user's: a null clip would crash the first frame.
    if (!result.IsClip() || !result.AsClip())
      throw CommandError(kExitRuntime, std::string("the plug-in's ") + kFilterFunction + " returned no clip");
    ++instancesMade_;
    return PipelineWorker{feed, result.AsClip()};
  } catch (const ScriptError& e) {
    const bool resources = instancesMade_ > 0 || IsSpectralWorkspaceFailure(e.what());
    throw CommandError(resources ? kExitRuntime : kExitUsage, e.what());
  }
}

std::string DescribeArguments(const Signature& signature) {
  std::string text, line;
  for (const SignatureParam& p : signature.Params()) {
    if (p.name.empty()) continue;
    const char* type = p.type == ArgType::Float  ? "float"
                       : p.type == ArgType::Int  ? "int"
                       : p.type == ArgType::Bool ? "bool"
                       : p.type == ArgType::Clip ? "clip"
                                                 : "string";
    const std::string item = p.name + " (" + type + ")";
    // Lines of about 76 characters, each starting with two spaces.
    if (!line.empty() && line.size() + item.size() + 2 > 74) {
      text += "  " + line + ",\n";
      line.clear();
    }
    line += (line.empty() ? "" : ", ") + item;
  }
  if (!line.empty()) text += "  " + line + "\n";
  return text;
}

}  // namespace zelkor
