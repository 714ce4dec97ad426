#include "core/normal_equations.h"

#include <cmath>

namespace zelkor {

namespace {

// A pivot this small, on the unit-diagonal system, means the basis function adds less
// than this share of its own energy beyond the others: nothing a fit can tell apart.
constexpr double kMinPivot = 1e-9;

}  // namespace

bool SolveNormalEquations(const double* G, const double* r, int n, double* c, double* scratch) {
  double* L = scratch;  // n * n, lower triangle
  double* scale = scratch + n * n;
  for (int i = 0; i < n; ++i) {
    const double d = G[i * n + i];
    if (!(d > 0.0) || !std::isfinite(d)) return false;
    scale[i] = 1.0 / std::sqrt(d);
  }
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j <= i; ++j) {
      double sum = G[i * n + j] * scale[i] * scale[j];
      for (int k = 0; k < j; ++k) sum -= L[i * n + k] * L[j * n + k];
      if (i == j) {
        if (!(sum > kMinPivot)) return false;
        L[i * n + i] = std::sqrt(sum);
      } else {
        L[i * n + j] = sum / L[j * n + j];
      }
    }
  }
  // Forward then backward substitution on the scaled system, then undo the scaling.
  for (int i = 0; i < n; ++i) {
    double sum = r[i] * scale[i];
    for (int k = 0; k < i; ++k) sum -= L[i * n + k] * c[k];
    c[i] = sum / L[i * n + i];
  }
  for (int i = n - 1; i >= 0; --i) {
    double sum = c[i];
    for (int k = i + 1; k < n; ++k) sum -= L[k * n + i] * c[k];
    c[i] = sum / L[i * n + i];
  }
  for (int i = 0; i < n; ++i) {
    c[i] *= scale[i];
    if (!std::isfinite(c[i])) return false;
  }
  return true;
}

}  // namespace zelkor
