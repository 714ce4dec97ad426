/*
 * Attenuates the half spectrum in place with a smooth low-pass, scaling the real and imaginary
 * parts of a coefficient by the same factor, so its phase is kept.
 */
#include "filters/spectral/cut.h"

#include <cstdint>
#include <cstdlib>

#include "spectrum/frequency_cells.h"

namespace zelkor {

void ApplyCut(float* spectrum, int nxc, int ny, float cutx, float cuty) {
  // 100 percent spans all nxc columns but only ny / 2 rows, since row offsets are signed. With
  // cutx 50, column nxc / 2 gets u = 1 and, at v = 0, gain 1/2.
  const float kx = static_cast<float>(100.0 / (static_cast<double>(nxc) * cutx));
  const float ky = static_cast<float>(200.0 / (static_cast<double>(ny) * cuty));
  const SpectrumGeometry geometry(nxc, ny);
  for (int i = 0; i < ny; ++i) {
    // A row's distance from zero frequency is the size of its signed row offset.
    const int distance = std::abs(geometry.OffsetOfRow(i));
    const double v = distance * static_cast<double>(ky);
    const float rowTerm = static_cast<float>(v * v);
    float* c = spectrum + 2 * static_cast<int64_t>(i) * nxc;
    for (int j = 0; j < nxc; ++j) {
      const double u = j * static_cast<double>(kx);
      const double f = 1.0 / (u * u + static_cast<double>(rowTerm) + 1.0);
      c[2 * j] = static_cast<float>(c[2 * j] * f);
      c[2 * j + 1] = static_cast<float>(c[2 * j + 1] * f);
    }
  }
}

}  // namespace zelkor
