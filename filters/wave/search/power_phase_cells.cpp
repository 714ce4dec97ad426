#include "filters/wave/search/power_phase_cells.h"

#include <array>
#include <cmath>
#include <cstring>

namespace zelkor {

namespace {

constexpr double kPi = 3.14159265358979323846;
// Eighths of an octave; code 1 is a power of 2^-19.75 a sample, 511 of 2^44 (a plane's mean
// in the 8-bit range holds below 2^42 at any size up to 8K).
constexpr int kStepsPerOctave = 8;
constexpr int kPowerBias = 160;
constexpr int kMaxPowerCode = 511;

// The mantissa bits at which log2 of a float's mantissa passes each eighth of an octave.
struct OctaveSteps {
  uint32_t at[kStepsPerOctave - 1];
  OctaveSteps() {
    for (int j = 1; j < kStepsPerOctave; ++j)
      at[j - 1] =
          static_cast<uint32_t>(std::ceil((std::exp2(j / double(kStepsPerOctave)) - 1.0) * 8388608.0));
  }
};
const OctaveSteps kOctaveSteps;

// atan2 within 1e-5 radians, far inside a phase step (0.049 radians), and in [-pi, pi].
inline float Angle(float re, float im) {
  const float ax = std::fabs(re), ay = std::fabs(im);
  const float big = ax > ay ? ax : ay, small = ax > ay ? ay : ax;
  const float t = big > 0.0f ? small / big : 0.0f;
  const float s = t * t;
  float a =
      t * (0.99997726f +
           s * (-0.33262347f + s * (0.19354346f + s * (-0.11643287f + s * (0.05265332f - s * 0.01172120f)))));
  if (ay > ax) a = 1.57079633f - a;
  if (re < 0.0f) a = 3.14159265f - a;
  return im < 0.0f ? -a : a;
}

struct Turns {
  std::complex<float> unit[kPhaseSteps];
  Turns() {
    for (int d = 0; d < kPhaseSteps; ++d)
      unit[d] = std::complex<float>(static_cast<float>(std::cos(2.0 * kPi * d / kPhaseSteps)),
                                    static_cast<float>(std::sin(2.0 * kPi * d / kPhaseSteps)));
  }
};
const Turns kTurns;

}  // namespace

void EncodeSpectrum(const float* coefficients, size_t cells, size_t samples, SpectrumCell16* out) {
  const float perSample = 1.0f / static_cast<float>(samples);
  const float phaseScale = static_cast<float>(kPhaseSteps / (2.0 * kPi));
  uint32_t at[kStepsPerOctave - 1];
  for (int j = 0; j < kStepsPerOctave - 1; ++j) at[j] = kOctaveSteps.at[j];
  // Without a branch, so that it runs on vectors.
  for (size_t i = 0; i < cells; ++i) {
    const float re = coefficients[2 * i], im = coefficients[2 * i + 1];
    const float power = (re * re + im * im) * perSample;
    uint32_t bits;
    std::memcpy(&bits, &power, sizeof bits);
    const int exponent = static_cast<int>(bits >> 23) - 127;
    const uint32_t mantissa = bits & 0x7fffffu;
    int step = 0;
    for (int j = 0; j < kStepsPerOctave - 1; ++j) step += mantissa >= at[j] ? 1 : 0;
    int code = kStepsPerOctave * exponent + step + kPowerBias;
    // A zero, a denormal or a power below the scale has no power; above it, the largest.
    code = bits < 0x00800000u || code < 1 ? 0 : code;
    code = code > kMaxPowerCode ? kMaxPowerCode : code;
    // Angle + pi is never negative: truncation is the floor.
    const int phase = static_cast<int>((Angle(re, im) + 3.14159265f) * phaseScale) & (kPhaseSteps - 1);
    out[i] = static_cast<SpectrumCell16>(code << 7 | (code ? phase : 0));
  }
}

SpectrumCellScale::SpectrumCellScale(size_t samples) {
  power_[0] = 0.0;
  for (int code = 1; code <= kMaxPowerCode; ++code)
    power_[code] = static_cast<double>(samples) *
                   std::exp2((code - kPowerBias + 0.5) / static_cast<double>(kStepsPerOctave));
}

double SpectrumCellScale::Phase(SpectrumCell16 cell) {
  return (PhaseCode(cell) + 0.5) * (2.0 * kPi / kPhaseSteps) - kPi;
}

std::complex<double> SpectrumCellScale::Value(SpectrumCell16 cell) const {
  return std::polar(std::sqrt(Power(cell)), Phase(cell));
}

void CrossPower(const SpectrumCell16* before, const SpectrumCell16* after, size_t cells, float* cross) {
  for (size_t i = 0; i < cells; ++i) {
    const SpectrumCell16 a = before[i], b = after[i];
    const bool none = PowerCode(a) == 0 || PowerCode(b) == 0;
    const std::complex<float> unit = kTurns.unit[(PhaseCode(b) - PhaseCode(a)) & (kPhaseSteps - 1)];
    cross[2 * i] = none ? 0.0f : unit.real();
    cross[2 * i + 1] = none ? 0.0f : unit.imag();
  }
}

void AddPowers(const SpectrumCell16* cells, size_t count, const SpectrumCellScale& scale, double* sums) {
  for (size_t i = 0; i < count; ++i) sums[i] += scale.Power(cells[i]);
}

}  // namespace zelkor
