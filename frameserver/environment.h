// The script environment the frame server hands to plug-ins: error reporting, frame
// allocation and copy-on-write, the function registry, and calling registered functions
// with arguments bound against their signatures.
//
// Thread safety: ThrowError, NewVideoFrame and MakeWritable may be called from any
// number of workers at once; AddFunction and Invoke belong to the thread that builds
// the graph.
#pragma once

#include <string>
#include <vector>

#include "frameserver/registry.h"
#include "frameserver/script_error.h"
#include "frameserver/signature.h"
#include "interface/plugin_interface.h"

namespace zelkor {

class ScriptEnvironment : public IScriptEnvironment {
 public:
  ScriptEnvironment() = default;
  ScriptEnvironment(const ScriptEnvironment&) = delete;
  ScriptEnvironment& operator=(const ScriptEnvironment&) = delete;

  // Throws ScriptError for a null name or callback and for a bad signature.
  void AddFunction(const char* name, const char* params, ApplyFunc apply, void* user_data) override;
  // Formats printf-style, without truncation, and throws ScriptError with the result.
  [[noreturn]] void ThrowError(const char* format, ...) override;
  // A frame held by more than one handle is replaced by a copy (returns true); a frame
  // held once is left alone (returns false). Throws ScriptError for a null handle or a
  // frame this frame server did not allocate.
  bool MakeWritable(PVideoFrame* frame) override;
  // Throws ScriptError for a format frames cannot have.
  PVideoFrame NewVideoFrame(const VideoInfo& vi) override;

  // Binds the values against the function's signature and calls it; returns its
  // result. NAME=VALUE texts are parsed by parameter type (see ArgumentBinder).
  // Failures of lookup, binding or the function itself arrive as ScriptError; any
  // other exception from the function is turned into one naming the function, except
  // std::bad_alloc, which passes as it is.
  AVSValue Invoke(const std::string& name, const std::vector<AVSValue>& positional,
                  const std::vector<NamedText>& named = {});
  AVSValue InvokeValues(const std::string& name, const std::vector<AVSValue>& positional,
                        const std::vector<NamedValue>& named);

  FunctionRegistry& Functions() { return functions_; }
  const FunctionRegistry& Functions() const { return functions_; }

 private:
  const RegisteredFunction& Lookup(const std::string& name) const;
  AVSValue Call(const RegisteredFunction& function, const std::vector<AVSValue>& args);

  FunctionRegistry functions_;
};

}  // namespace zelkor
