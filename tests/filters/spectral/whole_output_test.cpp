// The whole output of the core passes, pinned: for a table of plane sizes, modes and
// settings, the guarded bytes of every frame (picture, padding and guards) and the peak
// results are compared with the fingerprints recorded when the table was made. The low-pass
// cut is pinned the same way on its own. The estimating planner keeps the bytes stable.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "filters/spectral/cut.h"
#include "filters/spectral/plane_passes.h"
#include "tests/support/guarded_bytes.h"
#include "tests/support/fnv1a.h"

namespace zelkor {
namespace {

using test_support::Fnv1a64;

// Formats hashes as a braced list of literals, the form the `expected` columns take. The comma
// after the last item is legal there, so the text can stand in a table unedited.
std::string Listing(const std::vector<uint64_t>& hashes) {
  std::string text;
  for (uint64_t h : hashes) {
    // An item takes 23 characters (2 for 0x, 16 digits, 5 for the suffix, comma and space) and a
    // terminator, so 32 bytes hold it.
    char item[32];
    std::snprintf(item, sizeof item, "0x%016" PRIx64 "ull, ", h);
    text += item;
  }
  return "fingerprints now: {" + text + "}";
}

// Taking the array by reference keeps its length in the type, so `sizeof results` spans all
// kPeakCount entries. The hash covers their raw memory, so changing the order, type or number of
// PeakResult's fields changes each recorded result fingerprint.
uint64_t ResultsHash(const PeakResult (&results)[kPeakCount]) {
  uint8_t bytes[sizeof results];
  std::memcpy(bytes, results, sizeof results);
  return Fnv1a64(bytes, sizeof bytes);
}

// A fixed texture of `width` bytes a row plus a wave, moving with the frame; the padding
// and guards keep their own pattern.
test_support::GuardedBytes Picture(int rows, int width, int pitch, int frame) {
  test_support::GuardedBytes bytes(rows, pitch, [](size_t i) { return static_cast<uint8_t>(i * 29 + 3); });
  // The seed depends on the frame alone, so a frame's texture is the same on each run, while
  // successive frames differ.
  uint32_t state = 777u + static_cast<uint32_t>(frame);
  const double pi = std::acos(-1.0);
  for (int r = 0; r < rows; ++r)
    for (int b = 0; b < width; ++b) {
      // The state steps once per visible byte in row order and wraps modulo 2^32; swapping the
      // loops or skipping a byte would change the whole picture after it.
      state = state * 1664525u + 1013904223u;
      // The remainder 0 to 40 is shifted to -20 to 20.
      const double noise = static_cast<double>((state >> 16) % 41) - 20.0;
      // Five cycles across the row and three down the picture. The amplitude grows with the frame:
      // 25, 30, then 35. At 35 the values stay within 120 - 55 = 65 and 120 + 55 = 175, so the
      // clamp below does not act on the frames used here.
      const double wave = (25.0 + 5 * frame) * std::cos(2 * pi * (5.0 * b / width - 3.0 * r / rows));
      const long v = std::lround(120.0 + noise + wave);
      bytes.At(r, b) = static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
    }
  return bytes;
}

// The edit runs last, so a case can override anything set here, `measure` included. A plain
// function pointer suffices because the table's lambdas capture nothing.
FilterSettings Settings(void (*edit)(FilterSettings&)) {
  FilterSettings s = DefaultSettings();
  s.measure = false;
  edit(s);
  return s;
}

struct PassCase {
  const char* name;
  int rows, width, pitch;  // width: samples, or bytes of YUY2 rows
  int component;           // -1 planar, else the YUY2 component
  int frames;
  void (*edit)(FilterSettings&);
  // Holds two entries a frame, so its length must be 2 * frames.
  std::vector<uint64_t> expected;  // per frame: the bytes, then the peak results
};

// Touches only the first slot, so an edit can call it and then fill the others.
void OnePeak(FilterSettings& s) { s.peaks[0] = PeakSpec{15.6f, -12.5f, 6, 6, 5}; }

std::vector<PassCase> PassCases() {
  // One case to a row group, its fingerprints under it.
  // clang-format off
  return {
      {"planar defaults", 48, 64, 70, -1, 2, [](FilterSettings&) {},
       {0xcf670f055a9b7dc2ull, 0x4744c1929872c349ull, 0x49fdcb2a08cfe48dull, 0x77f074fe51516e1cull}},
      {"planar one peak", 48, 64, 70, -1, 2, OnePeak,
       {0x6839dabbd35b6f9cull, 0x3e86553c354ef0f6ull, 0xe24cd4fcbd9ef94dull, 0xc3dfd964965b77b4ull}},
      {"planar four peaks and cut", 48, 64, 64, -1, 2,
       [](FilterSettings& s) {
         OnePeak(s);
         s.peaks[1] = PeakSpec{31, 25, 4, 4, 2};
         s.peaks[2] = PeakSpec{50, -50, 10, 3, 1};
         s.peaks[3] = PeakSpec{90, 1, 2, 2, 0};
         s.cutx = 30;
         s.cuty = 45;
       },
       {0xf0be58ff303f784aull, 0x608a8d2bd19fda9full, 0x0807d1c493015658ull, 0x4edcf54ea8ab4f81ull}},
      {"planar cut only, odd sizes", 19, 35, 41, -1, 2,
       [](FilterSettings& s) {
         s.cutx = 50;
         s.cuty = 20;
       },
       {0x0092444b041089d5ull, 0xc70f7d00a27ea7f4ull, 0x24ad1608e3b12ed0ull, 0xd4d6444b29e1e74bull}},
      {"planar odd sizes, one peak", 19, 35, 40, -1, 2,
       [](FilterSettings& s) { s.peaks[0] = PeakSpec{28.6f, -31.6f, 8, 8, 2}; },
       {0x8301a4a750164556ull, 0x55dce92026baf70full, 0x971cdc04ecc83373ull, 0xefe3fce4601862c7ull}},
      {"planar display", 48, 64, 70, -1, 2,
       [](FilterSettings& s) {
         // The second and fourth fingerprints equal those of "planar one peak": showing the
         // spectrum changes the picture but not the peak results.
         OnePeak(s);
         s.show = ShowMode::FrameSpectrum;
       },
       {0xd250d2c74f039e56ull, 0x3e86553c354ef0f6ull, 0xd8e75c172ef3100aull, 0xc3dfd964965b77b4ull}},
      {"planar display, odd sizes", 9, 16, 21, -1, 1,
       [](FilterSettings& s) {
         s.peaks[0] = PeakSpec{50, 0, 25, 50, 50};
         s.peaks[2] = PeakSpec{37.5f, -25, 0, 0, 50};
         s.show = ShowMode::FrameSpectrum;
       },
       {0x72d87a54d47bc230ull, 0x79bba59cf7cb1933ull}},
      {"planar accumulated display", 48, 64, 70, -1, 3,
       [](FilterSettings& s) {
         // The first frame's two fingerprints equal those of "planar display", and the second
         // frame's differ: with one frame seen, the average is that frame's own spectrum.
         OnePeak(s);
         s.show = ShowMode::AveragedSpectrum;
       },
       {0xd250d2c74f039e56ull, 0x3e86553c354ef0f6ull, 0x40771bd7df5e5372ull, 0xad50c608f4a5f224ull,
        0x5583956a18e8d32full, 0x58708c7383daf527ull}},
      {"YUY2 luma one peak", 37, 100, 104, 0, 2, OnePeak,
       {0xadc9606d5b749cd2ull, 0xfa2cb3b959a68fd7ull, 0x748fa5594fecacabull, 0x8f7cbc212e2a21e7ull}},
      {"YUY2 U cut", 37, 100, 104, 1, 2,
       [](FilterSettings& s) {
         s.plane = 1;
         s.cutx = 40;
         s.cuty = 40;
       },
       {0x6b20e54475d95814ull, 0x781add575969d6c5ull, 0x402323a738713b7bull, 0xd865b143380007a2ull}},
      {"YUY2 V one peak", 24, 64, 64, 2, 2,
       [](FilterSettings& s) {
         s.plane = 2;
         s.peaks[0] = PeakSpec{20, 25, 10, 10, 1};
       },
       {0x510dffce371aaffcull, 0xc9a4f1ee4b999240ull, 0x868ad4041c25e701ull, 0x437404be520fad0full}},
      {"YUY2 luma display, odd half width", 5, 700, 704, 0, 1,
       [](FilterSettings& s) {
         // 700 bytes a row give 350 luma samples, whose half is 175.
         s.peaks[0] = PeakSpec{10, 40, 0, 0, 50};
         s.show = ShowMode::FrameSpectrum;
       },
       {0xedc129d2d9730173ull, 0xa8346ef0ca72aacdull}},
      {"YUY2 U display", 5, 32, 36, 1, 1,
       [](FilterSettings& s) {
         s.plane = 1;
         s.peaks[0] = PeakSpec{50, 40, 0, 0, 50};
         s.show = ShowMode::FrameSpectrum;
       },
       {0x5740de1e0b48ff57ull, 0x440b5a0b3cf516d8ull}},
      {"YUY2 V accumulated display", 24, 64, 64, 2, 3,
       [](FilterSettings& s) {
         s.plane = 2;
         s.show = ShowMode::AveragedSpectrum;
       },
       {0x2bb62591eb36d253ull, 0x3cdfa5e961aaf901ull, 0xbc4f4ee4298ffa42ull, 0x86a26fbe2e366b6cull,
        0xef1a90d35c29dc50ull, 0xa6e23a89070bbe59ull}},
  };
  // clang-format on
}

TEST(WholeOutput, PlanePassesMatchTheirRecordedFingerprints) {
  for (const PassCase& c : PassCases()) {
    SCOPED_TRACE(c.name);
    const FilterSettings s = Settings(c.edit);
    // The transformed plane: the samples, or the pixels of the YUY2 component.
    const int nx = c.component < 0 ? c.width : c.component == 0 ? c.width / 2 : c.width / 4;
    // One workspace serves all frames of a case, in order, so what the averaged display gathers
    // carries from frame to frame; a fresh one for each case keeps cases independent.
    SpectrumWorkspace ws;
    // A real transform of nx samples needs nx / 2 + 1 columns: 18 for 35 samples, 26 for the 50
    // luma samples of a 100-byte YUY2 row. Build reports success as a null pointer.
    const char* error = ws.Build(PlaneGeometry{nx, c.rows, nx / 2 + 1}, PlannerFlag(s));
    ASSERT_EQ(error, nullptr) << error;
    std::vector<uint64_t> got;
    for (int f = 0; f < c.frames; ++f) {
      test_support::GuardedBytes bytes = Picture(c.rows, c.width, c.pitch, f);
      // Zeroed for each frame, so an entry the pass leaves unwritten hashes as zeros and not as
      // stale memory.
      PeakResult results[kPeakCount] = {};
      if (c.component < 0)
        ProcessPlanarPlane(s, ws, bytes.View(c.width), results);
      else
        ProcessInterleavedPlane(s, ws, c.component, bytes.View(c.width), results);
      // The pass is given a view of the visible width, but the hash takes the whole buffer, so a
      // stray write into padding or guards also changes it. The bytes go in before the results,
      // matching the order in `expected`.
      got.push_back(Fnv1a64(bytes.data));
      got.push_back(ResultsHash(results));
    }
    EXPECT_EQ(got, c.expected) << Listing(got);
  }
}

TEST(WholeOutput, CutMatchesItsRecordedFingerprints) {
  struct Case {
    int nxc, ny;
    float cutx, cuty;
    uint64_t expected;
  } cases[] = {{5, 6, 10, 20, 0xbe33c92ff0b747edull},
               {4, 7, 33.3f, 0.7f, 0x9f50940daffdb0ebull},
               {361, 480, 10, 10, 0xa962ba5e19a30286ull},
               {2, 1, 300, 300, 0x12991b7644f3af7aull}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.nxc << "x" << c.ny << " cut " << c.cutx << "," << c.cuty);
    // Two floats, real and imaginary, for each of nxc * ny coefficients; 5 x 6 gives 60.
    std::vector<float> s(2 * c.nxc * c.ny);
    // Fixed values from -70 to about 72.7, repeating after 1000 floats; i = 1 gives 919 / 7 - 70,
    // about 61.3.
    for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<float>(((i * 7919) % 1000) / 7.0 - 70.0);
    ApplyCut(s.data(), c.nxc, c.ny, c.cutx, c.cuty);
    std::vector<uint8_t> bytes(s.size() * sizeof(float));
    // Comparing bit patterns leaves no tolerance: a change in the last bit of one float, or in the
    // sign of a zero, alters the fingerprint.
    std::memcpy(bytes.data(), s.data(), bytes.size());
    const uint64_t got = Fnv1a64(bytes);
    EXPECT_EQ(got, c.expected) << Listing({got});
  }
}

}  // namespace
}  // namespace zelkor
