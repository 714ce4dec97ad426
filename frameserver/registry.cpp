/*
 * Keeps registered functions in a map keyed by lower-case name, each stamped with a rising serial.
 * The key makes lookup ignore case, while the serial lets AddedSince and Remove tell a entry from
 * a later one of the same name.
 */
#include "frameserver/registry.h"

#include "frameserver/names.h"

namespace zelkor {

uint64_t FunctionRegistry::Add(const std::string& name, const std::string& signatureText,
                               IScriptEnvironment::ApplyFunc apply, void* userData) {
  if (name.empty()) throw ScriptError("AddFunction: empty function name");
  if (!apply) throw ScriptError("AddFunction: " + name + " has no creation callback");
  RegisteredFunction entry;
  entry.name = name;
  entry.signatureText = signatureText;
  entry.signature = Signature::Parse(name, signatureText);
  entry.apply = apply;
  entry.userData = userData;
  entry.serial = nextSerial_++;
  const uint64_t serial = entry.serial;
  // Assigns into the existing slot when the name is taken, so a pointer obtained earlier from Find
  // then shows the new entry.
  byLowerName_[LowerAscii(name)] = std::move(entry);
  return serial;
}

const RegisteredFunction* FunctionRegistry::Find(const std::string& name) const {
  const auto found = byLowerName_.find(LowerAscii(name));
  return found == byLowerName_.end() ? nullptr : &found->second;
}

std::vector<std::string> FunctionRegistry::Names() const {
  std::vector<std::string> names;
  for (const auto& entry : byLowerName_) names.push_back(entry.second.name);
  return names;
}

// The result is in name order, not registration order, and an entry replaced since the mark
// appears once, with its latest serial.
std::vector<const RegisteredFunction*> FunctionRegistry::AddedSince(uint64_t mark) const {
  std::vector<const RegisteredFunction*> added;
  for (const auto& entry : byLowerName_) {
    if (entry.second.serial >= mark) added.push_back(&entry.second);
  }
  return added;
}

bool FunctionRegistry::Remove(const std::string& name, uint64_t serial) {
  const auto found = byLowerName_.find(LowerAscii(name));
  // If "Blur" got serial 3 and "blur" later replaced it with serial 7, Remove("Blur", 3) finds 7
  // and leaves it.
  if (found == byLowerName_.end() || found->second.serial != serial) return false;
  byLowerName_.erase(found);
  return true;
}

}  // namespace zelkor
