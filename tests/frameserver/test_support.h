// Small helpers shared by the frame-server tests.
#pragma once

#include <functional>
#include <string>

#include "frameserver/script_error.h"
#include "core/video_only_clip.h"
#include "interface/plugin_interface.h"
#include "tests/support/error_message.h"
#include "tests/support/video_info.h"

namespace zelkor::test_support {

// The message of the ScriptError that `action` throws.
inline std::string ScriptErrorOf(const std::function<void()>& action) {
  return MessageOf<ScriptError>(action);
}

// A clip that counts its own deletions, to see references come and go.
class CountingClip : public VideoOnlyClip {
 public:
  explicit CountingClip(int* deletions) : deletions_(deletions) {}
  ~CountingClip() override { ++*deletions_; }
  PVideoFrame GetFrame(int, IScriptEnvironment*) override { return {}; }

 private:
  int* deletions_;
};

}  // namespace zelkor::test_support
