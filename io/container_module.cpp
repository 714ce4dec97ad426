#include "io/container_module.h"

#include <dlfcn.h>
#include <unistd.h>

#include <mutex>
#include <vector>

#include "core/program_files.h"
#include "io/io_error.h"

namespace zelkor {

namespace {

constexpr const char* kModuleName = "libzelkor_containers.so";

// Beside the program, in its installation's lib folder, and in the build tree (for the
// tests and benchmarks, which live below the build's top folder).
std::vector<std::string> Candidates() {
  std::vector<std::string> candidates = InstalledFileCandidates(kModuleName);
#ifdef ZELKOR_CONTAINERS_BUILD_PATH
  candidates.push_back(ZELKOR_CONTAINERS_BUILD_PATH);
#endif
  return candidates;
}

}  // namespace

const ContainerModule& LoadContainerModule() {
  static std::once_flag once;
  static const ContainerModule* module = nullptr;
  static std::string failure;
  std::call_once(once, [] {
    std::string tried;
    for (const std::string& path : Candidates()) {
      if (access(path.c_str(), R_OK) != 0) {
        tried += (tried.empty() ? "" : ", ") + path;
        continue;
      }
      void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
      if (!handle) {
        const char* why = dlerror();
        failure = "cannot load the container module " + path + ": " + (why ? why : "unknown reason");
        return;
      }
      using Entry = const ContainerModule* (*)();
      const auto entry = reinterpret_cast<Entry>(dlsym(handle, kContainerModuleEntry));
      if (!entry) {
        failure = "the container module " + path + " has no entry " + kContainerModuleEntry;
        return;
      }
      module = entry();  // kept loaded for the life of the process
      return;
    }
    failure = "the container module " + std::string(kModuleName) + " is not installed (looked for " + tried + ")";
  });
  if (!module) throw IoError(failure);
  return *module;
}

}  // namespace zelkor
