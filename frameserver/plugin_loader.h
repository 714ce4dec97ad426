// Loading one plug-in library: dlopen by an explicit path, its entry called with the
// environment, its functions unregistered and the library closed again on destruction.
//
// Order of teardown: every clip a plug-in made runs the plug-in's code (its vtable lives
// in the library), so release all such clips before the Plugin, and destroy the Plugin
// before its ScriptEnvironment. Declaring them as environment, plugin, clips gives that
// order for free.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "frameserver/environment.h"

namespace zelkor {

class Plugin {
 public:
  // `path` must contain a '/' ("./libzelkor.so" for the current directory): a bare
  // name would make dlopen search the library path, and the frame server loads only
  // what it is pointed at. Throws ScriptError for a bare name, a library that cannot
  // be loaded (with the loader's own reason), a missing entry, an entry that fails
  // (functions it registered are removed again) and an entry returning no description.
  Plugin(const std::string& path, ScriptEnvironment& env);
  ~Plugin();
  Plugin(const Plugin&) = delete;
  Plugin& operator=(const Plugin&) = delete;

  const std::string& Path() const { return path_; }
  // The entry's description string, copied: the original goes with the library.
  const std::string& Description() const { return description_; }
  // Names the entry registered.
  std::vector<std::string> FunctionNames() const;

 private:
  void Initialise(const std::string& quotedPath);
  void RecordAddedSince(uint64_t mark);
  void Unregister();

  std::string path_;
  ScriptEnvironment& env_;
  void* handle_ = nullptr;
  std::string description_;
  std::vector<std::pair<std::string, uint64_t>> registered_;  // name and registry serial
};

}  // namespace zelkor
