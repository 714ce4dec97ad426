/*
 * Sizes the buffers of the wave remover in one call and tells whether a plane and a wave count
 * stay within them. Build empties the object, checks sizes and options, and only then records the
 * maxima and allocates, so a rejected call leaves the maxima at zero. Fits reads nothing but those
 * maxima, and so refuses every plane of positive size until a Build has succeeded.
 */
#include "filters/wave/wave_workspace.h"

#include <cstdint>

namespace zelkor {

bool WaveWorkspace::Build(int width, int height, int waves, const WaveOptions& opts) {
  *this = WaveWorkspace();
  if (width < 1 || height < 1 || waves < 1 || waves > kMaxWaves) return false;
  if (opts.tilesX < 1 || opts.tilesY < 1 || opts.tilesX > 16 || opts.tilesY > 16) return false;
  if (opts.envelopeOrder < 0 || opts.envelopeOrder > 1) return false;
  if (opts.frameRefineSteps < 0 || opts.frameRefineSteps > 32) return false;
  // Written as a negated range test so that NaN, which fails every comparison, is rejected too.
  if (!(opts.searchRadius >= 0.0 && opts.searchRadius <= 64.0)) return false;
  if (!(opts.agreeingShare >= 0.0 && opts.agreeingShare <= 1.0)) return false;
  if (!(opts.scaleTolerance >= 0.0 && opts.minAmplitude8 >= 0.0 && opts.minSignificance >= 0.0)) return false;
  // Multiplied in 64 bits, since two large int sizes would overflow; 16384 x 16384 is exactly the
  // limit and passes.
  if (static_cast<int64_t>(width) * height > (int64_t{1} << 28)) return false;
  maxWidth = width;
  maxHeight = height;
  maxWaves = waves;
  options = opts;
  maxTiles = opts.tilesX * opts.tilesY;
  // Two waves give 3 + 12 = 15 unknowns, hence 225 values in gram.
  maxTerms = 3 + 6 * waves;

  row.assign(width, 0.0);
  rowFloat.assign(width, 0.0f);
  columnCoord.assign(width, 0.0);
  rowCoord.assign(height, 0.0);
  columns.resize(waves);
  rows.resize(waves);
  for (AxisPhases& a : columns) {
    a.re.assign(width, 0.0);
    a.im.assign(width, 0.0);
    a.xre.assign(width, 0.0);
    a.xim.assign(width, 0.0);
  }
  for (AxisPhases& a : rows) {
    a.re.assign(height, 0.0);
    a.im.assign(height, 0.0);
  }
  windowX.assign(width, 0.0);
  windowY.assign(height, 0.0);
  for (auto& p : probe) p.assign(width, 0.0f);
  gridPhases.assign(static_cast<size_t>(kGridOffsets) * 2 * width, 0.0f);
  gridRows.assign(static_cast<size_t>(kGridOffsets) * height, Complex());

  // Sums per segment: with one wave, 2 * 2 factor pairs, plain or conjugated, at three powers,
  // make 24.
  const size_t pairs = static_cast<size_t>(waves + 1) * (waves + 1) * 2 * 3;
  columnSums.assign(pairs * (opts.tilesX + 1), Complex());
  rowSums.assign(pairs * (opts.tilesY + 1), Complex());
  tileMoments.assign(static_cast<size_t>(maxTiles) * (waves + 1) * 3, Complex());
  tileSquares.assign(maxTiles, 0.0);

  maskedGram.assign(static_cast<size_t>(maxTiles) * maxTerms * maxTerms, 0.0);
  tileCarried.assign(maxTiles, 0.0);
  // Blocks are 8 samples at least; a tile's first column may cut one more.
  const size_t pieces = static_cast<size_t>(width) / 8 + opts.tilesX + 2;
  const size_t products = static_cast<size_t>(waves + 1) * (waves + 1) * 2;
  pieceStart.assign(pieces + 1, 0);
  pieceTile.assign(pieces, 0);
  pieceSums.assign(pieces * products * 3, Complex());
  rowPieceSums.assign(static_cast<size_t>(opts.tilesX) * products * 3, Complex());
  maskedSums.assign(static_cast<size_t>(maxTiles) * products * 9, Complex());
  gram.assign(static_cast<size_t>(maxTerms) * maxTerms, 0.0);
  rhs.assign(maxTerms, 0.0);
  coefficients.assign(maxTerms, 0.0);
  solveScratch.assign(static_cast<size_t>(maxTerms) * maxTerms + maxTerms, 0.0);
  const int reduced = 3 + waves;
  reducedGram.assign(static_cast<size_t>(reduced) * reduced, 0.0);
  reducedRhs.assign(reduced, 0.0);
  reducedSolution.assign(reduced, 0.0);
  return true;
}

// Each axis is compared on its own: room for 1920 x 1080 does not admit 1080 x 1920. Zero waves
// fit.
bool WaveWorkspace::Fits(const WavePlane& plane, int waves) const {
  return plane.width <= maxWidth && plane.height <= maxHeight && waves >= 0 && waves <= maxWaves;
}

}  // namespace zelkor
