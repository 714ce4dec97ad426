// Test plug-in: a "Zelkor" that hands back nothing where the command expects something,
// chosen by MODE: 0 returns a null clip, 1 a clip whose frames are null, 2 a clip whose
// frames are null from frame 1 on. A MODE outside these returns the clip.
#include "interface/plugin_interface.h"

namespace {

class NullFrames : public IClip {
 public:
  NullFrames(PClip child, int firstNull) : child_(child), firstNull_(firstNull) {}
  PVideoFrame GetFrame(int n, IScriptEnvironment* env) override {
    PVideoFrame frame = child_->GetFrame(n, env);
    return n >= firstNull_ ? PVideoFrame() : frame;
  }
  bool GetParity(int n) override { return child_->GetParity(n); }
  void GetAudio(void* buffer, int64_t start, int64_t count, IScriptEnvironment* env) override {
    child_->GetAudio(buffer, start, count, env);
  }
  void SetCacheHints(int hints, int range) override { child_->SetCacheHints(hints, range); }
  const VideoInfo& GetVideoInfo() override { return child_->GetVideoInfo(); }

 private:
  PClip child_;
  int firstNull_;
};

AVSValue Create(AVSValue args, void*, IScriptEnvironment*) {
  const int mode = args[1].Defined() ? args[1].AsInt() : -1;
  if (mode == 0) return AVSValue(PClip());
  if (mode == 1) return AVSValue(PClip(new NullFrames(args[0].AsClip(), 0)));
  if (mode == 2) return AVSValue(PClip(new NullFrames(args[0].AsClip(), 1)));
  return args[0];
}

}  // namespace

extern "C" __attribute__((visibility("default"))) const char* ZELKOR_PLUGIN_CALL
AvisynthPluginInit2(IScriptEnvironment* env) {
  env->AddFunction("Zelkor", "c[MODE]i", Create, nullptr);
  return "null Zelkor test plugin";
}
