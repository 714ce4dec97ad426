// Test plug-in: a "Zelkor" that fails in the ways instance creation can fail, chosen by
// MODE: 0 runs short of memory (std::bad_alloc), 1 reports that its workspace could not
// be had, 2 accepts the first instance and refuses every later one, 3 refuses the
// arguments. A MODE outside these returns the clip.
#include <new>

#include "interface/plugin_interface.h"

namespace {

int calls = 0;

AVSValue Create(AVSValue args, void*, IScriptEnvironment* env) {
  const int mode = args[1].Defined() ? args[1].AsInt() : -1;
  ++calls;
  if (mode == 0) throw std::bad_alloc();
  if (mode == 1) env->ThrowError("%s", "Zelkor: not enough memory for the spectrum workspace");
  if (mode == 2 && calls > 1) env->ThrowError("Zelkor: instance %d could not be made", calls);
  if (mode == 3) env->ThrowError("Zelkor: mode 3 is refused");
  return args[0];
}

}  // namespace

extern "C" __attribute__((visibility("default"))) const char* ZELKOR_PLUGIN_CALL
AvisynthPluginInit2(IScriptEnvironment* env) {
  env->AddFunction("Zelkor", "c[MODE]i", Create, nullptr);
  return "failing Zelkor test plugin";
}
