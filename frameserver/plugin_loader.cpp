/*
 * Ties the lifetime of a loaded library to the functions it registers in the environment. The
 * constructor opens the library and Initialise runs its entry, noting by serial which registry
 * entries appeared meanwhile. Unregister takes those entries out again, and it has to run before
 * dlclose because their callbacks point into the library.
 */
#include "frameserver/plugin_loader.h"

#include <dlfcn.h>

#include <exception>

namespace zelkor {
namespace {

std::string LoaderMessage() {
  const char* message = dlerror();
  return message ? message : "unknown reason";
}

}  // namespace

Plugin::Plugin(const std::string& path, ScriptEnvironment& env) : path_(path), env_(env) {
  const std::string quoted = "\"" + path + "\"";
  if (path.find('/') == std::string::npos) {
    throw ScriptError("plug-in path " + quoted + " has no directory part; write \"./" + path +
                      "\" to load it from the current directory");
  }
  // RTLD_NOW resolves all functions at load, so a missing symbol is an error here and not a crash
  // in a later call. RTLD_LOCAL keeps the library's symbols from being used to resolve those of
  // libraries loaded later.
  handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle_) throw ScriptError("cannot load plug-in " + quoted + ": " + LoaderMessage());
  try {
    Initialise(quoted);
  } catch (...) {
    // A destructor does not run when its constructor throws, so the same teardown is repeated here
    // in the same order.
    Unregister();
    dlclose(handle_);
    throw;
  }
}

void Plugin::Initialise(const std::string& quoted) {
  // Clears any older error, so that LoaderMessage cannot report it if dlsym yields null without
  // setting one.
  dlerror();
  void* symbol = dlsym(handle_, ZELKOR_PLUGIN_ENTRY_NAME);
  if (!symbol) {
    throw ScriptError("plug-in " + quoted + " has no entry " ZELKOR_PLUGIN_ENTRY_NAME ": " + LoaderMessage());
  }
  const auto entry = reinterpret_cast<PluginInitFunction>(symbol);
  const std::string failed = "plug-in " + quoted + " failed to initialise: ";
  const uint64_t mark = env_.Functions().NextSerial();
  const char* description = nullptr;
  try {
    description = entry(&env_);
  } catch (const std::exception& error) {
    RecordAddedSince(mark);  // so that the caller's cleanup removes them
    // The text is copied into a ScriptError while the library is still open; the plug-in's own
    // exception object may need library code and must not outlive dlclose.
    throw ScriptError(failed + error.what());
  } catch (...) {
    RecordAddedSince(mark);
    throw ScriptError(failed + "unknown exception");
  }
  RecordAddedSince(mark);
  if (!description) {
    throw ScriptError("plug-in " + quoted + ": " ZELKOR_PLUGIN_ENTRY_NAME " returned no description");
  }
  description_ = description;
}

void Plugin::RecordAddedSince(uint64_t mark) {
  // Names and serials are copied because the pointers lead into the registry and would dangle once
  // an entry is removed.
  for (const RegisteredFunction* function : env_.Functions().AddedSince(mark)) {
    registered_.emplace_back(function->name, function->serial);
  }
}

Plugin::~Plugin() {
  Unregister();
  dlclose(handle_);
}

std::vector<std::string> Plugin::FunctionNames() const {
  std::vector<std::string> names;
  for (const auto& entry : registered_) names.push_back(entry.first);
  return names;
}

void Plugin::Unregister() {
  for (const auto& entry : registered_) env_.Functions().Remove(entry.first, entry.second);
  registered_.clear();
}

}  // namespace zelkor
