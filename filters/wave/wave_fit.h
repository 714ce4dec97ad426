// The least-squares fit of several waves of one plane at held frequencies, its test of
// whether each wave is interference across the picture, and the subtraction.
#pragma once

#include "filters/wave/wave_model.h"
#include "filters/wave/wave_workspace.h"

namespace zelkor {

// Fits, jointly: the picture's own mean and gradient, and for each wave cos and sin
// times its envelope (1, or 1, X, Y). Fills one report per wave and returns how many
// were accepted (verdict Removed). The fit stays in the workspace for SubtractWaves.
// Nothing is written to the plane.
int FitWaves(WaveWorkspace& ws, const WavePlane& plane, const WaveFrequency* waves, int count,
             WaveReport* reports);

// Refines the frequencies of waves that lie too close together for each one's own
// windowed transform: fits them jointly (envelopes 1, X, Y), and moves each wave with
// move[k] set by the phase slope its envelope takes across the plane, which is what a
// frequency error leaves, `iterations` times. Returns false, leaving the rest of
// `waves` as it was, when the fit cannot be made.
bool RefineTogether(WaveWorkspace& ws, const WavePlane& plane, WaveFrequency* waves, int count,
                    const bool* move, int iterations);

// Subtracts the waves of the last FitWaves on this plane whose verdict is Removed,
// rounding to nearest and clamping to the plane's range. Call it only when FitWaves
// accepted one; otherwise the plane must stay as it is.
void SubtractWaves(WaveWorkspace& ws, const WavePlane& plane, int count, const WaveReport* reports);

}  // namespace zelkor
