/*
 * Registers script functions, runs them by name, formats script errors and provides frames. Both
 * invoke forms take the same path: Lookup finds the entry, a binder matches the arguments to its
 * signature, and Call runs it; they differ only in how named arguments are given. Most failures
 * leave as ScriptError, which Call prefixes with the function's name when it converts another
 * exception.
 */
#include "frameserver/environment.h"

#include <cstdarg>
#include <cstdio>
#include <new>
#include <stdexcept>

#include "core/frame.h"

namespace zelkor {

void ScriptEnvironment::AddFunction(const char* name, const char* params, ApplyFunc apply, void* user_data) {
  if (!name) throw ScriptError("AddFunction: no function name");
  if (!params) throw ScriptError(std::string("AddFunction: ") + name + " has no signature");
  functions_.Add(name, params, apply, user_data);
}

void ScriptEnvironment::ThrowError(const char* format, ...) {
  if (!format) throw ScriptError("(error without a message)");
  va_list args;
  va_start(args, format);
  // Measuring uses up a va_list, so the first pass reads a copy and args stays fresh for the
  // second.
  va_list probeArgs;
  va_copy(probeArgs, args);
  const int length = std::vsnprintf(nullptr, 0, format, probeArgs);
  va_end(probeArgs);
  if (length < 0) {
    va_end(args);
    throw ScriptError(format);  // unformattable: the raw text still says what went wrong
  }
  // One character more for the terminator vsnprintf writes, cut off again below: a 3-character
  // message is written into 4.
  std::string message(static_cast<std::size_t>(length) + 1, '\0');
  std::vsnprintf(&message[0], message.size(), format, args);
  va_end(args);
  message.resize(static_cast<std::size_t>(length));
  throw ScriptError(message);
}

// Returns true only when *frame was replaced by a copy; other holders keep the old frame. With a
// count of one or less nothing is copied, so a pointer into the old frame must be fetched again
// only after true.
bool ScriptEnvironment::MakeWritable(PVideoFrame* frame) {
  if (!frame || !*frame) throw ScriptError("MakeWritable: no frame");
  if ((*frame)->RefCount() <= 1) return false;
  const VideoInfo* format = AllocatedFormat(**frame);
  if (!format) throw ScriptError("MakeWritable: the frame was not allocated by this frame server");
  *frame = CopyFrame(**frame, *format);
  return true;
}

PVideoFrame ScriptEnvironment::NewVideoFrame(const VideoInfo& vi) {
  try {
    // Only invalid_argument becomes a script error; anything else, such as bad_alloc, passes
    // through unchanged.
    return AllocateFrame(vi);
  } catch (const std::invalid_argument& error) {
    throw ScriptError(std::string("NewVideoFrame: ") + error.what());
  }
}

AVSValue ScriptEnvironment::Invoke(const std::string& name, const std::vector<AVSValue>& positional,
                                   const std::vector<NamedText>& named) {
  const RegisteredFunction& function = Lookup(name);
  ArgumentBinder binder(function.name, function.signature);
  return Call(function, binder.Bind(positional, named));
}

AVSValue ScriptEnvironment::InvokeValues(const std::string& name, const std::vector<AVSValue>& positional,
                                         const std::vector<NamedValue>& named) {
  const RegisteredFunction& function = Lookup(name);
  ArgumentBinder binder(function.name, function.signature);
  return Call(function, binder.BindValues(positional, named));
}

// Never returns null: an unknown name throws, listing what is registered. The reference points
// into the registry, so it must not be relied on once a function has been added.
const RegisteredFunction& ScriptEnvironment::Lookup(const std::string& name) const {
  const RegisteredFunction* function = functions_.Find(name);
  if (!function) {
    std::string known;
    for (const std::string& registered : functions_.Names()) {
      known += (known.empty() ? "" : ", ") + registered;
    }
    throw ScriptError("no function named \"" + name +
                      "\"; registered functions: " + (known.empty() ? "none" : known));
  }
  return *function;
}

AVSValue ScriptEnvironment::Call(const RegisteredFunction& function, const std::vector<AVSValue>& args) {
  // Copied before the call: the function may register others and move the entry.
  const ApplyFunc apply = function.apply;
  void* const userData = function.userData;
  const std::string name = function.name;
  try {
    return apply(AVSValue(args.data(), static_cast<int>(args.size())), userData, this);
  } catch (const ScriptError&) {
    // Passed on as it is, so an error from a nested Invoke does not gain the name of each outer
    // function from the handlers below.
    throw;
  } catch (const std::bad_alloc&) {
    throw;  // no fault of the script: the caller decides what running out of memory means
  } catch (const std::exception& error) {
    throw ScriptError(name + ": " + error.what());
  } catch (...) {
    throw ScriptError(name + ": failed with an unknown exception");
  }
}

}  // namespace zelkor
