// Test plug-in: registers "Echo", which returns its clip. A given N is passed on as the
// clip's cache range, so the test can see what the binder delivered through dlopen.
#include "interface/plugin_interface.h"

namespace {

AVSValue Echo(AVSValue args, void*, IScriptEnvironment* env) {
  PClip clip = args[0].AsClip();
  if (args[1].Defined()) {
    if (!args[1].IsInt()) env->ThrowError("Echo: N arrived as type '%c'", args[1].Type());
    if (args[1].AsInt() < 0) env->ThrowError("Echo: N must not be negative, got %d", args[1].AsInt());
    clip->SetCacheHints(CACHE_RANGE, args[1].AsInt());
  }
  return clip;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) const char* ZELKOR_PLUGIN_CALL
AvisynthPluginInit2(IScriptEnvironment* env) {
  env->AddFunction("Echo", "c[N]i", Echo, nullptr);
  return "`Echo' test plugin";
}
