// A wave's frequency to a fraction of a cycle: from a coarse start (a spectrum cell, or
// cycles given by the user) by a coarse search and Newton steps on the magnitude of the
// plane's windowed transform at that frequency; per frame from the clip's estimate.
#pragma once

#include "filters/wave/wave_model.h"
#include "filters/wave/wave_workspace.h"

namespace zelkor {

// The cycles of cell (row, col) of the half spectrum of a plane of `height` rows, as the
// transform stores it: rows past the middle are negative vertical frequencies.
WaveFrequency CyclesOfCell(int row, int col, int height);

// Newton steps on |windowed transform|^2 from `start`, one pass over the plane each; a
// step that lowers the magnitude is halved back. The result stays within
// options.searchRadius cycles of the start on each axis; with steps 0, or on a plane too
// small, it is the start.
WaveFrequency RefineFrequency(WaveWorkspace& ws, const WavePlane& plane, WaveFrequency start, int steps);

// For a start known only to about a cell: the strongest of a grid of offsets within a
// cycle on each axis (one pass), then Newton steps.
WaveFrequency RefineCoarseFrequency(WaveWorkspace& ws, const WavePlane& plane, WaveFrequency start,
                                    int steps = 8);

// The median of each coordinate of `count` per-frame estimates (reorders them): the clip's
// frequency, robust to frames where the wave is weak or absent.
WaveFrequency MedianFrequency(WaveFrequency* estimates, int count);

}  // namespace zelkor
