// Test library that loads fine but exports no plug-in entry.
extern "C" __attribute__((visibility("default"))) int NotAPluginEntry() { return 42; }
