/*
 * Loads a plug-in into its own frame-server environment and makes filter clips by invoking a
 * function looked up there by name. The constructor throws unless that function is registered, so
 * the later lookups use the result of Find unchecked. Loading errors become runtime Failures,
 * while a ScriptError raised during an invocation passes through to the caller.
 */
#include "cli/filter_host.h"

#include "core/failure.h"

namespace zelkor {

FilterHost::FilterHost(const std::string& pluginPath) {
  try {
    plugin_ = std::make_unique<Plugin>(pluginPath, env_);
  } catch (const ScriptError& e) {
    throw Failure(FailureKind::kRuntime, e.what());
  }
  if (!env_.Functions().Find(kFilterFunction))
    throw Failure(FailureKind::kRuntime,
                  "the plug-in " + pluginPath + " does not provide " + kFilterFunction);
}

const Signature& FilterHost::FilterSignature() const {
  return env_.Functions().Find(kFilterFunction)->signature;
}

const std::string& FilterHost::FilterName() const { return env_.Functions().Find(kFilterFunction)->name; }

PClip FilterHost::CreateInstance(const PClip& source, const std::vector<NamedValue>& arguments) {
  AVSValue result = env_.InvokeValues(kFilterFunction, {AVSValue(source)}, arguments);
  // A plug-in's fault, not the user's: a null clip would crash the first frame.
  if (!result.IsClip() || !result.AsClip())
    throw Failure(FailureKind::kRuntime,
                  std::string("the plug-in's ") + kFilterFunction + " returned no clip");
  return result.AsClip();
}

std::string DescribeArguments(const Signature& signature) {
  std::string text, line;
  for (const SignatureParam& p : signature.Params()) {
    // A parameter without a name cannot be given as NAME=VALUE, so it is left out.
    if (p.name.empty()) continue;
    const char* type = p.type == ArgType::Float  ? "float"
                       : p.type == ArgType::Int  ? "int"
                       : p.type == ArgType::Bool ? "bool"
                       : p.type == ArgType::Clip ? "clip"
                                                 : "string";
    const std::string item = p.name + " (" + type + ")";
    // Lines of about 76 characters, each starting with two spaces.
    if (!line.empty() && line.size() + item.size() + 2 > 74) {
      // The 2 counts the ", " separator: after 60 characters an item of 12 still fits (74), one of
      // 13 wraps.
      text += "  " + line + ",\n";
      line.clear();
    }
    line += (line.empty() ? "" : ", ") + item;
  }
  if (!line.empty()) text += "  " + line + "\n";
  return text;
}

}  // namespace zelkor
