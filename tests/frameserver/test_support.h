// Small helpers shared by the frame-server tests.
#pragma once

#include <functional>
#include <string>

#include "frameserver/script_error.h"
#include "interface/plugin_interface.h"
#include "tests/support/error_message.h"
#include "tests/support/video_info.h"

namespace zelkor::test_support {

// The message of the ScriptError that `action` throws.
inline std::string ScriptErrorOf(const std::function<void()>& action) {
  return MessageOf<ScriptError>(action);
}

// A clip that counts its own deletions, to see references come and go.
class CountingClip : public IClip {
 public:
  explicit CountingClip(int* deletions) : deletions_(deletions) {}
  ~CountingClip() override { ++*deletions_; }
  PVideoFrame GetFrame(int, IScriptEnvironment*) override { return {}; }
  bool GetParity(int) override { return false; }
  void GetAudio(void*, int64_t, int64_t, IScriptEnvironment*) override {}
  void SetCacheHints(int, int) override {}
  const VideoInfo& GetVideoInfo() override { return vi_; }

 private:
  int* deletions_;
  VideoInfo vi_;
};

}  // namespace zelkor::test_support
