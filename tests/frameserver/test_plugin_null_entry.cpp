// Test plug-in whose entry returns no description.
#include "interface/plugin_interface.h"

extern "C" __attribute__((visibility("default"))) const char* ZELKOR_PLUGIN_CALL
AvisynthPluginInit2(IScriptEnvironment*) {
  return nullptr;
}
