// The plug-in loaded into our frame-server environment, and the filter instances that
// the command makes from it. Instances must be released before the host.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "frameserver/environment.h"
#include "frameserver/plugin_loader.h"
#include "interface/plugin_interface.h"
#include "plugin/spectral_call.h"

namespace zelkor {

// The function the command asks the loaded plug-in for.
constexpr const char* kFilterFunction = kSpectralFunction;

class FilterHost {
 public:
  // Throws Failure (kRuntime) when the plug-in cannot be loaded or lacks the filter.
  explicit FilterHost(const std::string& pluginPath);

  const Signature& FilterSignature() const;
  // The filter's name as the plug-in registered it, which its messages begin with.
  const std::string& FilterName() const;
  // One instance over `source`. Throws ScriptError with the filter's message when it refuses
  // (its arguments, the clip, or what its workspace cannot get), and Failure (kRuntime) when
  // it returns no clip.
  PClip CreateInstance(const PClip& source, const std::vector<NamedValue>& arguments);
  ScriptEnvironment& Environment() { return env_; }

 private:
  ScriptEnvironment env_;  // outlives the plug-in
  std::unique_ptr<Plugin> plugin_;
};

// "FX (float), FY (float), ..., INFO (bool)" for the help text, in indented lines.
std::string DescribeArguments(const Signature& signature);

}  // namespace zelkor
