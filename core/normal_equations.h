// Small symmetric positive definite systems: the normal equations of the fits.
#pragma once

namespace zelkor {

// Solves G c = r for c, with G n x n symmetric (row-major, only the lower triangle read)
// and positive definite. The system is scaled to a unit diagonal first, so the test for
// dependence does not depend on the units of the basis functions. Returns false, and
// leaves c unspecified, when some basis function is (nearly) a combination of the others
// or a number is not finite. `scratch` holds n * n + n doubles.
bool SolveNormalEquations(const double* G, const double* r, int n, double* c, double* scratch);

}  // namespace zelkor
