// Everything the wave remover computes in, sized once for the largest plane and the most
// waves it will see, so that no frame allocates.
#pragma once

#include <complex>
#include <cstdint>
#include <vector>

#include "filters/wave/wave_aligned.h"
#include "filters/wave/wave_model.h"

namespace zelkor {
// Coarse offsets per axis tried before the Newton steps of a refinement from a cell.
constexpr int kGridOffsets = 5;
}  // namespace zelkor

namespace zelkor {

using Complex = std::complex<double>;

// One wave's phase along each axis, exp(i 2 pi cycles t) at the centred coordinate t of
// every column or row, split into real and imaginary arrays for the sample loops; the
// column arrays also come multiplied by the column coordinate (the envelope's x term).
struct AxisPhases {
  AlignedVector<double> re, im;    // exp(i 2 pi u X)
  AlignedVector<double> xre, xim;  // X exp(i 2 pi u X)
};

class WaveWorkspace {
 public:
  // Room for planes up to maxWidth x maxHeight and maxWaves waves at once, with the
  // tile grid of `options`. Returns false (and holds nothing) when the sizes or the
  // options make no sense.
  bool Build(int maxWidth, int maxHeight, int maxWaves, const WaveOptions& options);
  bool Fits(const WavePlane& plane, int waves) const;

  int maxWidth = 0, maxHeight = 0, maxWaves = 0, maxTiles = 0, maxTerms = 0;
  WaveOptions options;

  AlignedVector<double> row;          // one row of samples
  AlignedVector<double> columnCoord;  // X of each column, centred, in widths
  AlignedVector<double> rowCoord;     // Y of each row, centred, in heights
  std::vector<AxisPhases> columns;    // per wave
  std::vector<AxisPhases> rows;       // per wave (only re, im used)

  // The windowed transform of the frequency refinement. Its sums along a row are in
  // single precision (twice as many per instruction), which moves the magnitude's peak
  // by far less than a thousandth of a cycle; the rows add up in double.
  AlignedVector<float> rowFloat;
  AlignedVector<double> windowX, windowY;
  AlignedVector<float> probe[6];    // window x phase x X^n, n = 0..2: re, im pairs
  AlignedVector<float> gridPhases;  // window x phase per coarse horizontal offset: re, im
  AlignedVector<Complex> gridRows;  // per coarse horizontal offset and row

  // Sums over column segments (the last one: all columns) and row segments of X^n (or Y^n) times products of
  // two waves' phases: [segment][first + 1][second + 1][conjugated second][n].
  AlignedVector<Complex> columnSums, rowSums;
  // Per tile: sums of the samples times each term's monomial and phase, and of squares.
  AlignedVector<Complex> tileMoments;
  AlignedVector<double> tileSquares;

  // The samples the fit may use and those it may write. Writing: none at or below `low`
  // or at or above `high` (clipped), none of a dead row. Fitting: besides, none of a
  // block (blockSize samples a side) that holds a clipped sample, so that which samples
  // are fitted does not hang on the wave's own phase (near a clip, only the wave's
  // troughs would stay, and the fit would find it weaker). Rows and blocks are counted
  // on the frame's rows: row y of the plane fitted is frame row y * rowStep + rowOffset.
  struct Carrying {
    bool on = false;
    int low = 0, high = 0;
    const uint8_t* deadRows = nullptr;   // per frame row
    const uint8_t* heldBlocks = nullptr;  // per block, row by row; null: none
    int blockSize = 1, blocksX = 0;
    int rowStep = 1, rowOffset = 0;
    int FrameRow(int y) const { return y * rowStep + rowOffset; }
    bool Row(int y) const { return !on || !deadRows || !deadRows[FrameRow(y)]; }
    bool Sample(int v) const { return !on || (v > low && v < high); }
    // The flags of row y's blocks, or null when every block is fitted.
    const uint8_t* Blocks(int y) const {
      return on && heldBlocks ? heldBlocks + static_cast<ptrdiff_t>(FrameRow(y) / blockSize) * blocksX : nullptr;
    }
  } carrying;
  // Per tile, while `carrying` is on: the inner products of every two terms over the
  // samples left out, and the number of samples used.
  AlignedVector<double> maskedGram;
  AlignedVector<double> tileCarried;
  // What they are made from: the pieces of a row between block and tile edges, the sums
  // over each of products of two column factors, and those left out per tile and row.
  AlignedVector<int> pieceStart, pieceTile;
  AlignedVector<Complex> pieceSums, rowPieceSums, maskedSums;

  // Normal equations and their solution, at most maxTerms (3 + 6 per wave) unknowns.
  AlignedVector<double> gram, rhs, coefficients, solveScratch;
  AlignedVector<double> reducedGram, reducedRhs, reducedSolution;
};

}  // namespace zelkor
