// The built-in sample: deterministic moving picture content with known periodic
// interference, for the demo and the tests.
#pragma once

#include <cstdint>

namespace zelkor {

struct Interference {
  double cyclesX;    // cycles across the width (whole ones sit on the spectrum's grid)
  double cyclesY;    // cycles down the height (negative: the other diagonal)
  double amplitude;  // in grey levels
};

// Rolling hum bars: amplitude cos(2 pi (cycles y / height - rate frame) + 1).
struct HumBars {
  double cycles = 0.0;
  double rate = 0.0;       // cycles a frame; positive: the bands move down
  double amplitude = 0.0;  // in grey levels; 0: none
};

struct DemoClipSpec {
  int width = 720;
  int height = 576;
  int frames = 75;
  int fpsNum = 25;
  int fpsDen = 1;
  // Found by the default settings (fx 10, fy -10) and by fx2=25 fy2=15 respectively.
  Interference interference[2] = {{36, -29, 9.0}, {90, 43, 6.0}};
  int interferenceCount = 2;
  HumBars hum;
};

// The second sample: one wave off the cycle grid, which the spectral filter leaves much
// of and the wave remover takes out.
DemoClipSpec OffGridDemoSpec();

// The third sample: rolling hum bars and no wave, which only the hum remover takes out.
DemoClipSpec HumDemoSpec();

// Writes frame `index` of the clean content (withInterference false) or of the damaged
// clip into 4:2:0 planes. Chroma planes are width/2 x height/2.
void RenderDemoFrame(const DemoClipSpec& spec, int index, bool withInterference, uint8_t* y, int pitchY,
                     uint8_t* u, uint8_t* v, int pitchC);

// PSNR in dB of two 8-bit planes (infinity when they are equal).
double PlanePsnr(const uint8_t* a, int pitchA, const uint8_t* b, int pitchB, int width, int height);

}  // namespace zelkor
