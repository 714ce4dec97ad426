// The library's only export: registers the script function with the host.
#include <dlfcn.h>
#include <fftw3.h>

#include "plugin/create_zelkor.h"

namespace {

// FFTW keeps its planner in static memory that only fftwf_cleanup frees, and a plug-in
// cannot call that without breaking a host that shares the library. So FFTW stays loaded
// when the plug-in is unloaded: its memory stays reachable and serves the next load,
// instead of being lost with every unload.
void KeepFftwLoaded() {
  Dl_info fftw{}, self{};
  if (!dladdr(reinterpret_cast<void*>(&fftwf_execute), &fftw) ||
      !dladdr(reinterpret_cast<void*>(&KeepFftwLoaded), &self) || fftw.dli_fbase == self.dli_fbase) {
    return;  // unknown, or linked into this library
  }
  if (void* handle = dlopen(fftw.dli_fname, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE))
    dlclose(handle);  // the flag stays; the count goes back
}

}  // namespace

extern "C" __attribute__((visibility("default"))) const char* ZELKOR_PLUGIN_CALL
AvisynthPluginInit2(IScriptEnvironment* env) {
  KeepFftwLoaded();
  env->AddFunction("Zelkor", zelkor::SpectralSignature(), zelkor::CreateZelkor, nullptr);
  return "`Zelkor' Zelkor plugin";
}
