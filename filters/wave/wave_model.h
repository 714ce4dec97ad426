// The vocabulary of the wave remover: a plane of samples at some bit depth, a wave's
// frequency in cycles across the plane, the fit's options and what it found per wave.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/word_plane.h"

namespace zelkor {

// cos(2 pi (cyclesX x / width + cyclesY y / height) + phase): whole or fractional cycles
// across the plane; a negative cyclesY runs along the other diagonal.
struct WaveFrequency {
  double cyclesX;
  double cyclesY;
};

// Waves fitted together on one plane.
constexpr int kMaxWaves = 8;

struct WaveOptions {
  // Envelope of each wave's amplitude and phase: 0 constant, 1 planes in x and y.
  int envelopeOrder = 1;
  // Newton steps of the per-frame frequency refinement, after a coarse search within
  // a cycle and a half of the clip's frequency (0: hold the clip's frequency).
  int frameRefineSteps = 2;
  // Farthest a refinement may move from where it started, in cycles on either axis.
  double searchRadius = 2.0;
  // Tiles on which the fitted wave must hold for it to count as interference.
  int tilesX = 4;
  int tilesY = 4;
  // Share of the tiles that must agree with the fit, and how far a tile's own scale of
  // the fitted wave may differ from 1 and still agree.
  double agreeingShare = 0.75;
  double scaleTolerance = 0.35;
  // Smallest mean amplitude that is removed, in grey levels of an 8-bit picture.
  double minAmplitude8 = 0.5;
  // The energy a wave removes against what fitting its basis to the residual would take
  // away by chance.
  double minSignificance = 10.0;
  // Also remove a wave that holds on a connected part of the picture only, there alone
  // (a wave the tiles reject across the picture only when the remover is given the
  // neighbouring frames).
  bool regions = true;
};

// Why a wave was or was not removed from a frame's plane.
enum class WaveVerdict {
  Removed,
  Singular,          // its basis is not independent on this plane (or a number was not finite)
  TooWeak,           // below the amplitude or energy that counts
  NotAcrossPicture,  // the tiles disagree: local texture, not interference
  PlaneTooSmall,     // or more waves than the workspace was built for
  NotSteady,         // accepted here, but not in enough of the frames around
  NoSupport,         // no part of the plane can carry interference (flat, or clipped, all of it)
  PictureObject,     // with another peak over the same part of the picture, a pattern that is
                     // no sine wave: an object's (a grille, a screen, a checkerboard)
};
constexpr int kWaveVerdicts = 8;

// The samples of a frame's plane that can carry interference: the active picture inside
// flat borders and bars, less the rows that are dead or replaced and the samples where
// the picture clipped. The rest can hold no wave; it is left as it came.
struct WaveSupport {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // the active picture: [x0, x1) x [y0, y1)
  // Samples at or below `low` or at or above `high` are clipped: the format's ends, or
  // the level where the picture piles up at either end.
  int low = 0, high = 0;
  int deadRows = 0;    // rows of the active picture that are flat or replaced (head switching)
  bool clips = false;   // some sample of the other rows of the active picture lies at a clip level
  double share = 0.0;  // carrying samples over all samples of the plane (clipped ones estimated)
  // Whether samples inside the active picture are left out of the fit.
  bool Masks() const { return deadRows > 0 || clips; }
};

// Where on the plane a wave was found, on the region map's tiles.
struct WaveRegion {
  int tilesX = 0, tilesY = 0;          // the map; 0 when no map was made for this wave
  uint64_t tiles = 0;                  // bit ty * tilesX + tx: the tile is in the region
  int count = 0;                       // tiles in the region
  double phaseRms = 0.0;               // radians: how far the tiles' phases stray from one plane
  bool holds = false;                  // holds on this frame alone, before the frames' motion is asked
  bool removed = false;                // removed in the region alone, not across the plane
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // the samples the removal reached: [x0, x1) x [y0, y1)
};

struct WaveReport {
  WaveFrequency frequency;  // where it was fitted on this frame
  double amplitude;         // RMS over the plane times sqrt 2 (a constant wave's amplitude), in samples
  double significance;      // removed energy over the chance level of its basis
  double agreeingShare;     // share of the informative tiles that agree
  int tiles;                // informative tiles
  WaveVerdict verdict;
  WaveRegion region = {};
  WaveSupport support = {};  // the plane's (of the field's rows, with fields), in its samples
};

const char* WaveVerdictName(WaveVerdict verdict);

}  // namespace zelkor
