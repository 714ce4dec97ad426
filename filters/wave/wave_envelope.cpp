#include "filters/wave/wave_envelope.h"

#include <algorithm>
#include <cmath>

#include "core/normal_equations.h"

namespace zelkor {

namespace {

constexpr double kTwoPi = 6.283185307179586476925286766559;
constexpr int kN = kEnvelopeControls;
constexpr int kUnknowns = 2 * kN * kN;
// The second-difference penalty, as a share of the mean diagonal of the Gram matrix.
constexpr double kPenalty = 0.02;

// The four uniform cubic B-spline weights at fraction s of a knot interval.
void CubicWeights(double s, double w[4]) {
  const double t = 1.0 - s;
  w[0] = t * t * t / 6.0;
  w[1] = (3.0 * s * s * s - 6.0 * s * s + 4.0) / 6.0;
  w[2] = (-3.0 * s * s * s + 3.0 * s * s + 3.0 * s + 1.0) / 6.0;
  w[3] = s * s * s / 6.0;
}

// The penalty's matrix along one axis: D^T D for the second differences of kN points.
void SecondDifferences(double p[kN][kN]) {
  for (int a = 0; a < kN; ++a)
    for (int b = 0; b < kN; ++b) p[a][b] = 0.0;
  for (int r = 0; r + 2 < kN; ++r) {
    const int idx[3] = {r, r + 1, r + 2};
    const double d[3] = {1.0, -2.0, 1.0};
    for (int a = 0; a < 3; ++a)
      for (int b = 0; b < 3; ++b) p[idx[a]][idx[b]] += d[a] * d[b];
  }
}

}  // namespace

void WaveEnvelope::Build(int maxWidth, int maxHeight) {
  for (Axis* a : {&x_, &y_}) {
    const int n = a == &x_ ? maxWidth : maxHeight;
    a->first.assign(n, 0);
    a->basis.assign(4 * static_cast<size_t>(n), 0.0);
    for (int q = 0; q < 4; ++q) {
      a->cosBasis[q].assign(n, 0.0);
      a->sinBasis[q].assign(n, 0.0);
    }
    a->re.assign(n, 0.0);
    a->im.assign(n, 0.0);
    a->tableRe.assign(static_cast<size_t>(kN) * n, 0.0f);
    a->tableIm.assign(static_cast<size_t>(kN) * n, 0.0f);
  }
  row_.assign(maxWidth, 0.0f);
  rhs_.assign(kN * kN, Complex());
  gram_.assign(static_cast<size_t>(kUnknowns) * kUnknowns, 0.0);
  right_.assign(kUnknowns, 0.0);
  solution_.assign(kUnknowns, 0.0);
  scratch_.assign(static_cast<size_t>(kUnknowns) * kUnknowns + kUnknowns, 0.0);
}

void WaveEnvelope::FillAxis(Axis& a, int length, double cycles) {
  a.length = length;
  // kN - 3 knot intervals across the plane; control point c peaks at knot c - 1.
  const double intervals = kN - 3;
  std::fill(a.tableRe.begin(), a.tableRe.begin() + static_cast<size_t>(kN) * length, 0.0f);
  std::fill(a.tableIm.begin(), a.tableIm.begin() + static_cast<size_t>(kN) * length, 0.0f);
  for (int s = 0; s < length; ++s) {
    const double t = (s + 0.5) / length * intervals;
    const int knot = std::min(static_cast<int>(t), kN - 4);
    a.first[s] = knot;
    CubicWeights(t - knot, &a.basis[4 * static_cast<size_t>(s)]);
    const double phase = kTwoPi * cycles * (s - 0.5 * (length - 1)) / length;
    a.re[s] = std::cos(phase);
    a.im[s] = std::sin(phase);
    if (s == 0 || a.first[s - 1] != knot)
      for (int k = s == 0 ? 0 : a.first[s - 1] + 1; k <= knot; ++k) a.intervalStart[k] = s;
    for (int k = 0; k < 4; ++k) {
      a.cosBasis[k][s] = a.basis[4 * s + k] * a.re[s];
      a.sinBasis[k][s] = a.basis[4 * s + k] * a.im[s];
      const size_t at = static_cast<size_t>(knot + k) * length + s;
      a.tableRe[at] = static_cast<float>(a.basis[4 * s + k] * a.re[s]);
      a.tableIm[at] = static_cast<float>(a.basis[4 * s + k] * a.im[s]);
    }
  }
}

void WaveEnvelope::AxisGram(const Axis& a, int lo, int hi, double* h, Complex* k) const {
  std::fill(h, h + kN * kN, 0.0);
  std::fill(k, k + kN * kN, Complex());
  for (int s = lo; s < hi; ++s) {
    const double* w = &a.basis[4 * static_cast<size_t>(s)];
    const Complex e2 = Complex(a.re[s], a.im[s]) * Complex(a.re[s], a.im[s]);
    const int f = a.first[s];
    for (int p = 0; p < 4; ++p)
      for (int q = 0; q < 4; ++q) {
        h[(f + p) * kN + f + q] += w[p] * w[q];
        k[(f + p) * kN + f + q] += w[p] * w[q] * e2;
      }
  }
}

bool WaveEnvelope::Fit(const WavePlane& plane, const WaveFrequency& wave, int x0, int x1, int y0, int y1) {
  const int W = plane.width, H = plane.height;
  FillAxis(x_, W, wave.cyclesX);
  FillAxis(y_, H, wave.cyclesY);
  // Right-hand side: the samples times each basis function's conjugate phase.
  std::fill(rhs_.begin(), rhs_.end(), Complex());
  float* row = row_.data();
  x0 = std::clamp(x0, 0, W);
  x1 = std::clamp(x1, x0, W);
  y0 = std::clamp(y0, 0, H);
  y1 = std::clamp(y1, y0, H);
  for (int y = y0; y < y1; ++y) {
    const uint16_t* src = plane.base + y * plane.pitch;
    for (int c = x0; c < x1; ++c) row[c] = src[c];
    // Only the four control columns over each sample count; each table is zero
    // elsewhere, so a column's sum runs over its own knot intervals only.
    Complex columnSums[kN];
    for (int i = 0; i < kN; ++i) {
      const int lo = std::max(x0, static_cast<int>(std::floor((i - 3.0) * W / (kN - 3))) - 1);
      const int hi = std::min(x1, static_cast<int>(std::ceil((i + 1.0) * W / (kN - 3))) + 1);
      const float* re = &x_.tableRe[static_cast<size_t>(i) * W];
      const float* im = &x_.tableIm[static_cast<size_t>(i) * W];
      float sr = 0.0f, si = 0.0f;
      for (int c = lo; c < hi; ++c) {
        sr += re[c] * row[c];
        si += im[c] * row[c];
      }
      columnSums[i] = Complex(sr, -si);  // times exp(-i theta_x)
    }
    const Complex rowPhase(y_.re[y], -y_.im[y]);
    const double* w = &y_.basis[4 * static_cast<size_t>(y)];
    const int f = y_.first[y];
    for (int q = 0; q < 4; ++q) {
      const Complex wy = w[q] * rowPhase;
      for (int i = 0; i < kN; ++i) rhs_[(f + q) * kN + i] += wy * columnSums[i];
    }
  }
  // Gram: unknown m = j * kN + i (a, the real part) and kN^2 + m (b, the imaginary part)
  // of control point (i, j). With H = Hx Hy and K = Kx Ky (K with the doubled phase):
  // [H + Re K, -Im K; -Im K, H - Re K] [a; b] = 2 [Re g; Im g].
  double hx[kN * kN], hy[kN * kN];
  Complex kx[kN * kN], ky[kN * kN];
  AxisGram(x_, x0, x1, hx, kx);
  AxisGram(y_, y0, y1, hy, ky);
  const int n2 = kN * kN;
  double* G = gram_.data();
  double diagonal = 0.0;
  for (int m = 0; m < n2; ++m) diagonal += hx[(m % kN) * kN + m % kN] * hy[(m / kN) * kN + m / kN];
  diagonal /= n2;
  double px[kN][kN], pen[kN][kN];
  SecondDifferences(px);
  SecondDifferences(pen);
  const double lambda = kPenalty * diagonal;
  for (int m = 0; m < n2; ++m) {
    const int i = m % kN, j = m / kN;
    for (int n = 0; n < n2; ++n) {
      const int k = n % kN, l = n / kN;
      const double h = hx[i * kN + k] * hy[j * kN + l];
      const Complex kk = kx[i * kN + k] * ky[j * kN + l];
      const double penalty = lambda * ((j == l ? px[i][k] : 0.0) + (i == k ? pen[j][l] : 0.0));
      G[m * kUnknowns + n] = h + kk.real() + penalty;
      G[(n2 + m) * kUnknowns + n2 + n] = h - kk.real() + penalty;
      G[m * kUnknowns + n2 + n] = -kk.imag();
      G[(n2 + m) * kUnknowns + n] = -kk.imag();
    }
    right_[m] = 2.0 * rhs_[m].real();
    right_[n2 + m] = 2.0 * rhs_[m].imag();
  }
  if (!SolveNormalEquations(G, right_.data(), kUnknowns, solution_.data(), scratch_.data())) return false;
  for (int m = 0; m < n2; ++m) coefficients_[m] = Complex(solution_[m], solution_[n2 + m]);
  return true;
}

void WaveEnvelope::Row(int y, int x0, int x1, double* out) const {
  const int W = x_.length;
  // The row's share of each control column: sum over the control rows of c * B(y) e^{i theta_y}.
  Complex column[kN];
  const double* w = &y_.basis[4 * static_cast<size_t>(y)];
  const int f = y_.first[y];
  const Complex rowPhase(y_.re[y], y_.im[y]);
  for (int i = 0; i < kN; ++i) {
    Complex s;
    for (int q = 0; q < 4; ++q) s += w[q] * coefficients_[(f + q) * kN + i];
    column[i] = s * rowPhase;
  }
  // Over each knot interval the same four control columns hold.
  for (int k = 0; k < kN - 3; ++k) {
    const int lo = std::max(x0, x_.intervalStart[k]),
              hi = std::min(x1, k + 1 < kN - 3 ? x_.intervalStart[k + 1] : W);
    const double r0 = column[k].real(), r1 = column[k + 1].real(), r2 = column[k + 2].real(),
                 r3 = column[k + 3].real();
    const double i0 = column[k].imag(), i1 = column[k + 1].imag(), i2 = column[k + 2].imag(),
                 i3 = column[k + 3].imag();
    const double *c0 = x_.cosBasis[0].data(), *c1 = x_.cosBasis[1].data(), *c2 = x_.cosBasis[2].data(),
                 *c3 = x_.cosBasis[3].data();
    const double *s0 = x_.sinBasis[0].data(), *s1 = x_.sinBasis[1].data(), *s2 = x_.sinBasis[2].data(),
                 *s3 = x_.sinBasis[3].data();
    for (int c = lo; c < hi; ++c)
      out[c] = r0 * c0[c] + r1 * c1[c] + r2 * c2[c] + r3 * c3[c] - i0 * s0[c] - i1 * s1[c] - i2 * s2[c] -
               i3 * s3[c];
  }
}

double WaveEnvelope::Amplitude() const {
  double s = 0.0;
  for (const Complex& c : coefficients_) s += std::norm(c);
  return std::sqrt(s / (kN * kN));
}

}  // namespace zelkor
