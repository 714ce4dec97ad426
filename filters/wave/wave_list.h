// The waves a wave remover is asked to take out: a plane and a frequency each, written as
// text ("CX:CY:PLANE" items, separated by spaces) so that they pass through a function's
// string argument exactly, and checked against a clip's format.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "filters/wave/wave_model.h"
#include "frameserver/pixel_format.h"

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

// Why the wave cannot be removed from a width x height clip of `format`, or empty: a
// frequency at zero, at or beyond half the samples of its plane on either axis (a quarter
// of the rows when the fields are fitted on their own), or a plane the format lacks.
std::string WaveProblem(const PlaneWave& wave, const PixelFormat& format, int width, int height, bool fields);

// The waves as one text that ParseWaveList reads back to the same doubles.
std::string FormatWaveList(const std::vector<PlaneWave>& waves);
// Returns the reason the text is not a list of waves, or empty with `waves` set.
std::string ParseWaveList(std::string_view text, std::vector<PlaneWave>& waves);

}  // namespace zelkor
