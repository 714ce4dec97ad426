// The library's only export: registers the script function with the host.
#include "host/create_zelkor.h"

extern "C" __attribute__((visibility("default"))) const char* ZELKOR_PLUGIN_CALL
AvisynthPluginInit2(IScriptEnvironment* env) {
  env->AddFunction("Zelkor", zelkor::kZelkorSignature, zelkor::CreateZelkor, nullptr);
  return "`Zelkor' Zelkor plugin";
}
