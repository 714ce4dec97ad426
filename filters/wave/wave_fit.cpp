#include "filters/wave/wave_fit.h"

#include <algorithm>
#include <cmath>

#include "core/normal_equations.h"
#include "filters/wave/wave_tables.h"

namespace zelkor {

namespace {

// Monomials of the smooth terms and the envelopes: 1, X, Y. The moments pass gathers the
// samples times each of them.
constexpr int kMonomials = 3;
constexpr int kMonomialX[kMonomials] = {0, 1, 0};
constexpr int kMonomialY[kMonomials] = {0, 0, 1};
// A tile tells something about a wave only when it holds at least this share of the
// fitted wave's energy per tile.
constexpr double kInformativeEnergyShare = 0.25;
// Samples are integers: the residual of any fit holds at least their rounding.
constexpr double kRoundingVariance = 1.0 / 12.0;
// The largest frequency move of one joint step, in cycles per axis.
constexpr double kMaxJointStep = 0.5;
constexpr double kTwoPi = 6.283185307179586476925286766559;

// One real basis function: Re(zeta X^a Y^b E_wave), zeta 1 (cos) or -i (sin).
struct Term {
  int wave;      // -1: a smooth term of the picture itself
  int monomial;  // index into kMonomial*
  bool sine;
};

struct Layout {
  int count = 0;
  Term terms[3 + 6 * kMaxWaves];
  int firstOfWave[kMaxWaves];
  int termsPerWave = 0;
};

Layout MakeLayout(int waves, int envelopeOrder) {
  Layout l;
  for (int m = 0; m < kMonomials; ++m) l.terms[l.count++] = Term{-1, m, false};
  const int envelope = envelopeOrder == 0 ? 1 : kMonomials;
  l.termsPerWave = 2 * envelope;
  for (int k = 0; k < waves; ++k) {
    l.firstOfWave[k] = l.count;
    for (int m = 0; m < envelope; ++m) {
      l.terms[l.count++] = Term{k, m, false};
      l.terms[l.count++] = Term{k, m, true};
    }
  }
  return l;
}

Complex Zeta(const Term& t) { return t.sine ? Complex(0.0, -1.0) : Complex(1.0, 0.0); }

// Inner products of all basis functions over the domain whose column and row sums are
// segment sx of columnSums and sy of rowSums.
void FillGram(const WaveWorkspace& ws, const Layout& l, int waves, int sx, int sy, double* G) {
  for (int i = 0; i < l.count; ++i) {
    const Term& a = l.terms[i];
    for (int j = 0; j <= i; ++j) {
      const Term& b = l.terms[j];
      const int nx = kMonomialX[a.monomial] + kMonomialX[b.monomial];
      const int ny = kMonomialY[a.monomial] + kMonomialY[b.monomial];
      const Complex same = ws.columnSums[PairSumIndex(sx, waves, a.wave, b.wave, 0, nx)] *
                           ws.rowSums[PairSumIndex(sy, waves, a.wave, b.wave, 0, ny)];
      const Complex crossed = ws.columnSums[PairSumIndex(sx, waves, a.wave, b.wave, 1, nx)] *
                              ws.rowSums[PairSumIndex(sy, waves, a.wave, b.wave, 1, ny)];
      const double value =
          0.5 * std::real(Zeta(a) * Zeta(b) * same) + 0.5 * std::real(Zeta(a) * std::conj(Zeta(b)) * crossed);
      G[i * l.count + j] = value;
      G[j * l.count + i] = value;
    }
  }
}

size_t MomentIndex(int tile, int waves, int wave, int monomial) {
  return (static_cast<size_t>(tile) * (waves + 1) + (wave + 1)) * kMonomials + monomial;
}

// One pass over the samples: per tile, the sums of the samples times each monomial and
// each wave's phase, and of their squares.
void GatherMoments(WaveWorkspace& ws, const WavePlane& plane, int waves, int tilesX, int tilesY) {
  const int tiles = tilesX * tilesY;
  std::fill(ws.tileMoments.begin(), ws.tileMoments.begin() + MomentIndex(tiles, waves, -1, 0), Complex());
  std::fill(ws.tileSquares.begin(), ws.tileSquares.begin() + tiles, 0.0);
  double* row = ws.row.data();
  const double* X = ws.columnCoord.data();
  int ty = 0;
  const WaveWorkspace::Carrying& carrying = ws.carrying;
  for (int y = 0; y < plane.height; ++y) {
    const uint16_t* src = plane.base + y * plane.pitch;
    while (y >= SegmentStart(ty + 1, tilesY, plane.height)) ++ty;
    if (!carrying.Row(y)) continue;
    for (int x = 0; x < plane.width; ++x) row[x] = src[x];
    // A sample left out adds nothing to any sum.
    if (const uint8_t* held = carrying.Blocks(y)) {
      const int size = carrying.blockSize;
      for (int b = 0; b * size < plane.width; ++b)
        if (held[b]) std::fill(row + b * size, row + std::min(plane.width, (b + 1) * size), 0.0);
    }
    const double Y = ws.rowCoord[y];
    for (int tx = 0; tx < tilesX; ++tx) {
      const int lo = SegmentStart(tx, tilesX, plane.width), hi = SegmentStart(tx + 1, tilesX, plane.width);
      const int tile = ty * tilesX + tx;
      double s0 = 0, s1 = 0, sq = 0;
      for (int x = lo; x < hi; ++x) {
        s0 += row[x];
        s1 += X[x] * row[x];
        sq += row[x] * row[x];
      }
      ws.tileSquares[tile] += sq;
      Complex* smooth = &ws.tileMoments[MomentIndex(tile, waves, -1, 0)];
      smooth[0] += s0;
      smooth[1] += s1;
      smooth[2] += Y * s0;
      for (int k = 0; k < waves; ++k) {
        const AxisPhases& c = ws.columns[k];
        const double *re = c.re.data(), *im = c.im.data(), *xre = c.xre.data(), *xim = c.xim.data();
        double r0 = 0, i0 = 0, r1 = 0, i1 = 0;
        for (int x = lo; x < hi; ++x) {
          r0 += re[x] * row[x];
          i0 += im[x] * row[x];
          r1 += xre[x] * row[x];
          i1 += xim[x] * row[x];
        }
        const Complex e(ws.rows[k].re[y], ws.rows[k].im[y]);
        Complex* m = &ws.tileMoments[MomentIndex(tile, waves, k, 0)];
        const Complex c0 = e * Complex(r0, i0);
        m[0] += c0;
        m[1] += e * Complex(r1, i1);
        m[2] += Y * c0;
      }
    }
  }
}

// Per tile, the inner products of the basis over the samples the fit leaves out, to take
// from the separable ones over the whole tile, and the samples it keeps. The samples left
// out lie in runs along a row (whole blocks, whole rows), so the sums separate again: the
// column factors' products summed over each piece of a row between block and tile edges
// (the same for every row), added up per row over the pieces left out, times the row
// factors. Costs a few operations per piece and row, not per sample.
void GatherMaskedGram(WaveWorkspace& ws, const WavePlane& plane, const Layout& l, int waves, int tilesX,
                      int tilesY) {
  const int n = l.count, tiles = tilesX * tilesY, w1 = waves + 1;
  const int products = w1 * w1 * 2;  // [first + 1][second + 1][conjugated second]
  auto product = [&](int a, int b, int conj) { return ((a + 1) * w1 + (b + 1)) * 2 + conj; };
  const WaveWorkspace::Carrying& carrying = ws.carrying;
  const int size = carrying.heldBlocks ? carrying.blockSize : plane.width;
  // The pieces: cut at every block edge and every tile's first column.
  int* cut = ws.pieceStart.data();
  int* pieceTile = ws.pieceTile.data();
  int pieces = 0;
  for (int tx = 0, x = 0; x < plane.width; ++pieces) {
    while (tx + 1 < tilesX && x >= SegmentStart(tx + 1, tilesX, plane.width)) ++tx;
    const int nextTile = tx + 1 < tilesX ? SegmentStart(tx + 1, tilesX, plane.width) : plane.width;
    const int end = std::min({nextTile, (x / size + 1) * size, plane.width});
    cut[pieces] = x;
    pieceTile[pieces] = tx;
    x = end;
  }
  cut[pieces] = plane.width;
  // Per piece: the sums of X^k times each product of two column factors (1 for the picture's
  // own terms).
  Complex* sums = ws.pieceSums.data();
  const double* X = ws.columnCoord.data();
  for (int p = 0; p < pieces; ++p)
    for (int a = -1; a < waves; ++a)
      for (int b = -1; b < waves; ++b)
        for (int conj = 0; conj < 2; ++conj) {
          double re[3] = {0, 0, 0}, im[3] = {0, 0, 0};
          for (int x = cut[p]; x < cut[p + 1]; ++x) {
            const double ar = a < 0 ? 1.0 : ws.columns[a].re[x], ai = a < 0 ? 0.0 : ws.columns[a].im[x];
            const double br = b < 0 ? 1.0 : ws.columns[b].re[x];
            const double bi = b < 0 ? 0.0 : (conj ? -ws.columns[b].im[x] : ws.columns[b].im[x]);
            const double fr = ar * br - ai * bi, fi = ar * bi + ai * br, c = X[x];
            re[0] += fr;
            im[0] += fi;
            re[1] += c * fr;
            im[1] += c * fi;
            re[2] += c * c * fr;
            im[2] += c * c * fi;
          }
          Complex* out = &sums[(static_cast<size_t>(p) * products + product(a, b, conj)) * 3];
          for (int k = 0; k < 3; ++k) out[k] = Complex(re[k], im[k]);
        }
  // Per tile: [product][X power][Y power] over the samples left out.
  Complex* totals = ws.maskedSums.data();
  std::fill(totals, totals + static_cast<size_t>(tiles) * products * 9, Complex());
  for (int ty = 0; ty < tilesY; ++ty)
    for (int tx = 0; tx < tilesX; ++tx)
      ws.tileCarried[ty * tilesX + tx] =
          double(SegmentStart(tx + 1, tilesX, plane.width) - SegmentStart(tx, tilesX, plane.width)) *
          (SegmentStart(ty + 1, tilesY, plane.height) - SegmentStart(ty, tilesY, plane.height));
  Complex* row = ws.rowPieceSums.data();  // [tile column][product][X power]
  int ty = 0;
  for (int y = 0; y < plane.height; ++y) {
    while (y >= SegmentStart(ty + 1, tilesY, plane.height)) ++ty;
    const bool dead = !carrying.Row(y);
    const uint8_t* held = carrying.Blocks(y);
    if (!dead && !held) continue;
    std::fill(row, row + static_cast<size_t>(tilesX) * products * 3, Complex());
    int left[16] = {};
    for (int p = 0; p < pieces; ++p) {
      if (!dead && !held[cut[p] / size]) continue;
      const int tx = pieceTile[p];
      left[tx] += cut[p + 1] - cut[p];
      const Complex* from = &sums[static_cast<size_t>(p) * products * 3];
      Complex* to = &row[static_cast<size_t>(tx) * products * 3];
      for (int i = 0; i < products * 3; ++i) to[i] += from[i];
    }
    // The row factors of each product, and the row's Y powers.
    Complex factor[(kMaxWaves + 1) * (kMaxWaves + 1) * 2];
    for (int a = -1; a < waves; ++a)
      for (int b = -1; b < waves; ++b) {
        const Complex ra = a < 0 ? Complex(1.0, 0.0) : Complex(ws.rows[a].re[y], ws.rows[a].im[y]);
        const Complex rb = b < 0 ? Complex(1.0, 0.0) : Complex(ws.rows[b].re[y], ws.rows[b].im[y]);
        factor[product(a, b, 0)] = ra * rb;
        factor[product(a, b, 1)] = ra * std::conj(rb);
      }
    const double Y = ws.rowCoord[y], powers[3] = {1.0, Y, Y * Y};
    for (int tx = 0; tx < tilesX; ++tx) {
      if (left[tx] == 0) continue;
      const int tile = ty * tilesX + tx;
      ws.tileCarried[tile] -= left[tx];
      const Complex* from = &row[static_cast<size_t>(tx) * products * 3];
      Complex* to = &totals[static_cast<size_t>(tile) * products * 9];
      for (int q = 0; q < products; ++q)
        for (int k = 0; k < 3; ++k) {
          const Complex u = from[q * 3 + k] * factor[q];
          for (int m = 0; m < 3; ++m) to[(q * 3 + k) * 3 + m] += u * powers[m];
        }
    }
  }
  // The inner products, as FillGram makes them from the separable sums.
  for (int t = 0; t < tiles; ++t) {
    const Complex* T = &totals[static_cast<size_t>(t) * products * 9];
    double* g = &ws.maskedGram[static_cast<size_t>(t) * n * n];
    for (int i = 0; i < n; ++i) {
      const Term& a = l.terms[i];
      for (int j = 0; j <= i; ++j) {
        const Term& b = l.terms[j];
        const int nx = kMonomialX[a.monomial] + kMonomialX[b.monomial];
        const int ny = kMonomialY[a.monomial] + kMonomialY[b.monomial];
        const Complex same = T[(product(a.wave, b.wave, 0) * 3 + nx) * 3 + ny];
        const Complex crossed = T[(product(a.wave, b.wave, 1) * 3 + nx) * 3 + ny];
        g[i * n + j] = 0.5 * std::real(Zeta(a) * Zeta(b) * same) +
                       0.5 * std::real(Zeta(a) * std::conj(Zeta(b)) * crossed);
      }
    }
  }
}

// G less the masked inner products of one tile (or, with tile -1, of all of them).
void RemoveMasked(const WaveWorkspace& ws, const Layout& l, int tiles, int tile, double* G) {
  const int n = l.count;
  for (int t = tile < 0 ? 0 : tile; t < (tile < 0 ? tiles : tile + 1); ++t) {
    const double* g = &ws.maskedGram[static_cast<size_t>(t) * n * n];
    for (int i = 0; i < n; ++i)
      for (int j = 0; j <= i; ++j) {
        G[i * n + j] -= g[i * n + j];
        if (j != i) G[j * n + i] -= g[i * n + j];
      }
  }
}

double Rhs(const WaveWorkspace& ws, const Term& t, int waves, int tile) {
  return std::real(Zeta(t) * ws.tileMoments[MomentIndex(tile, waves, t.wave, t.monomial)]);
}

// Energy of wave k of the fit over the domain of G: c_k^T G_kk c_k.
double WaveEnergy(const Layout& l, const double* G, const double* c, int k) {
  const int first = l.firstOfWave[k], n = l.termsPerWave;
  double e = 0.0;
  for (int i = first; i < first + n; ++i)
    for (int j = first; j < first + n; ++j) e += c[i] * G[i * l.count + j] * c[j];
  return e;
}

// The tile grid for these waves: as fine as the options allow while every wave keeps at
// least one cycle inside a tile, and every tile at least 8 samples a side.
void ChooseTiles(const WaveOptions& o, const WavePlane& plane, const WaveFrequency* waves, int count,
                 int& tilesX, int& tilesY) {
  tilesX = std::max(1, std::min(o.tilesX, plane.width / 8));
  tilesY = std::max(1, std::min(o.tilesY, plane.height / 8));
  auto fits = [&](int tx, int ty) {
    for (int k = 0; k < count; ++k)
      if (std::hypot(waves[k].cyclesX / tx, waves[k].cyclesY / ty) < 1.0) return false;
    return true;
  };
  while ((tilesX > 2 || tilesY > 2) && !fits(tilesX, tilesY)) {
    if (tilesX > 2) --tilesX;
    if (tilesY > 2) --tilesY;
  }
}

// A tile votes on a wave only when the fit keeps at least this share of its samples.
constexpr double kLeastCarriedShare = 0.5;

double TileArea(const WavePlane& plane, int tx, int ty, int tilesX, int tilesY) {
  const int width = plane.width, height = plane.height;
  return double(SegmentStart(tx + 1, tilesX, width) - SegmentStart(tx, tilesX, width)) *
         (SegmentStart(ty + 1, tilesY, height) - SegmentStart(ty, tilesY, height));
}

// Per tile: refit the tile's own mean and gradient with one free scale for each fitted
// wave. A wave that is interference needs scale 1 everywhere; texture that happens to
// match it gives large scales where it is and none elsewhere.
void CheckTiles(WaveWorkspace& ws, const WavePlane& plane, const Layout& l, int waves, int tilesX, int tilesY, const double* energies,
                WaveReport* reports) {
  const int tiles = tilesX * tilesY;
  const int reduced = 3 + waves;
  const double* c = ws.coefficients.data();
  int informative[kMaxWaves] = {}, agreeing[kMaxWaves] = {};
  double* G = ws.gram.data();  // the global system is solved already
  for (int ty = 0; ty < tilesY; ++ty) {
    for (int tx = 0; tx < tilesX; ++tx) {
      const int tile = ty * tilesX + tx;
      // A tile mostly left out tells too little of the wave's scale there to vote.
      if (ws.carrying.on && ws.tileCarried[tile] < kLeastCarriedShare * TileArea(plane, tx, ty, tilesX, tilesY))
        continue;
      FillGram(ws, l, waves, tx, ty, G);
      if (ws.carrying.on) RemoveMasked(ws, l, tiles, tile, G);
      // Reduced basis: the three smooth terms, then each wave's fitted pattern.
      auto column = [&](int r, int term) -> double {
        if (r < 3) return term == r ? 1.0 : 0.0;
        const int k = r - 3;
        return l.terms[term].wave == k ? c[term] : 0.0;
      };
      double* Gr = ws.reducedGram.data();
      for (int a = 0; a < reduced; ++a) {
        for (int b = 0; b <= a; ++b) {
          double sum = 0.0;
          for (int i = 0; i < l.count; ++i) {
            const double ci = column(a, i);
            if (ci == 0.0) continue;
            for (int j = 0; j < l.count; ++j) {
              const double cj = column(b, j);
              if (cj != 0.0) sum += ci * G[i * l.count + j] * cj;
            }
          }
          Gr[a * reduced + b] = Gr[b * reduced + a] = sum;
        }
        double r = 0.0;
        for (int i = 0; i < l.count; ++i) {
          const double ci = column(a, i);
          if (ci != 0.0) r += ci * Rhs(ws, l.terms[i], waves, tile);
        }
        ws.reducedRhs[a] = r;
      }
      if (!SolveNormalEquations(Gr, ws.reducedRhs.data(), reduced, ws.reducedSolution.data(),
                                ws.solveScratch.data()))
        continue;
      for (int k = 0; k < waves; ++k) {
        const double tileEnergy = Gr[(3 + k) * reduced + (3 + k)];
        if (!(tileEnergy >= kInformativeEnergyShare * energies[k] / tiles)) continue;
        ++informative[k];
        if (std::fabs(ws.reducedSolution[3 + k] - 1.0) <= ws.options.scaleTolerance) ++agreeing[k];
      }
    }
  }
  for (int k = 0; k < waves; ++k) {
    reports[k].tiles = informative[k];
    reports[k].agreeingShare = informative[k] > 0 ? double(agreeing[k]) / informative[k] : 0.0;
  }
}

// The joint least-squares fit at held frequencies: tables, sums, one pass over the
// samples, the normal equations of the whole plane and their solution.
bool SolveJoint(WaveWorkspace& ws, const WavePlane& plane, const WaveFrequency* waves, int count,
                int envelopeOrder, int& tilesX, int& tilesY, double& squares) {
  ChooseTiles(ws.options, plane, waves, count, tilesX, tilesY);
  const int tiles = tilesX * tilesY;
  FillCoordinates(ws, plane.width, plane.height);
  for (int k = 0; k < count; ++k) FillPhases(ws, k, waves[k], plane.width, plane.height);
  FillPairSums(ws, count, plane.width, plane.height, tilesX, tilesY);
  GatherMoments(ws, plane, count, tilesX, tilesY);
  const Layout l = MakeLayout(count, envelopeOrder);
  double* G = ws.gram.data();
  double* r = ws.rhs.data();
  FillGram(ws, l, count, tilesX, tilesY, G);
  if (ws.carrying.on) {
    GatherMaskedGram(ws, plane, l, count, tilesX, tilesY);
    RemoveMasked(ws, l, tiles, -1, G);
  }
  squares = 0.0;
  for (int t = 0; t < tiles; ++t) squares += ws.tileSquares[t];
  for (int i = 0; i < l.count; ++i) {
    r[i] = 0.0;
    for (int t = 0; t < tiles; ++t) r[i] += Rhs(ws, l.terms[i], count, t);
  }
  return SolveNormalEquations(G, r, l.count, ws.coefficients.data(), ws.solveScratch.data());
}

bool Usable(const WaveWorkspace& ws, const WavePlane& plane, const WaveFrequency* waves, int count) {
  if (count <= 0 || plane.width < kMinWavePlaneSize || plane.height < kMinWavePlaneSize ||
      !ws.Fits(plane, count))
    return false;
  for (int k = 0; k < count; ++k)
    if (!std::isfinite(waves[k].cyclesX) || !std::isfinite(waves[k].cyclesY)) return false;
  return true;
}

}  // namespace

const char* WaveVerdictName(WaveVerdict verdict) {
  switch (verdict) {
    case WaveVerdict::Removed:
      return "removed";
    case WaveVerdict::Singular:
      return "singular";
    case WaveVerdict::TooWeak:
      return "too weak";
    case WaveVerdict::NotAcrossPicture:
      return "not across the picture";
    case WaveVerdict::PlaneTooSmall:
      return "plane too small";
    case WaveVerdict::NotSteady:
      return "not in enough frames around";
    case WaveVerdict::NoSupport:
      return "nothing can carry it";
    case WaveVerdict::PictureObject:
      return "an object's pattern, left as picture";
  }
  return "unknown";
}

int FitWaves(WaveWorkspace& ws, const WavePlane& plane, const WaveFrequency* waves, int count,
             WaveReport* reports) {
  for (int k = 0; k < count; ++k) reports[k] = WaveReport{waves[k], 0.0, 0.0, 0.0, 0, WaveVerdict::Singular};
  if (count <= 0) return 0;
  if (plane.width < kMinWavePlaneSize || plane.height < kMinWavePlaneSize || !ws.Fits(plane, count)) {
    for (int k = 0; k < count; ++k) reports[k].verdict = WaveVerdict::PlaneTooSmall;
    return 0;
  }
  if (!Usable(ws, plane, waves, count)) return 0;

  int tilesX, tilesY;
  double squares;
  if (!SolveJoint(ws, plane, waves, count, ws.options.envelopeOrder, tilesX, tilesY, squares)) return 0;
  const int tiles = tilesX * tilesY;
  const Layout l = MakeLayout(count, ws.options.envelopeOrder);
  const double* G = ws.gram.data();
  const double* r = ws.rhs.data();
  const double* c = ws.coefficients.data();

  // Over the samples that can carry the wave: its amplitude there, and the residual's
  // degrees of freedom.
  double samples = double(plane.width) * plane.height;
  int supported = tiles;
  if (ws.carrying.on) {
    samples = 0.0;
    supported = 0;
    for (int t = 0; t < tiles; ++t) {
      samples += ws.tileCarried[t];
      if (ws.tileCarried[t] >= kLeastCarriedShare * TileArea(plane, t % tilesX, t / tilesX, tilesX, tilesY))
        ++supported;
    }
    if (!(samples >= 1.0)) return 0;
  }
  double explained = 0.0;
  for (int i = 0; i < l.count; ++i) explained += c[i] * r[i];
  const double residual = std::max(0.0, squares - explained);
  const double variance = std::max(kRoundingVariance, residual / std::max(1.0, samples - l.count));
  const double minAmplitude = ws.options.minAmplitude8 * std::ldexp(1.0, plane.bits - 8);
  double energies[kMaxWaves];
  for (int k = 0; k < count; ++k) {
    energies[k] = std::max(0.0, WaveEnergy(l, G, c, k));
    reports[k].amplitude = std::sqrt(2.0 * energies[k] / samples);
    reports[k].significance = energies[k] / (l.termsPerWave * variance);
  }
  CheckTiles(ws, plane, l, count, tilesX, tilesY, energies, reports);

  int accepted = 0;
  // Half of the tiles that mostly carry (all of them unless some samples are left out).
  const int minTiles = std::max(2, supported / 2);
  for (int k = 0; k < count; ++k) {
    WaveReport& rep = reports[k];
    if (!std::isfinite(rep.amplitude) || !std::isfinite(rep.significance)) {
      rep.verdict = WaveVerdict::Singular;
    } else if (rep.amplitude < minAmplitude || rep.significance < ws.options.minSignificance) {
      rep.verdict = WaveVerdict::TooWeak;
    } else if (rep.tiles < minTiles || rep.agreeingShare < ws.options.agreeingShare) {
      rep.verdict = WaveVerdict::NotAcrossPicture;
    } else {
      rep.verdict = WaveVerdict::Removed;
      ++accepted;
    }
  }
  return accepted;
}

void SubtractWaves(WaveWorkspace& ws, const WavePlane& plane, int count, const WaveReport* reports) {
  const Layout l = MakeLayout(count, ws.options.envelopeOrder);
  const double* c = ws.coefficients.data();
  const double top = MaxSample(plane.bits) + 0.5;
  double* wave = ws.row.data();
  const int envelope = l.termsPerWave / 2;
  for (int y = 0; y < plane.height; ++y) {
    std::fill(wave, wave + plane.width, 0.0);
    const double Y = ws.rowCoord[y];
    for (int k = 0; k < count; ++k) {
      if (reports[k].verdict != WaveVerdict::Removed) continue;
      // The wave's complex amplitude alpha = c_cos - i c_sin per envelope monomial; the
      // row's share of it folds the row phase and the Y term in.
      const int f = l.firstOfWave[k];
      const Complex e(ws.rows[k].re[y], ws.rows[k].im[y]);
      Complex p = Complex(c[f], -c[f + 1]);
      Complex q = 0.0;
      if (envelope == kMonomials) {
        q = Complex(c[f + 2], -c[f + 3]);
        p += Y * Complex(c[f + 4], -c[f + 5]);
      }
      p *= e;
      q *= e;
      const AxisPhases& ph = ws.columns[k];
      const double pr = p.real(), pi = p.imag(), qr = q.real(), qi = q.imag();
      const double *re = ph.re.data(), *im = ph.im.data(), *xre = ph.xre.data(), *xim = ph.xim.data();
      for (int x = 0; x < plane.width; ++x) wave[x] += pr * re[x] - pi * im[x] + qr * xre[x] - qi * xim[x];
    }
    uint16_t* dst = plane.base + y * plane.pitch;
    const WaveWorkspace::Carrying& carrying = ws.carrying;
    if (!carrying.Row(y)) continue;
    // Round to nearest by adding a half and truncating, after the clamp: the value is
    // then never negative, so truncation is the floor, and the loop needs no libm call.
    if (!carrying.on) {
      for (int x = 0; x < plane.width; ++x) {
        double v = dst[x] - wave[x] + 0.5;
        v = v > 0.0 ? v : 0.0;  // a NaN ends here at 0, never in the plane
        v = v < top ? v : top;
        dst[x] = static_cast<uint16_t>(static_cast<int>(v));
      }
      continue;
    }
    // A sample that cannot carry the wave keeps its value. Where the picture clipped, the
    // clean picture lies within the clip levels: a value beyond one is that level.
    const int low = carrying.low, high = carrying.high;
    const double bottom = low, ceiling = high + 0.5;
    for (int x = 0; x < plane.width; ++x) {
      double v = dst[x] - wave[x] + 0.5;
      v = v > bottom ? v : bottom;
      v = v < ceiling ? v : ceiling;
      const uint16_t out = static_cast<uint16_t>(static_cast<int>(v));
      dst[x] = dst[x] > low && dst[x] < high ? out : dst[x];
    }
  }
}

}  // namespace zelkor

namespace zelkor {

bool RefineTogether(WaveWorkspace& ws, const WavePlane& plane, WaveFrequency* waves, int count,
                    const bool* move, int iterations) {
  if (!Usable(ws, plane, waves, count)) return false;
  const Layout l = MakeLayout(count, 1);
  for (int it = 0; it < iterations; ++it) {
    int tilesX, tilesY;
    double squares;
    if (!SolveJoint(ws, plane, waves, count, 1, tilesX, tilesY, squares)) return false;
    const double* c = ws.coefficients.data();
    for (int k = 0; k < count; ++k) {
      if (!move[k]) continue;
      // Envelope alpha0 + alphaX X + alphaY Y with alpha = c_cos - i c_sin; a frequency off
      // by d cycles shows as alphaX / alpha0 = i 2 pi d.
      const int f = l.firstOfWave[k];
      const Complex a0(c[f], -c[f + 1]), ax(c[f + 2], -c[f + 3]), ay(c[f + 4], -c[f + 5]);
      if (!(std::abs(a0) > 0.0)) continue;
      const double du = std::imag(ax / a0) / kTwoPi;
      const double dv = std::imag(ay / a0) / kTwoPi;
      if (!std::isfinite(du) || !std::isfinite(dv)) continue;
      waves[k].cyclesX += std::clamp(du, -kMaxJointStep, kMaxJointStep);
      waves[k].cyclesY += std::clamp(dv, -kMaxJointStep, kMaxJointStep);
    }
  }
  return true;
}

}  // namespace zelkor
