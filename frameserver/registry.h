// The script functions that plug-ins register: name, signature, creation callback and
// user data. Names are looked up case-insensitively. Registering a name again replaces
// the earlier entry (a later plug-in overrides), so loading is never refused over a name.
// Not thread safe: registration and lookup happen on the thread that builds the graph.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "frameserver/signature.h"
#include "interface/plugin_interface.h"

namespace zelkor {

struct RegisteredFunction {
  std::string name;  // as registered
  std::string signatureText;
  Signature signature;
  IScriptEnvironment::ApplyFunc apply = nullptr;
  void* userData = nullptr;
  uint64_t serial = 0;  // increases with every registration; tells entries apart
};

class FunctionRegistry {
 public:
  // Parses the signature first, so a bad one (ScriptError) registers nothing.
  // Returns the serial of the new entry.
  uint64_t Add(const std::string& name, const std::string& signatureText, IScriptEnvironment::ApplyFunc apply,
               void* userData);
  // Null when no function has the name.
  const RegisteredFunction* Find(const std::string& name) const;
  // Registered names, as registered, in case-insensitive order.
  std::vector<std::string> Names() const;

  // The serial the next registration will get; entries at or above a mark taken before
  // loading a plug-in are the ones that plug-in added.
  uint64_t NextSerial() const { return nextSerial_; }
  std::vector<const RegisteredFunction*> AddedSince(uint64_t mark) const;
  // Removes the entry only while it is still the one with that serial, so a plug-in
  // going away does not drop a function that another one registered after it.
  bool Remove(const std::string& name, uint64_t serial);

 private:
  std::map<std::string, RegisteredFunction> byLowerName_;
  uint64_t nextSerial_ = 1;
};

}  // namespace zelkor
