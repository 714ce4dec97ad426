// Shared pieces of the plug-in tests: the loaded plug-in with its environment, a probe
// clip that records what the filter asks of its source, and small frames with noise and
// one cosine interference.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "frameserver/environment.h"
#include "frameserver/memory_clip.h"
#include "frameserver/plugin_loader.h"
#include "interface/plugin_interface.h"
#include "tests/support/video_info.h"

namespace zelkor::test_support {

// What a ProbeClip was asked; it outlives the clip so that its deletion can be seen.
struct ProbeRecord {
  bool destroyed = false;
  int cacheHints = -1;
  int cacheRange = -1;
  int framesAsked = 0;
  int parityAsked = -1;
  void* audioBuffer = nullptr;
  int64_t audioStart = -1;
  int64_t audioCount = -1;
  IScriptEnvironment* audioEnv = nullptr;
};

// A source that has a format but no pictures: enough for construction and forwarding.
class ProbeClip : public IClip {
 public:
  ProbeClip(const VideoInfo& vi, ProbeRecord* record) : vi_(vi), record_(record) {}
  ~ProbeClip() override { record_->destroyed = true; }
  PVideoFrame GetFrame(int, IScriptEnvironment*) override {
    ++record_->framesAsked;
    return {};
  }
  bool GetParity(int n) override {
    record_->parityAsked = n;
    return n == 7;
  }
  void GetAudio(void* buf, int64_t start, int64_t count, IScriptEnvironment* env) override {
    record_->audioBuffer = buf;
    record_->audioStart = start;
    record_->audioCount = count;
    record_->audioEnv = env;
  }
  void SetCacheHints(int cachehints, int frame_range) override {
    record_->cacheHints = cachehints;
    record_->cacheRange = frame_range;
  }
  const VideoInfo& GetVideoInfo() override { return vi_; }

 private:
  VideoInfo vi_;
  ProbeRecord* record_;
};

// Fills bytes with centre +- spread from a fixed linear congruential sequence.
inline void FillNoise(std::vector<uint8_t>& bytes, int centre, int spread, uint32_t seed) {
  uint32_t state = seed;
  for (uint8_t& b : bytes) {
    state = state * 1664525u + 1013904223u;
    const int offset = static_cast<int>((state >> 16) % static_cast<uint32_t>(2 * spread + 1)) - spread;
    b = static_cast<uint8_t>(centre + offset);
  }
}

// Adds amplitude * cos(2 pi (column x / width + rowOffset y / height)) to the samples
// sample(x, y) = bytes[first + y * rowStride + x * step]. Its spectrum peak sits in
// column `column` and, for a negative rowOffset, in row height + rowOffset.
inline void AddCosine(std::vector<uint8_t>& bytes, int first, int step, int rowStride, int width, int height,
                      int column, int rowOffset, double amplitude) {
  const double pi = std::acos(-1.0);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      uint8_t& b = bytes[static_cast<size_t>(first + y * rowStride + x * step)];
      const double phase =
          2.0 * pi * (static_cast<double>(column) * x / width + static_cast<double>(rowOffset) * y / height);
      const long v = std::lround(b + amplitude * std::cos(phase));
      b = static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
    }
  }
}

// A YV12 frame with noise in every plane (luma near 128, chroma near 100 and 160).
inline FrameBytes NoisyYV12(int width, int height, uint32_t seed) {
  FrameBytes f;
  f.y.resize(static_cast<size_t>(width) * height);
  f.u.resize(static_cast<size_t>(width / 2) * (height / 2));
  f.v.resize(f.u.size());
  FillNoise(f.y, 128, 10, seed);
  FillNoise(f.u, 100, 10, seed + 1);
  FillNoise(f.v, 160, 10, seed + 2);
  return f;
}

// A YUY2 frame (rows Y0 U Y1 V) with noise in every component.
inline FrameBytes NoisyYUY2(int width, int height, uint32_t seed) {
  FrameBytes f;
  f.y.resize(static_cast<size_t>(2 * width) * height);
  std::vector<uint8_t> luma(static_cast<size_t>(width) * height), chroma(luma.size());
  FillNoise(luma, 128, 10, seed);
  FillNoise(chroma, 130, 10, seed + 1);
  for (size_t i = 0; i < luma.size(); ++i) {
    f.y[2 * i] = luma[i];
    f.y[2 * i + 1] = chroma[i];
  }
  return f;
}

// The Y, U and V samples of a frame, each packed by itself; for YUY2 the luma bytes, the
// bytes 4k + 1 and the bytes 4k + 3 of the rows.
inline std::array<std::vector<uint8_t>, 3> Components(const FrameBytes& f, bool yuy2) {
  if (!yuy2) return {f.y, f.u, f.v};
  std::array<std::vector<uint8_t>, 3> c;
  for (size_t i = 0; i < f.y.size(); ++i) c[i % 2 == 0 ? 0 : i % 4 == 1 ? 1 : 2].push_back(f.y[i]);
  return c;
}

inline double MeanSquaredError(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  double sum = 0.0;
  for (size_t i = 0; i < a.size(); ++i) sum += (double(a[i]) - b[i]) * (double(a[i]) - b[i]);
  return sum / static_cast<double>(a.size());
}

inline bool AllEqualTo(const std::vector<uint8_t>& bytes, uint8_t value) {
  for (uint8_t b : bytes)
    if (b != value) return false;
  return true;
}

// The plug-in loaded from its built file, and calls of its function. Clips made here must
// go before the fixture does: they run code of the library.
class LoadedPlugin : public ::testing::Test {
 protected:
  PClip Zelkor(const PClip& source, const std::vector<NamedText>& named) {
    return env.Invoke("Zelkor", {AVSValue(source)}, named).AsClip();
  }
  FrameBytes Frame(const PClip& clip, int n = 0) {
    const PVideoFrame frame = clip->GetFrame(n, &env);
    return BytesFromFrame(*frame, clip->GetVideoInfo());
  }

  ScriptEnvironment env;
  Plugin plugin{ZELKOR_PLUGIN_PATH, env};
};

}  // namespace zelkor::test_support
