/*
 * Computes the demo's pictures from formulas and measures how far one plane is from another.
 * RenderDemoFrame takes each luma pixel from Luma's clean scene, adds hum and waves when asked and
 * rounds once at the end; chroma carries no interference. Nothing is kept between calls, so a
 * clean frame can be rendered again from the same spec and index and compared with PlanePsnr.
 */
#include "cli/demo_clip.h"

#include <cmath>
#include <limits>

#include "core/integer_hash.h"

namespace zelkor {

namespace {

constexpr double kPi = 3.14159265358979323846;

uint8_t ToByte(double v) {
  if (v <= 0.0) return 0;
  if (v >= 255.0) return 255;
  return static_cast<uint8_t>(v + 0.5);
}

// Soft-edged disc: 1 inside, 0 outside, a ramp of `edge` pixels between.
double Disc(double x, double y, double cx, double cy, double radius, double edge) {
  const double d = std::sqrt((x - cx) * (x - cx) + (y - cy) * (y - cy));
  if (d <= radius) return 1.0;
  if (d >= radius + edge) return 0.0;
  return 1.0 - (d - radius) / edge;
}

double Luma(const DemoClipSpec& s, int index, int x, int y) {
  // Time in seconds, so motion keeps its speed at other frame rates: frame 50 at 25/1 is t = 2.
  const double t = index / static_cast<double>(s.fpsNum) * s.fpsDen;
  const double w = s.width, h = s.height;
  // Sky-to-ground gradient with a slow pan.
  double value = 60.0 + 110.0 * (y / h) + 15.0 * std::sin(2.0 * kPi * (x / w + 0.05 * t));
  // Two moving objects.
  const double sun = Disc(x, y, w * (0.2 + 0.15 * t), h * 0.3, h * 0.12, 6.0);
  // Blends toward grey 215 by the disc's cover: 115 under a cover of 0.5 becomes 165. The ball is
  // blended second and so hides the sun where they overlap.
  value += (215.0 - value) * sun;
  const double ball = Disc(x, y, w * 0.7, h * (0.75 - 0.1 * std::sin(2.0 * t)), h * 0.08, 3.0);
  value += (35.0 - value) * ball;
  // Fine texture that does not move, like film grain baked into a still background.
  value += static_cast<double>(IntegerHash(static_cast<uint32_t>(y * 7919 + x)) % 9) - 4.0;
  // The hash has added -4 to 4 by position alone. The sum is not clamped here, so interference is
  // added before ToByte cuts it off.
  return value;
}

}  // namespace

void RenderDemoFrame(const DemoClipSpec& spec, int index, bool withInterference, uint8_t* y, int pitchY,
                     uint8_t* u, uint8_t* v, int pitchC) {
  for (int r = 0; r < spec.height; ++r) {
    const double hum =
        withInterference && spec.hum.amplitude > 0.0
            ? spec.hum.amplitude *
                  std::cos(2.0 * kPi * (spec.hum.cycles * r / spec.height - spec.hum.rate * index) + 1.0)
            : 0.0;
    for (int c = 0; c < spec.width; ++c) {
      double value = Luma(spec, index, c, r) + hum;
      if (withInterference) {
        // The waves do not depend on index, so they stand still from frame to frame, unlike the
        // hum.
        for (int k = 0; k < spec.interferenceCount; ++k) {
          const Interference& i = spec.interference[k];
          value += i.amplitude * std::cos(2.0 * kPi *
                                          (static_cast<double>(i.cyclesX) * c / spec.width +
                                           static_cast<double>(i.cyclesY) * r / spec.height));
        }
      }
      y[static_cast<long>(r) * pitchY + c] = ToByte(value);
    }
  }
  const double t = index / static_cast<double>(spec.fpsNum) * spec.fpsDen;
  for (int r = 0; r < spec.height / 2; ++r) {
    for (int c = 0; c < spec.width / 2; ++c) {
      const double fy = 2.0 * r / spec.height;
      u[static_cast<long>(r) * pitchC + c] = ToByte(150.0 - 40.0 * fy + 6.0 * std::sin(t + c * 0.01));
      v[static_cast<long>(r) * pitchC + c] = ToByte(110.0 + 35.0 * fy);
    }
  }
}

DemoClipSpec OffGridDemoSpec() {
  DemoClipSpec spec;
  spec.interference[0] = {40.5, -30.25, 12.0};
  // The second default wave stays in the array; the count of 1 keeps it from being drawn.
  spec.interferenceCount = 1;
  return spec;
}

DemoClipSpec HumDemoSpec() {
  DemoClipSpec spec;
  spec.interferenceCount = 0;
  // In the order cycles, rate, amplitude. At 576 rows the bands move 0.035 * 576 / 1.7, about 11.9
  // rows, a frame.
  spec.hum = {1.7, 0.035, 14.0};
  return spec;
}

double PlanePsnr(const uint8_t* a, int pitchA, const uint8_t* b, int pitchB, int width, int height) {
  double squared = 0.0;
  for (int r = 0; r < height; ++r)
    for (int c = 0; c < width; ++c) {
      const double d =
          static_cast<double>(a[static_cast<long>(r) * pitchA + c]) - b[static_cast<long>(r) * pitchB + c];
      squared += d * d;
    }
  // Equal planes would divide by zero below. Otherwise a difference of 5 on every pixel, for
  // example, gives an mse of 25 and about 34.15 dB.
  if (squared == 0.0) return std::numeric_limits<double>::infinity();
  const double mse = squared / (static_cast<double>(width) * height);
  return 10.0 * std::log10(255.0 * 255.0 / mse);
}

}  // namespace zelkor
