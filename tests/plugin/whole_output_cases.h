// The whole-output table: formats, planes, modes and settings, each with the fingerprints
// of every output plane of every frame as the filter gave them when the table was recorded.
// Shared by every host that runs the filter (the loaded plug-in, the GStreamer element).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/plugin/plugin_test_support.h"

namespace zelkor::whole_output {

// Builds the input pictures and the table of settings for a pinned-output test, with the 64-bit
// hashes the filter must reproduce. A runner walks Cases(), feeds Picture() for frames 0 to frames
// - 1 through the filter with the row's settings, hashes the output planes and compares the list
// in order. Percent and LumaPeak turn the cycle counts of the waves into filter settings, so they
// must change together with Picture. Any change to the seed, the waves or their amplitude makes
// the recorded hashes stale.
struct Case {
  const char* name;
  bool yuy2;
  // Width and height are those of the luma. The frame count fixes how many hashes a row needs: 2
  // frames of YV12 take 2 * 3 = 6, 3 frames of YUY2 take 3.
  int width, height, frames;
  // The plug-in test appends MEASURE=false to this list, so no row sets MEASURE itself.
  std::vector<NamedText> named;
  // Per frame, the fingerprints of Y, U and V (YUY2: of the interleaved rows only).
  std::vector<uint64_t> expected;
};

// Percent of the Nyquist frequency that puts a peak on cell `cells` of a plane `size` long.
inline std::string Percent(int cells, int size) { return std::to_string(100.0 * cells / (size / 2)); }

// A fixed texture with a wave on every plane, moving a little from frame to frame.
inline FrameBytes Picture(bool yuy2, int width, int height, int frame) {
  // Frames 0, 1 and 2 get seeds 40, 41 and 42 and luma amplitudes 30, 34 and 38, so output
  // computed from the wrong frame does not match.
  const uint32_t seed = 40 + static_cast<uint32_t>(frame);
  FrameBytes f =
      yuy2 ? test_support::NoisyYUY2(width, height, seed) : test_support::NoisyYV12(width, height, seed);
  const double amplitude = 30.0 + 4.0 * frame;
  if (yuy2) {
    // YUY2 bytes run Y U Y V: luma starts at byte 0 with step 2, U at byte 1 and V at byte 3 with
    // step 4. Chroma is halved across only, hence width / 2 with the full height.
    test_support::AddCosine(f.y, 0, 2, 2 * width, width, height, 5, -3, amplitude);
    test_support::AddCosine(f.y, 1, 4, 2 * width, width / 2, height, 3, 2, amplitude / 2);
    test_support::AddCosine(f.y, 3, 4, 2 * width, width / 2, height, 2, -2, amplitude / 2);
  } else {
    // Each YV12 plane stands alone with step 1, and its chroma is halved both ways. The cycle
    // counts equal those of the YUY2 branch; the chroma rows of the table aim at them, for example
    // with Percent(3, 32) and Percent(2, 24) for U.
    test_support::AddCosine(f.y, 0, 1, width, width, height, 5, -3, amplitude);
    test_support::AddCosine(f.u, 0, 1, width / 2, width / 2, height / 2, 3, 2, amplitude / 2);
    test_support::AddCosine(f.v, 0, 1, width / 2, width / 2, height / 2, 2, -2, amplitude / 2);
  }
  return f;
}

// The peak of the luma wave above, for a picture of the given size.
inline std::vector<NamedText> LumaPeak(int width, int height) {
  // For 64 x 48 this gives FX = 100 * 5 / 32 = 15.625 and FY = 100 * -3 / 24 = -12.5. Percent
  // halves the size in integers, so a height of 37 counts as 18 and FY becomes -16.666667.
  return {{"FX", Percent(5, width)}, {"FY", Percent(-3, height)}, {"DX", "5"}, {"DY", "5"}};
}

// Appends without replacing, so a name present in both lists ends up there twice. The base is a
// copy, which lets several rows extend the same luma64.
inline std::vector<NamedText> With(std::vector<NamedText> named, const std::vector<NamedText>& more) {
  named.insert(named.end(), more.begin(), more.end());
  return named;
}

// Repeated hashes show which planes a setting leaves alone: the U and V hashes of "YV12 defaults"
// return in "YV12 luma peak", and its Y hash returns in "YV12 chroma U". In "YV12 show 1" U and V
// share one hash, being grey planes of equal size.
inline std::vector<Case> Cases() {
  const auto luma64 = LumaPeak(64, 48);
  // The halves are odd here: 70 x 38 has chroma planes of 35 x 19, and the 50 x 37 YUY2 picture
  // below has chroma 25 samples wide.
  const auto odd = LumaPeak(70, 38);
  const auto odd422 = LumaPeak(50, 37);
  // One case to a row group, its fingerprints under it.
  // clang-format off
  return {
      {"YV12 defaults", false, 64, 48, 2, {},
       {0xb8efeafe6fafac05ull, 0xbcd085cfcf2c040aull, 0x34afbd69b02ebe0aull, 0x817c0c53fe9147c6ull,
        0x945fc89b59ef6ffbull, 0xf72a861e9cdcc61cull}},
      {"YV12 luma peak", false, 64, 48, 2, luma64,
       {0xecff8f6b5c423904ull, 0xbcd085cfcf2c040aull, 0x34afbd69b02ebe0aull, 0x35472632963769bdull,
        0x945fc89b59ef6ffbull, 0xf72a861e9cdcc61cull}},
      {"YV12 luma peak, wide window, low threshold", false, 64, 48, 2,
       {{"FX", Percent(5, 64)}, {"FY", Percent(-3, 48)}, {"DX", "12"}, {"DY", "12"}, {"SHARP", "2"}},
       {0xb007e1ed6fac7e9eull, 0xbcd085cfcf2c040aull, 0x34afbd69b02ebe0aull, 0x9623579e8d565cbfull,
        0x945fc89b59ef6ffbull, 0xf72a861e9cdcc61cull}},
      {"YV12 four peaks", false, 64, 48, 2,
       With(luma64, {{"FX2", Percent(10, 64)}, {"FY2", Percent(6, 48)}, {"FX3", "40"},
                     {"FY3", "-60"}, {"DX3", "8"}, {"FX4", "90"}, {"FY4", "1"}, {"SHARP2", "20"}}),
       {0xecff8f6b5c423904ull, 0xbcd085cfcf2c040aull, 0x34afbd69b02ebe0aull, 0x274e2fe38c096541ull,
        0x945fc89b59ef6ffbull, 0xf72a861e9cdcc61cull}},
      {"YV12 chroma U", false, 64, 48, 2,
       {{"PLANE", "1"}, {"FX", Percent(3, 32)}, {"FY", Percent(2, 24)}, {"DX", "8"}, {"DY", "8"}},
       {0xb8efeafe6fafac05ull, 0x568057c9b0a117f1ull, 0x34afbd69b02ebe0aull, 0x817c0c53fe9147c6ull,
        0xda1bc19746493a58ull, 0xf72a861e9cdcc61cull}},
      {"YV12 chroma V", false, 64, 48, 2,
       {{"PLANE", "2"}, {"FX", Percent(2, 32)}, {"FY", Percent(-2, 24)}, {"DX", "8"}, {"DY", "8"}},
       {0xb8efeafe6fafac05ull, 0xbcd085cfcf2c040aull, 0xd86ba063f774fa7bull, 0x817c0c53fe9147c6ull,
        0x945fc89b59ef6ffbull, 0x7e59f1670cdb272bull}},
      {"YV12 cut", false, 64, 48, 2, {{"CUTX", "40"}, {"CUTY", "60"}},
       {0x122b366d3634f585ull, 0xbcd085cfcf2c040aull, 0x34afbd69b02ebe0aull, 0x7711b3f503cfb3b2ull,
        0x945fc89b59ef6ffbull, 0xf72a861e9cdcc61cull}},
      {"YV12 cut with peak and info", false, 64, 48, 2,
       With(luma64, {{"CUTX", "30"}, {"CUTY", "20"}, {"INFO", "true"}}),
       {0x231492173bd77d60ull, 0xbcd085cfcf2c040aull, 0x34afbd69b02ebe0aull, 0x57f064302bd5daefull,
        0x945fc89b59ef6ffbull, 0xf72a861e9cdcc61cull}},
      {"YV12 info", false, 64, 48, 2, With(luma64, {{"INFO", "true"}}),
       {0x9617a844613e170cull, 0xbcd085cfcf2c040aull, 0x34afbd69b02ebe0aull, 0xfde87c6ac6b831afull,
        0x945fc89b59ef6ffbull, 0xf72a861e9cdcc61cull}},
      {"YV12 show 1", false, 64, 48, 2, With(luma64, {{"SHOW", "1"}}),
       {0x5ce2870ae62e5cbfull, 0xdb3681d9568edf25ull, 0xdb3681d9568edf25ull, 0xb6af22ffa7ef621aull,
        0xdb3681d9568edf25ull, 0xdb3681d9568edf25ull}},
      {"YV12 show 1, U, info", false, 64, 48, 2, {{"SHOW", "1"}, {"PLANE", "1"}, {"INFO", "true"}},
       {0x3b54125830c30e2dull, 0x992b961bb2877018ull, 0xdb3681d9568edf25ull, 0x3b54125830c30e2dull,
        0x28342adf4d355998ull, 0xdb3681d9568edf25ull}},
      {"YV12 show 2", false, 64, 48, 3, With(luma64, {{"SHOW", "2"}, {"FX2", "30"}, {"FY2", "30"}}),
       {0x889695a37636416cull, 0xdb3681d9568edf25ull, 0xdb3681d9568edf25ull, 0x048c5ed55b7bc6d9ull,
        0xdb3681d9568edf25ull, 0xdb3681d9568edf25ull, 0xcdde738420e6665full, 0xdb3681d9568edf25ull,
        0xdb3681d9568edf25ull}},
      {"YV12 odd halves", false, 70, 38, 2, With(odd, {{"SHARP", "10"}}),
       {0xa952638a9bac33aaull, 0x2d8bb9244245d42bull, 0xf103be283c46b942ull, 0x823b9da44a97b96dull,
        0x94770666ee0bc2b0ull, 0x2e62690eaf9205a2ull}},
      {"YV12 odd halves, show 1, V", false, 70, 38, 2, {{"SHOW", "1"}, {"PLANE", "2"}},
       {0x642c9bbdedbcd875ull, 0xd6c93c3f512b39ffull, 0xe31bc6fdf6cfb366ull, 0x642c9bbdedbcd875ull,
        0xd6c93c3f512b39ffull, 0x972de1b262b1c50dull}},
      {"YV12 odd halves, cut on U", false, 70, 38, 2, {{"PLANE", "1"}, {"CUTX", "50"}, {"CUTY", "50"}},
       {0x4c7ac6dcd6f6976dull, 0xb0fe00ed4e5fd68full, 0xf103be283c46b942ull, 0xb9b360c9b38bd8c3ull,
        0xe2d60b9aadc7b2abull, 0x2e62690eaf9205a2ull}},
      {"YUY2 defaults", true, 64, 48, 2, {},
       {0x3ba375de32adb6bcull, 0x047010359b92b4b8ull}},
      {"YUY2 luma peak", true, 64, 48, 2, luma64,
       {0xbbcf4385df492cffull, 0x9ff362ee5e9df1d7ull}},
      {"YUY2 U peak", true, 64, 48, 2,
       {{"PLANE", "1"}, {"FX", Percent(3, 32)}, {"FY", Percent(2, 48)}, {"DX", "8"}, {"DY", "8"}},
       {0x272da532b1a27e84ull, 0x00da155e2297d3fdull}},
      {"YUY2 V cut", true, 64, 48, 2, {{"PLANE", "2"}, {"CUTX", "25"}, {"CUTY", "35"}},
       {0xc1ccb32422b2b8c0ull, 0xee796114489473abull}},
      {"YUY2 info", true, 64, 48, 2, With(luma64, {{"INFO", "true"}, {"FX2", "20"}, {"FY2", "-20"}}),
       {0x5996be9b2155e4dbull, 0xe7d6bfea77b1bb83ull}},
      {"YUY2 show 1", true, 64, 48, 2, {{"SHOW", "1"}, {"INFO", "true"}},
       {0x3c589261caf0cb96ull, 0x4dae8ca2471bd45aull}},
      {"YUY2 show 1, V", true, 64, 48, 2, {{"SHOW", "1"}, {"PLANE", "2"}},
       {0x1568402fa74b10ecull, 0xe467d460398e6991ull}},
      {"YUY2 show 2, U", true, 64, 48, 3, {{"SHOW", "2"}, {"PLANE", "1"}},
       {0x9f5dcda52e606606ull, 0xc22c1805578fa656ull, 0xbc4a9a7eb18f8615ull}},
      {"YUY2 odd sizes", true, 50, 37, 2, With(odd422, {{"SHARP", "3"}, {"CUTX", "80"}, {"CUTY", "90"}}),
       {0x3531b0ccac44c3d6ull, 0x5fd5b526f6e4bf6bull}},
      {"YUY2 odd sizes, show 1", true, 50, 37, 2, {{"SHOW", "1"}},
       {0xe98824788062e269ull, 0x4eed71ecae241f5eull}},
  };
  // clang-format on
}

}  // namespace zelkor::whole_output
