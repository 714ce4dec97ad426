#include "filters/wave/search/wave_shape.h"

#include <algorithm>
#include <cmath>

namespace zelkor {

namespace {

// Cells on either side of the peak that are compared with a cosine's leakage.
constexpr int kShapeReach = 2;
// The most the log10 power of those cells may miss the leakage by, as an RMS: a wave
// through a codec misses by under 0.2, the texture of a photograph by more than 0.5.
constexpr double kMaxShapeError = 0.22;
constexpr double kPi = 3.14159265358979323846;

double PowerAt(const double* average, const PlaneGeometry& g, int v, int c) {
  if (c < 0) {
    c = -c;
    v = -v;
  }
  if (c >= g.nxc) return 0.0;
  const int row = ((v % g.ny) + g.ny) % g.ny;
  return average[static_cast<size_t>(row) * g.nxc + c];
}

// |sin(pi u) / (pi u)|: a cosine's amplitude in the cell u cells from its frequency.
double Leakage(double u) { return std::fabs(u) < 1e-9 ? 1.0 : std::fabs(std::sin(kPi * u) / (kPi * u)); }

// The frequency's offset from the peak's cell, from the amplitudes of the cell and of its
// two neighbours along one axis: a cosine at offset d leaves d / (1 - d) of the peak's
// amplitude in the next cell towards it.
double Offset(double before, double peak, double after) {
  if (!(peak > 0.0)) return 0.0;
  const double r = std::max(before, after) / peak;
  const double d = std::min(0.5, r / (1.0 + r));
  return after >= before ? d : -d;
}

}  // namespace

bool PureWaveShape(const double* average, const PlaneGeometry& g, int v, int c, double background) {
  auto amplitude = [&](int dv, int dc) {
    return std::sqrt(std::max(PowerAt(average, g, v + dv, c + dc) - background, 0.0));
  };
  const double peak = PowerAt(average, g, v, c);
  const double dx = Offset(amplitude(0, -1), amplitude(0, 0), amplitude(0, 1));
  const double dy = Offset(amplitude(-1, 0), amplitude(0, 0), amplitude(1, 0));
  const double floor = std::max(background, 1e-30);
  double squares = 0.0;
  int cells = 0;
  for (int dv = -kShapeReach; dv <= kShapeReach; ++dv)
    for (int dc = -kShapeReach; dc <= kShapeReach; ++dc) {
      if (dv == 0 && dc == 0) continue;
      const double lx = Leakage(dx - dc) / Leakage(dx), ly = Leakage(dy - dv) / Leakage(dy);
      const double expected = (peak - background) * lx * lx * ly * ly;
      const double error = std::log10((PowerAt(average, g, v + dv, c + dc) + floor) / (expected + background + floor));
      squares += error * error;
      ++cells;
    }
  return std::sqrt(squares / cells) <= kMaxShapeError;
}

}  // namespace zelkor
