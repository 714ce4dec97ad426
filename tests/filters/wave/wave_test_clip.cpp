/*
 * Renders test frames sample by sample, from a procedural picture or from grey frames piped out of
 * ffmpeg, adds the clip's cosine waves on request, then rounds and clamps to the bit depth. The
 * procedural picture draws its randomness from hashes of position, layer and frame index, so
 * rendering a frame with and without waves gives the same picture underneath. ffmpeg's frames stay
 * in a static map for the life of the process. Psnr measures how close two planes are.
 */
#include "tests/filters/wave/wave_test_clip.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <map>

#include "core/integer_hash.h"

namespace zelkor::test {

namespace {

constexpr double kTwoPi = 6.283185307179586476925286766559;

// -1 .. 1 at a lattice point.
double Lattice(int i, int j, uint32_t octave) {
  const uint32_t h = IntegerHash(static_cast<uint32_t>(i) * 73856093u ^ static_cast<uint32_t>(j) * 19349663u ^
                                 octave * 83492791u);
  return h / 2147483647.5 - 1.0;
}

// Value noise: smoothly interpolated lattice values, continuous in x and y, so a pan by
// a fraction of a sample is the same picture moved.
double ValueNoise(double x, double y, double spacing, uint32_t octave) {
  const double fx = x / spacing, fy = y / spacing;
  // floor, not a plain cast: -0.5 must land in cell -1 with tx 0.5, where truncation would give
  // cell 0 and a negative tx.
  const int i = static_cast<int>(std::floor(fx)), j = static_cast<int>(std::floor(fy));
  const double tx = fx - i, ty = fy - j;
  // This easing has zero slope at 0 and 1, so cells join without a crease; tx 0.25 gives sx
  // 0.15625.
  const double sx = tx * tx * (3 - 2 * tx), sy = ty * ty * (3 - 2 * ty);
  const double a = Lattice(i, j, octave), b = Lattice(i + 1, j, octave);
  const double c = Lattice(i, j + 1, octave), d = Lattice(i + 1, j + 1, octave);
  return (a + (b - a) * sx) * (1 - sy) + (c + (d - c) * sx) * sy;
}

// Picture content in 8-bit grey levels at picture coordinates (u, v): detail at every
// scale down to a sample, falling off about as in photographs, and hard-edged blocks
// like walls and windows.
double Texture(double u, double v) {
  double value = 128.0;
  double amplitude = 30.0;
  // Spacing halves from 48 to 1.5 samples while amplitude falls from 30 to about 2.7, so the sum
  // stays within about 75 levels of 128.
  for (uint32_t octave = 0; octave < 6; ++octave) {
    value += amplitude * ValueNoise(u, v, 48.0 / (1 << octave), octave);
    amplitude *= 0.62;
  }
  const int bu = static_cast<int>(std::floor(u / 40.0)), bv = static_cast<int>(std::floor(v / 32.0));
  const uint32_t block = IntegerHash(static_cast<uint32_t>(bu) * 7919u ^ static_cast<uint32_t>(bv) * 104729u);
  // About one block in three is shifted, by -20 to 20 levels: a hash of 42 passes and gives 42 %
  // 41 - 20 = -19.
  if (block % 3 == 0) value += static_cast<double>(block % 41) - 20.0;
  return value;
}

// Roughly Gaussian noise of unit deviation from a sample's position and frame.
double Noise(int x, int y, int frame) {
  double sum = 0.0;
  for (uint32_t k = 0; k < 4; ++k)
    sum += IntegerHash(static_cast<uint32_t>(x) * 2654435761u ^ static_cast<uint32_t>(y) * 40503u ^
                       static_cast<uint32_t>(frame) * 9176u ^ k * 0x9e3779b9u) /
           4294967295.0;
  // Four uniform values in 0..1 sum to mean 2 and variance 4/12, so sqrt(3) brings the deviation
  // to 1; results cannot pass about 3.46 either way.
  return (sum - 2.0) * std::sqrt(3.0);
}

// The clip's lavfi frames, made once per graph and size by ffmpeg.
const std::vector<uint8_t>* LavfiFrames(const TestClip& clip) {
  static std::map<std::string, std::vector<uint8_t>> made;
  const std::string key = clip.lavfi + "@" + std::to_string(clip.width) + "x" + std::to_string(clip.height) +
                          "x" + std::to_string(clip.frames);
  auto found = made.find(key);
  if (found != made.end()) return found->second.empty() ? nullptr : &found->second;
  // The entry goes in empty before ffmpeg runs, so a failure is remembered and not retried for
  // this key. Later insertions do not move map elements, so pointers handed out stay valid.
  std::vector<uint8_t>& frames = made[key];
  const std::string command = "ffmpeg -nostdin -hide_banner -loglevel error -f lavfi -i \"" + clip.lavfi +
                              "\" -frames:v " + std::to_string(clip.frames) + " -s " +
                              std::to_string(clip.width) + "x" + std::to_string(clip.height) +
                              " -pix_fmt gray -f rawvideo -";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return nullptr;
  frames.resize(size_t(clip.width) * clip.height * clip.frames);
  const size_t got = std::fread(frames.data(), 1, frames.size(), pipe);
  // pclose comes first so that the pipe is closed even after a short read; a bad exit status or
  // missing bytes both count as failure.
  if (pclose(pipe) != 0 || got != frames.size()) frames.clear();
  return frames.empty() ? nullptr : &frames;
}

}  // namespace

namespace {

// The generated picture at sample (x, y) of frame `index`, in the clip's grey levels.
double GeneratedPicture(const TestClip& clip, int index, int x, int y) {
  const double u = x + 1.3 * index, v = y + 0.7 * index;  // the pan
  double value = Texture(u, v);
  // Tested and phased in picture coordinates, so patch and stripes pan with the texture, while the
  // waves in RenderFrame are tied to sample coordinates.
  if (clip.stripedPatch && u > 0.3 * clip.width && u < 0.6 * clip.width && v > 0.25 * clip.height &&
      v < 0.6 * clip.height)
    value += 25.0 *
             std::cos(kTwoPi * (clip.stripeCyclesX * u / clip.width + clip.stripeCyclesY * v / clip.height));
  const double discX = clip.width * 0.3 + 4.0 * index, discY = clip.height * 0.6 - 2.0 * index;
  const double radius = clip.height * 0.12, d = std::hypot(x - discX, y - discY);
  // Full inside the radius, then a ramp three samples wide: at radius + 1.5 the picture is half
  // way to grey 60.
  const double inside = d <= radius ? 1.0 : d >= radius + 3.0 ? 0.0 : 1.0 - (d - radius) / 3.0;
  value += (60.0 - value) * inside;
  return (value + clip.noise * Noise(x, y, index)) * std::ldexp(1.0, clip.bits - 8);
}

}  // namespace

TestPlane RenderFrame(const TestClip& clip, int index, bool withWaves) {
  const std::vector<uint8_t>* lavfi = nullptr;
  if (!clip.lavfi.empty() && !(lavfi = LavfiFrames(clip))) return TestPlane(0, 0, clip.bits);
  TestPlane plane(clip.width, clip.height, clip.bits);
  const double top = MaxSample(clip.bits);
  for (int y = 0; y < clip.height; ++y) {
    for (int x = 0; x < clip.width; ++x) {
      double value = lavfi ? (*lavfi)[(size_t(index) * clip.height + y) * clip.width + x] *
                                 std::ldexp(1.0, clip.bits - 8)
                           : GeneratedPicture(clip, index, x, y);
      if (withWaves) {
        for (const TestWave& w : clip.waves) {
          if (index < w.firstFrame || index > w.lastFrame) continue;
          // Drift changes the frequency itself: 12 cycles with a drift of 0.5 are 13 at frame 2.
          const double cx = w.cyclesX + w.driftX * index;
          const double a = w.amplitude * (1.0 + w.modulationX * (2.0 * x / clip.width - 1.0));
          const double phase = w.phaseStep * index + (y % 2 ? w.fieldPhase : 0.0);
          value += a * std::cos(kTwoPi * (cx * x / clip.width + w.cyclesY * y / clip.height) + phase);
        }
      }
      value = std::floor(value + 0.5);
      // Clamped before the cast, since converting a double outside uint16_t's range is undefined.
      plane.samples[size_t(y) * plane.pitch + x] = static_cast<uint16_t>(value < 0     ? 0
                                                                         : value > top ? top
                                                                                       : value);
    }
  }
  return plane;
}

// Loops over a's size through At, so pitch padding is left out and b must be at least as large.
double Psnr(const TestPlane& a, const TestPlane& b) {
  double squared = 0.0;
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x) {
      const double d = double(a.At(x, y)) - b.At(x, y);
      squared += d * d;
    }
  if (squared == 0.0) return std::numeric_limits<double>::infinity();
  const double top = MaxSample(a.bits);
  return 10.0 * std::log10(top * top / (squared / (double(a.width) * a.height)));
}

}  // namespace zelkor::test
