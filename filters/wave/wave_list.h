// The waves a wave remover is asked to take out: a plane and a frequency each, written as
// text ("CX:CY:PLANE" items, separated by spaces) so that they pass through a function's
// string argument exactly, and checked against a clip's format.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "filters/wave/wave_model.h"
#include "core/pixel_format.h"

namespace zelkor {

struct PlaneWave {
  int plane = 0;  // 0 Y, 1 U (Cb), 2 V (Cr)
  WaveFrequency frequency{0.0, 0.0};
};

// "y", "u", "v".
const char* WavePlaneName(int plane);
// The plane a letter names (y, u or v in either case), or -1.
int WavePlaneOf(std::string_view letter);

// "CX:CY" or "CX:CY:PLANE" (plane y, u or v, default y): two finite decimal numbers.
// Returns the reason it is not one, or empty with `wave` set.
std::string ParseWave(std::string_view text, PlaneWave& wave);

// The slowest wave the remover fits, in cycles across the plane (the length of CX:CY):
// slower ones it cannot tell from the smooth terms of the picture, and a fit of one near
// this limit makes up amplitudes of thousands.
constexpr double kMinFittedCycles = 2.5;

// Why the wave cannot be removed from a width x height clip of `format`, or empty: a
// frequency at zero or slower than kMinFittedCycles, at or beyond half the samples of its
// plane on either axis (a quarter of the rows when the fields are fitted on their own), or
// a plane the format lacks.
std::string WaveProblem(const PlaneWave& wave, const PixelFormat& format, int width, int height, bool fields);

// Whether two waves are one: the same plane and frequency, or its mirror -CX:-CY (the
// same cosine with the other sign of its phase).
bool SameWave(const PlaneWave& a, const PlaneWave& b);
// Why waves[k] cannot join waves[0 .. k) on its plane: more than kMaxWaves there. Empty
// when it can.
std::string PlaneCountProblem(const std::vector<PlaneWave>& waves, size_t k);

// The waves as one text that ParseWaveList reads back to the same doubles.
std::string FormatWaveList(const std::vector<PlaneWave>& waves);
// Returns the reason the text is not a list of waves, or empty with `waves` set.
std::string ParseWaveList(std::string_view text, std::vector<PlaneWave>& waves);

}  // namespace zelkor
