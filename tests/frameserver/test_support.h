// Small helpers shared by the frame-server tests.
#pragma once

#include <functional>
#include <string>

#include "frameserver/script_error.h"
#include "interface/plugin_interface.h"

namespace zelkor::test {

inline VideoInfo MakeInfo(int pixelType, int width, int height, int frames = 1) {
  VideoInfo vi;
  vi.pixel_type = pixelType;
  vi.width = width;
  vi.height = height;
  vi.num_frames = frames;
  vi.fps_numerator = 25;
  vi.fps_denominator = 1;
  return vi;
}

// The message of the ScriptError that `action` throws; fails the test when it throws
// nothing or something else.
inline std::string ScriptErrorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const ScriptError& error) {
    return error.what();
  } catch (const std::exception& error) {
    ADD_FAILURE() << "expected a ScriptError, got another exception: " << error.what();
    return {};
  }
  ADD_FAILURE() << "expected a ScriptError, nothing was thrown";
  return {};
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

}  // namespace zelkor::test
