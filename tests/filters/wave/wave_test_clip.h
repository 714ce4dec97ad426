// Generated clips for the wave remover's tests: a textured picture that pans, with a
// moving disc and noise, optionally a striped patch that moves with the picture, and
// interference waves that may drift, roll their phase or vary their amplitude.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "filters/wave/wave_model.h"

namespace zelkor::test {

struct TestWave {
  double cyclesX;
  double cyclesY;
  double amplitude;          // in grey levels of the clip's bit depth
  double driftX = 0.0;       // cycles added per frame
  double phaseStep = 0.0;    // radians added per frame
  double modulationX = 0.0;  // amplitude * (1 + modulationX * (x / width - 0.5) * 2)
  double fieldPhase = 0.0;   // radians added on odd rows (a wave that moved between fields)
  int firstFrame = 0;        // present on frames [firstFrame, lastFrame]
  int lastFrame = 1 << 30;
};

struct TestClip {
  int width = 384;
  int height = 288;
  int frames = 6;
  int bits = 8;
  double noise = 2.0;           // standard deviation, in 8-bit grey levels
  bool stripedPatch = false;    // a striped patch that moves with the picture
  double stripeCyclesX = 40.5;  // its stripes, in cycles per picture
  double stripeCyclesY = -30.25;
  std::vector<TestWave> waves;
  // When set, the picture is this ffmpeg lavfi graph's gray frames instead of the
  // generated texture (the stripes, disc and noise are then not added).
  std::string lavfi;
};

// A plane of 16-bit samples with a pitch wider than the row, owned.
struct TestPlane {
  TestPlane(int width, int height, int bits)
      : width(width), height(height), pitch(width + 7), bits(bits), samples(size_t(pitch) * height, 0) {}
  WavePlane View() { return WavePlane{samples.data(), width, height, pitch, bits}; }
  uint16_t At(int x, int y) const { return samples[size_t(y) * pitch + x]; }
  int width, height, pitch, bits;
  std::vector<uint16_t> samples;
};

// Frame `index` of the clip, with its waves or without them (the clean picture). A lavfi
// picture that ffmpeg cannot make gives an empty plane (width 0).
TestPlane RenderFrame(const TestClip& clip, int index, bool withWaves);

// PSNR in dB of two planes of the same size and depth (infinity when equal).
double Psnr(const TestPlane& a, const TestPlane& b);

}  // namespace zelkor::test
