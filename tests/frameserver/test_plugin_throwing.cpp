// Test plug-in whose entry registers a function and then fails through the host.
#include "interface/plugin_interface.h"

namespace {

AVSValue Never(AVSValue args, void*, IScriptEnvironment*) { return args[0]; }

}  // namespace

extern "C" __attribute__((visibility("default"))) const char* ZELKOR_PLUGIN_CALL
AvisynthPluginInit2(IScriptEnvironment* env) {
  env->AddFunction("HalfLoaded", "c", Never, nullptr);
  env->ThrowError("Thrower: refused to load (%d%% sure)", 100);
  return "not reached";  // the compiler does not trust noreturn through a virtual call
}
