// The vocabulary of the hum remover: rolling hum bars, horizontal bands of a fractional
// number of cycles over the height whose phase advances steadily from frame to frame,
// added to the picture or multiplying its level. A single frame cannot tell such a band
// from the picture (skies, floors, lighting); the roll through a window of frames can.
#pragma once

#include <complex>
#include <cstdint>

namespace zelkor {

using HumComplex = std::complex<double>;

// The hum sits in the signal chain, not in the scene: its cycles and rate hold for minutes
// and its phase runs on through cuts, so the frames already past carry it and the estimate
// needs only a few frames beyond the one being made. Cycles, rate, the fit and its
// acceptance are estimated once per block of kHumBlock frames (on absolute frame numbers),
// from the kHumWindow frames that end kHumBlockAhead frames after the block's last; each
// frame of the block takes the fit's value at its own time. A hum must roll through the
// window (kHumMinRolledCycles) to be told from the picture.
constexpr int kHumWindow = 97;
constexpr int kHumBlock = 8;
constexpr int kHumBlockAhead = 9;
// So frame n reads the frames n - kHumBefore .. n + kHumAfter: the block's first frame the
// most after it, its last the most before it.
constexpr int kHumAfter = kHumBlockAhead + kHumBlock - 1;
constexpr int kHumBefore = kHumWindow - 1 - kHumBlockAhead;
// When the whole window shows no hum, its last this many frames are asked alone: a hum
// that has just begun.
constexpr int kHumShortWindow = 41;
// A window's hum is taken out of a frame only where the frames within kHumLocalReach of
// it bear at least kHumMinBorne of it (its amplitude fitted on them alone): a hum that
// stopped (or has not yet begun) inside the window is not painted into the clean frames.
constexpr int kHumLocalReach = 2;
constexpr double kHumMinBorne = 0.5;
// The drifts of the fit are per this many frames.
constexpr int kHumDriftFrames = 48;
// Fewer frames than this in the window (a short clip) and nothing is estimated: the first
// block of a clip sees no more.
constexpr int kHumMinFrames = kHumAfter + 1;
// Column strips whose profiles must each show the same hum.
constexpr int kHumStrips = 4;
// Rows are summed into at most this many bins per plane (or field): a hum of at most
// kHumMaxCycles cycles changes by less than a thousandth of its amplitude across one.
constexpr int kHumMaxBins = 128;
constexpr double kHumMinCycles = 0.5;
constexpr double kHumMaxCycles = 4.0;
constexpr double kHumCycleStep = 0.1;
constexpr int kHumCycleGrid = 36;  // 0.5 .. 4.0
constexpr double kHumMaxRate = 0.25;
constexpr double kHumRateStep = 0.005;
constexpr int kHumRateGrid = 101;  // -0.25 .. 0.25
// Cycles through the window below which a band counts as standing still (picture); a
// window too short for that (a clip's first) asks for a roll of kHumShortMinRate a frame,
// so that a hum is taken out from a clip's first frames.
constexpr double kHumMinRolledCycles = 1.0;
constexpr double kHumShortMinRate = 0.0175;
double HumMinRate(int frames);

// What the user asked for: find the hum, give its cycles (and rate), or none at all.
struct HumSetting {
  bool enabled = true;
  bool cyclesGiven = false;
  double cycles = 0.0;  // over the frame's height
  bool rateGiven = false;
  double rate = 0.0;  // cycles a frame; positive: the bands move down
};

// The acceptance thresholds, as measured on clean and hummed clips.
struct HumOptions {
  // Peak of the periodogram over its median, as a power ratio (15 dB).
  double minProminence = 31.6;
  // Share of the detrended profile energy the fitted hum explains through the window.
  double minExplained = 0.7;
  // How far the share of the fitted hum that each column strip holds may be from 1.
  double maxStripDeviation = 0.65;
  // How far the strength of the hum each column strip shows (its own fit against the
  // fitted hum and its quadrature) may be from 1: hum bars measured within 0.15.
  double maxStripStrength = 0.4;
  // How far the phase of the hum each column strip shows may be from the fitted one, in
  // radians. Hum bars measured within 0.06 (amplitudes 2 to 10 on pans, shake, clouds and
  // credits), 0.09 at amplitude 2; bands of light 5 to 60 degrees off the rows 0.3 and more.
  double maxStripPhase = 0.2;
  // Smallest hum amplitude removed, in levels of an 8-bit picture.
  double minAmplitude8 = 1.0;
};

// Why the hum was or was not removed from a frame's plane (or field).
enum class HumVerdict {
  Removed,
  NoHum,         // nothing rolling stands out of the window
  TooWeak,       // found, but below the amplitude or the share that counts
  NotAcross,     // the column strips disagree: the picture, not interference
  TooFewFrames,  // the window holds too few frames (a short clip)
};

const char* HumVerdictName(HumVerdict verdict);

// The hum of one plane (or field) at one frame: a(y) = Re(additive e^{i w y}) and
// m(y) = Re(gain e^{i w y}) with w = 2 pi cycles / rows, y the row of the view; the
// picture was x = (observed - a) / (1 + m). The window's fit holds the values at its
// middle frame and their drifts over kHumDriftFrames frames (additiveDrift, gainDrift).
struct HumEstimate {
  HumVerdict verdict = HumVerdict::NoHum;
  double cycles = 0.0;  // over the view's rows
  double rate = 0.0;    // cycles a frame
  HumComplex additive = 0.0;
  HumComplex gain = 0.0;
  HumComplex additiveDrift = 0.0, gainDrift = 0.0;
  double level = 0.0;      // the picture's mean level through the window
  double amplitude = 0.0;  // at the picture's mean level, in samples
  double explained = 0.0;
  double prominence = 0.0;
  double stripDeviation = 0.0;
  double stripStrength = 0.0;
  double stripPhase = 0.0;  // radians
  // Per frame of the block: the share of the fitted hum the frames around it bear.
  float borne[kHumBlock] = {1, 1, 1, 1, 1, 1, 1, 1};
};

// The window's fit (made around frame `middle`, the middle of n's block) at frame n:
// additive, gain and amplitude for that frame; a hum too weak there, or not borne by the
// frames around n, is TooWeak.
HumEstimate HumAtFrame(const HumEstimate& fit, int64_t middle, int64_t n, double minAmplitude);

}  // namespace zelkor
