// The plug-in loaded into our frame-server environment, and the filter instances that
// the command makes from it. Instances must be released before the host.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "cli/frame_pipeline.h"
#include "frameserver/environment.h"
#include "frameserver/plugin_loader.h"

namespace zelkor {

constexpr const char* kFilterFunction = "Zelkor";

class FilterHost {
 public:
  // Throws CommandError (status 1) when the plug-in cannot be loaded or lacks the filter.
  explicit FilterHost(const std::string& pluginPath);

  const Signature& FilterSignature() const;
  // The filter's name as the plug-in registered it, which its messages begin with.
  const std::string& FilterName() const;
  // One instance over its own feed clip. The first instance's failure is the filter's
  // refusal of the arguments or the clip: a CommandError with status 2 and the filter's
  // message. What the workspace cannot get, and any failure of a later instance (the
  // same arguments were accepted once), is a run-time failure, status 1.
  PipelineWorker CreateInstance(const VideoInfo& vi, const std::vector<NamedValue>& arguments);
  ScriptEnvironment& Environment() { return env_; }

 private:
  ScriptEnvironment env_;  // outlives the plug-in
  std::unique_ptr<Plugin> plugin_;
  int instancesMade_ = 0;
};

// "FX (float), FY (float), ..., INFO (bool)" for the help text, in indented lines.
std::string DescribeArguments(const Signature& signature);

}  // namespace zelkor
