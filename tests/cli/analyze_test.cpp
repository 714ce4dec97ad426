// zelkor analyze: the pure analysis on hand-made spectra, and the built command on generated
// clips whose interference is known, fed back into the filter.
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "cli/demo_clip.h"
#include "cli/interference_analysis.h"
#include "frameserver/frame.h"
#include "io/y4m_header.h"
#include "io/y4m_reader.h"
#include "io/y4m_writer.h"
#include "tests/cli/command_runner.h"

namespace zelkor {
namespace {

using test_support::ReadFileBytes;
using test_support::RunResult;
using test_support::RunShell;

constexpr double kPi = 3.14159265358979323846;

// The window rule, written out again: the column and the row offset a percent names.
int ColumnNamed(double fx, int nxc) { return static_cast<int>(static_cast<int64_t>(nxc * fx) / 100); }
int OffsetNamed(double fy, int ny) { return static_cast<int>(static_cast<int64_t>(ny * fy) / 200); }
// The offset of a vertical frequency: k >= 0 is row k, k <= 0 row ny - 1 + k, and
// frequency -f lies in row ny - f.
int OffsetOfCycles(int cyclesY) { return cyclesY >= 0 ? cyclesY : cyclesY + 1; }

// ---------------------------------------------------------------------------------------
// Settings for a cell

TEST(SpecForCellTest, CentreAndHalfWidthsLandOnTheCell) {
  const PlaneGeometry g{160, 120, 81};
  struct Case {
    const char* label;
    SpectrumCell cell;
    int radius;
    float fx, fy, dx, dy;  // by hand: (100 c + 50) / nxc, (200 k +- 100) / ny, 100 r / nxc, 200 r / ny
  } cases[] = {
      {"lower half", {100, 31}, 1, 38.8889f, -32.5f, 1.2346f, 1.6667f},
      {"upper half", {7, 12}, 2, 15.4321f, 12.5f, 2.4691f, 3.3333f},
      {"row 0", {0, 40}, 1, 50.0f, 0.0f, 1.2346f, 1.6667f},
      {"row ny - 1", {119, 40}, 1, 50.0f, 0.0f, 1.2346f, 1.6667f},
      {"last upper row", {59, 5}, 3, 6.7901f, 99.1667f, 3.7037f, 5.0f},
      {"first lower row", {60, 5}, 3, 6.7901f, -99.1667f, 3.7037f, 5.0f},
      {"column 0", {30, 0}, 1, 0.6173f, 50.8333f, 1.2346f, 1.6667f},
      {"last column", {90, 80}, 6, 99.3827f, -49.1667f, 7.4074f, 10.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const PeakSpec s = SpecForCell(c.cell, c.radius, g);
    EXPECT_FLOAT_EQ(s.fx, c.fx);
    EXPECT_FLOAT_EQ(s.fy, c.fy);
    EXPECT_FLOAT_EQ(s.dx, c.dx);
    EXPECT_FLOAT_EQ(s.dy, c.dy);
    const int offset = c.cell.row < g.ny / 2 ? c.cell.row : c.cell.row - g.ny + 1;
    EXPECT_EQ(ColumnNamed(s.fx, g.nxc), c.cell.col);
    EXPECT_EQ(OffsetNamed(s.fy, g.ny), offset);
    // The half-widths reach exactly `radius` cells where the spectrum has them.
    EXPECT_EQ(ColumnNamed(std::max(0.0, double(s.fx) - s.dx), g.nxc), std::max(0, c.cell.col - c.radius));
    EXPECT_EQ(std::min(ColumnNamed(std::min(100.0, double(s.fx) + s.dx), g.nxc), g.nxc - 1),
              std::min(g.nxc - 1, c.cell.col + c.radius));
    if (offset - c.radius > 0) {
      EXPECT_EQ(OffsetNamed(double(s.fy) - s.dy, g.ny), offset - c.radius);
    }
    if (offset + c.radius < 0) {
      EXPECT_EQ(OffsetNamed(double(s.fy) + s.dy, g.ny), offset + c.radius);
    }
  }
}

// ---------------------------------------------------------------------------------------
// Candidates in an averaged spectrum

// Power of a textured picture: a noisy floor that falls off from zero frequency like
// picture content, with the streaks that the frame's edges leave along both axes.
class SyntheticSpectrum {
 public:
  explicit SyntheticSpectrum(PlaneGeometry g) : g_(g), power_(static_cast<size_t>(g.ny) * g.nxc) {
    uint32_t state = 12345;
    for (int r = 0; r < g.ny; ++r) {
      const int v = r < (g.ny + 1) / 2 ? r : r - g.ny;
      for (int c = 0; c < g.nxc; ++c) {
        state = state * 1664525u + 1013904223u;
        const double noise = -std::log((static_cast<double>(state >> 8) + 0.5) / 16777216.0);
        const double f2 = double(c) * c + double(v) * v;
        double p = 1e7 * noise * (1.0 + 400.0 / (1.0 + f2));
        if (v == 0 || c == 0) p += 2.3e10 / (1.0 + f2);
        At(r, c) = p;
      }
    }
  }
  double& At(int row, int col) { return power_[static_cast<size_t>(row) * g_.nxc + col]; }
  const double* Data() const { return power_.data(); }

 private:
  PlaneGeometry g_;
  std::vector<double> power_;
};

TEST(FindPeakCandidatesTest, IsolatedPeaksComeStrongestFirstAndNothingElse) {
  const PlaneGeometry g{160, 120, 81};
  SyntheticSpectrum s(g);
  EXPECT_TRUE(FindPeakCandidates(s.Data(), g, 8).empty()) << "texture and edge streaks are no peaks";

  s.At(100, 31) = 4e10;   // frequency (31, -20)
  s.At(0, 50) = 9e10;     // on the horizontal axis, far above its streak
  s.At(30, 0) = 2e10;     // on the vertical axis
  s.At(90, 30) = 3e10;
  s.At(89, 30) = 2.9e10;  // leakage into the next cell: the same peak
  s.At(59, 80) = 1e10;    // the corner of the spectrum
  s.At(2, 2) = 1e11;      // among the low frequencies
  s.At(10, 20) = 2e8;     // not far enough above the texture
  const std::vector<PeakCandidate> found = FindPeakCandidates(s.Data(), g, 8);
  const std::vector<std::pair<int, int>> expected = {{0, 50}, {100, 31}, {90, 30}, {30, 0}, {59, 80}};
  ASSERT_EQ(found.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(found[i].cell.row, expected[i].first);
    EXPECT_EQ(found[i].cell.col, expected[i].second);
    EXPECT_GT(found[i].power, 30.0 * found[i].background);
  }
  EXPECT_EQ(FindPeakCandidates(s.Data(), g, 2).size(), 2u);
}

TEST(FindPeakCandidatesTest, MirroredPeakOfColumnZeroIsFoundToo) {
  // A real picture's spectrum holds a pure vertical frequency twice in column 0; the filter
  // needs both to remove it.
  const PlaneGeometry g{160, 120, 81};
  SyntheticSpectrum s(g);
  s.At(30, 0) = 2e10;
  s.At(90, 0) = 2e10;
  const std::vector<PeakCandidate> found = FindPeakCandidates(s.Data(), g, 8);
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].cell.row + found[1].cell.row, 120);
}

// ---------------------------------------------------------------------------------------
// Frame-by-frame measurement

class PeakMeasurementTest : public ::testing::Test {
 protected:
  const PlaneGeometry g{128, 96, 65};
  const SpectrumCell peak{20, 40};

  // Frames of noise-like power with the peak in `cell`, or without it when peakPower is 0.
  std::vector<float> Frame(uint32_t seed, SpectrumCell cell, float peakPower) const {
    std::vector<float> power(static_cast<size_t>(g.ny) * g.nxc);
    uint32_t state = seed * 2654435761u + 1;
    for (float& p : power) {
      state = state * 1664525u + 1013904223u;
      p = static_cast<float>(-std::log((static_cast<double>(state >> 8) + 0.5) / 16777216.0));
    }
    if (peakPower > 0.0f) power[static_cast<size_t>(cell.row) * g.nxc + cell.col] = peakPower;
    return power;
  }
  std::vector<PeakCandidate> Candidates() const { return {{peak, 1e4, 1.0, 0}}; }
};

TEST_F(PeakMeasurementTest, ThresholdLiesBetweenFramesWithAndWithoutThePeak) {
  PeakMeasurement m(Candidates(), g);
  for (uint32_t f = 0; f < 20; ++f) m.AddFrame(Frame(f, peak, f < 12 ? 400.0f + 50.0f * f : 0.0f).data());
  const std::vector<SuggestedPeak> s = m.Suggest();
  ASSERT_EQ(s.size(), 1u);
  EXPECT_EQ(s[0].framesWithPeak, 12);
  EXPECT_EQ(s[0].frames, 20);
  EXPECT_EQ(s[0].windowRadius, 1) << "the peak never moves";
  EXPECT_EQ(ColumnNamed(s[0].spec.fx, g.nxc), peak.col);
  EXPECT_EQ(OffsetNamed(s[0].spec.fy, g.ny), peak.row);
  // Eight noise values of mean 1 beside a peak of 400 or more.
  EXPECT_GT(s[0].withPeak.min, 100.0f);
  EXPECT_LE(s[0].withPeak.min, s[0].withPeak.median);
  EXPECT_LE(s[0].withPeak.median, s[0].withPeak.max);
  EXPECT_GT(s[0].spec.sharp, s[0].background);
  EXPECT_LT(s[0].spec.sharp, s[0].withPeak.min / 2.0f);
}

TEST_F(PeakMeasurementTest, WindowGrowsToHoldAWanderingPeak) {
  PeakMeasurement m(Candidates(), g);
  for (uint32_t f = 0; f < 12; ++f) {
    const SpectrumCell at{peak.row + static_cast<int>(f % 3) - 1, peak.col + (f % 2 == 0 ? 1 : 0)};
    m.AddFrame(Frame(f, at, 1000.0f).data());
  }
  const std::vector<SuggestedPeak> s = m.Suggest();
  ASSERT_EQ(s.size(), 1u);
  EXPECT_EQ(s[0].framesWithPeak, 12);
  EXPECT_EQ(s[0].windowRadius, 2) << "one cell of wandering and one to spare";
}

TEST_F(PeakMeasurementTest, PeakOnlyInTheAverageIsNotSuggested) {
  PeakMeasurement m(Candidates(), g);
  for (uint32_t f = 0; f < 12; ++f) m.AddFrame(Frame(f, peak, 0.0f).data());
  EXPECT_TRUE(m.Suggest().empty());
}

// ---------------------------------------------------------------------------------------
// The built command on generated clips

struct Wave {
  int cyclesX;
  int cyclesY;
  double amplitude;
};

struct Clip {
  int width = 160;
  int height = 120;
  int frames = 16;
  bool packed = false;  // YUY2 (C422) instead of 4:2:0
  int plane = 0;        // the plane the waves are added to
  std::vector<Wave> waves;
  int firstDamaged = 0;
  int lastDamaged = 1 << 30;

  int PlaneWidth() const { return plane == 0 ? width : width / 2; }
  int PlaneHeight() const { return plane == 0 || packed ? height : height / 2; }
};

// One frame's three planes, each stored without padding.
struct Planes {
  std::vector<uint8_t> p[3];
};

// The demo's content (planes of 4:2:0, chroma doubled vertically for 4:2:2), plus the
// clip's waves on its plane for the damaged frames.
Planes RenderPlanes(const Clip& clip, int index, bool damaged) {
  DemoClipSpec spec;
  spec.width = clip.width;
  spec.height = clip.height;
  spec.frames = clip.frames;
  spec.interferenceCount = 0;
  const int w = clip.width, h = clip.height, cw = w / 2;
  std::vector<uint8_t> y(size_t(w) * h), u(size_t(cw) * h / 2), v(size_t(cw) * h / 2);
  RenderDemoFrame(spec, index, false, y.data(), w, u.data(), v.data(), cw);
  Planes out;
  out.p[0] = y;
  const int ch = clip.packed ? h : h / 2;
  uint32_t grain = 7;
  for (int k = 1; k < 3; ++k) {
    const std::vector<uint8_t>& src = k == 1 ? u : v;
    out.p[k].resize(size_t(cw) * ch);
    // The demo's chroma is smooth; real chroma is noisy, and without noise around it the
    // filter's single-precision sum cannot measure a peak's sharpness.
    for (int r = 0; r < ch; ++r)
      for (int c = 0; c < cw; ++c) {
        grain = grain * 1664525u + 1013904223u;
        out.p[k][size_t(r) * cw + c] = static_cast<uint8_t>(src[size_t(clip.packed ? r / 2 : r) * cw + c] + (grain >> 30));
      }
  }
  if (damaged && index >= clip.firstDamaged && index <= clip.lastDamaged) {
    const int pw = clip.PlaneWidth(), ph = clip.PlaneHeight();
    for (int r = 0; r < ph; ++r)
      for (int c = 0; c < pw; ++c) {
        uint8_t& s = out.p[clip.plane][size_t(r) * pw + c];
        double value = s;
        for (const Wave& wave : clip.waves)
          value += wave.amplitude * std::cos(2.0 * kPi * (double(wave.cyclesX) * c / pw + double(wave.cyclesY) * r / ph));
        s = static_cast<uint8_t>(std::clamp(std::lround(value), 0L, 255L));
      }
  }
  return out;
}

VideoInfo InfoOf(const Clip& clip) {
  VideoInfo vi;
  vi.width = clip.width;
  vi.height = clip.height;
  vi.fps_numerator = 25;
  vi.fps_denominator = 1;
  vi.num_frames = clip.frames;
  vi.pixel_type = clip.packed ? CS_YUY2 : CS_YV12;
  return vi;
}

void WriteClip(const Clip& clip, const std::string& path) {
  const VideoInfo vi = InfoOf(clip);
  Y4mWriter writer(path, MakeY4mHeader(vi));
  const int cw = clip.width / 2;
  for (int i = 0; i < clip.frames; ++i) {
    const Planes planes = RenderPlanes(clip, i, true);
    PVideoFrame f = AllocateFrame(vi);
    if (clip.packed) {
      for (int r = 0; r < clip.height; ++r) {
        uint8_t* row = f->GetWritePtr() + static_cast<ptrdiff_t>(r) * f->GetPitch();
        for (int k = 0; k < cw; ++k) {
          row[4 * k] = planes.p[0][size_t(r) * clip.width + 2 * k];
          row[4 * k + 1] = planes.p[1][size_t(r) * cw + k];
          row[4 * k + 2] = planes.p[0][size_t(r) * clip.width + 2 * k + 1];
          row[4 * k + 3] = planes.p[2][size_t(r) * cw + k];
        }
      }
    } else {
      const int codes[3] = {PLANAR_Y, PLANAR_U, PLANAR_V};
      for (int k = 0; k < 3; ++k) {
        const int pw = k == 0 ? clip.width : cw, ph = k == 0 ? clip.height : clip.height / 2;
        for (int r = 0; r < ph; ++r)
          std::copy_n(&planes.p[k][size_t(r) * pw], pw, f->GetWritePtr(codes[k]) + ptrdiff_t(r) * f->GetPitch(codes[k]));
      }
    }
    writer.WriteFrame(*f);
  }
  writer.Close();
}

// The clip's plane of every frame of a Y4M file, without padding.
std::vector<std::vector<uint8_t>> ReadPlanes(const Clip& clip, const std::string& path) {
  Y4mReader reader(path);
  const VideoInfo vi = reader.ReadHeader();
  PVideoFrame f = AllocateFrame(vi);
  std::vector<std::vector<uint8_t>> planes;
  const int pw = clip.PlaneWidth(), ph = clip.PlaneHeight();
  const int codes[3] = {PLANAR_Y, PLANAR_U, PLANAR_V};
  while (reader.ReadFrame(*f)) {
    std::vector<uint8_t> p(size_t(pw) * ph);
    for (int r = 0; r < ph; ++r)
      for (int c = 0; c < pw; ++c) {
        if (clip.packed) {
          const uint8_t* row = f->GetReadPtr() + ptrdiff_t(r) * f->GetPitch();
          p[size_t(r) * pw + c] = clip.plane == 0 ? row[2 * c] : row[4 * c + (clip.plane == 1 ? 1 : 3)];
        } else {
          p[size_t(r) * pw + c] = f->GetReadPtr(codes[clip.plane])[ptrdiff_t(r) * f->GetPitch(codes[clip.plane]) + c];
        }
      }
    planes.push_back(std::move(p));
  }
  return planes;
}

double MeanPsnr(const Clip& clip, const std::vector<std::vector<uint8_t>>& planes) {
  const int pw = clip.PlaneWidth(), ph = clip.PlaneHeight();
  double sum = 0.0;
  for (int i = 0; i < clip.frames; ++i) {
    const std::vector<uint8_t> clean = RenderPlanes(clip, i, false).p[clip.plane];
    sum += std::min(99.0, PlanePsnr(planes[i].data(), pw, clean.data(), pw, pw, ph));
  }
  return sum / clip.frames;
}

// One row of the printed table.
struct FoundRow {
  int cyclesX, cyclesY;
  double x, y;
  int framesWithPeak;
};

struct Analysis {
  RunResult run;
  std::string out;
  std::vector<FoundRow> rows;
  std::string arguments;  // the last line, when it names fx
};

std::vector<std::string> Words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

Analysis Analyze(const std::string& dir, const std::string& arguments) {
  Analysis a;
  a.run = RunShell(std::string(ZELKOR_COMMAND) + " analyze " + arguments + " > " + dir + "/analysis.txt", dir);
  a.out = ReadFileBytes(dir + "/analysis.txt");
  std::istringstream in(a.out);
  std::string last;
  for (std::string line; std::getline(in, line); last = line) {
    const std::vector<std::string> w = Words(line);
    if (w.size() < 12 || w[0].find_first_not_of("0123456789") != std::string::npos) continue;
    FoundRow row;
    std::sscanf(w[1].c_str(), "%d,%d", &row.cyclesX, &row.cyclesY);
    std::sscanf(w[2].c_str(), "%lf,%lf", &row.x, &row.y);
    std::sscanf(w[11].c_str(), "%d", &row.framesWithPeak);
    a.rows.push_back(row);
  }
  if (last.rfind("fx=", 0) == 0) a.arguments = last;
  return a;
}

// The value of NAME=VALUE in an arguments line.
double ArgumentValue(const std::string& line, const std::string& name) {
  for (const std::string& w : Words(line))
    if (w.rfind(name + "=", 0) == 0) return std::stod(w.substr(name.size() + 1));
  ADD_FAILURE() << name << " missing in " << line;
  return NAN;
}

class AnalyzeCommandTest : public ::testing::Test {
 protected:
  test_support::TempDir scratch;
  std::string dir = scratch.Path();
};

TEST_F(AnalyzeCommandTest, FindsKnownInterferenceAndItsArgumentsCleanTheClip) {
  struct Case {
    const char* label;
    Clip clip;
    const char* options;
  };
  auto clip = [](int w, int h, bool packed, int plane, std::vector<Wave> waves) {
    Clip c;
    c.width = w;
    c.height = h;
    c.packed = packed;
    c.plane = plane;
    c.waves = std::move(waves);
    return c;
  };
  // Waves listed strongest first, as the analysis orders them.
  const Case cases[] = {
      {"one, negative fy", clip(160, 120, false, 0, {{31, -19, 8.0}}), ""},
      {"two", clip(160, 120, false, 0, {{20, 25, 9.0}, {47, -33, 6.0}}), ""},
      {"four, one near the corner", clip(256, 144, false, 0, {{100, 40, 10.0}, {60, -50, 8.0}, {127, -70, 6.0}, {35, 18, 5.0}}), ""},
      {"vertical bars", clip(160, 120, false, 0, {{40, 0, 8.0}}), ""},
      {"chroma of 4:2:0", clip(160, 120, false, 1, {{22, -15, 8.0}}), "--plane 1"},
      {"V of packed 4:2:2", clip(160, 96, true, 2, {{30, 20, 8.0}}), "--plane 2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string input = dir + "/in.y4m", output = dir + "/out.y4m";
    WriteClip(c.clip, input);
    const Analysis a = Analyze(dir, input + " " + c.options);
    ASSERT_EQ(a.run.status, 0) << a.run.err;
    ASSERT_EQ(a.rows.size(), c.clip.waves.size()) << a.out;
    ASSERT_FALSE(a.arguments.empty()) << a.out;

    const int pw = c.clip.PlaneWidth(), ph = c.clip.PlaneHeight(), nxc = pw / 2 + 1;
    for (size_t i = 0; i < c.clip.waves.size(); ++i) {
      SCOPED_TRACE(i + 1);
      const Wave& wave = c.clip.waves[i];
      EXPECT_EQ(a.rows[i].cyclesX, wave.cyclesX);
      EXPECT_EQ(a.rows[i].cyclesY, wave.cyclesY);
      // Where the filter's search reports the cell of the wave.
      EXPECT_NEAR(a.rows[i].x, wave.cyclesX * 100.0 / nxc, 0.5);
      EXPECT_NEAR(a.rows[i].y, OffsetOfCycles(wave.cyclesY) * 200.0 / ph, 0.5);
      EXPECT_EQ(a.rows[i].framesWithPeak, c.clip.frames);
      // The printed window centre names that cell by the filter's rule.
      const std::string digit = i == 0 ? "" : std::to_string(i + 1);
      EXPECT_EQ(ColumnNamed(ArgumentValue(a.arguments, "fx" + digit), nxc), wave.cyclesX);
      EXPECT_EQ(OffsetNamed(ArgumentValue(a.arguments, "fy" + digit), ph), OffsetOfCycles(wave.cyclesY));
    }
    if (c.clip.plane != 0) {
      EXPECT_EQ(ArgumentValue(a.arguments, "plane"), c.clip.plane);
    }

    const RunResult clean = RunShell(test_support::Zelkor() + " " + input + " " + output + " " + a.arguments + " measure=false", dir);
    ASSERT_EQ(clean.status, 0) << clean.err;
    const double before = MeanPsnr(c.clip, ReadPlanes(c.clip, input));
    const double after = MeanPsnr(c.clip, ReadPlanes(c.clip, output));
    EXPECT_GE(after - before, 10.0) << "before " << before << " dB, after " << after << " dB";
  }
}

TEST_F(AnalyzeCommandTest, ThresholdFiresOnlyOnFramesWithTheInterference) {
  Clip clip;
  clip.frames = 20;
  clip.waves = std::vector<Wave>{{33, -21, 7.0}};
  clip.firstDamaged = 6;
  clip.lastDamaged = 13;
  const std::string input = dir + "/in.y4m", output = dir + "/out.y4m";
  WriteClip(clip, input);
  const Analysis a = Analyze(dir, input);
  ASSERT_EQ(a.run.status, 0) << a.run.err;
  ASSERT_EQ(a.rows.size(), 1u) << a.out;
  EXPECT_EQ(a.rows[0].framesWithPeak, 8);

  ASSERT_EQ(RunShell(test_support::Zelkor() + " " + input + " " + output + " " + a.arguments + " measure=false", dir).status, 0);
  const std::vector<std::vector<uint8_t>> in = ReadPlanes(clip, input), out = ReadPlanes(clip, output);
  ASSERT_EQ(out.size(), in.size());
  for (int i = 0; i < clip.frames; ++i) {
    SCOPED_TRACE(i);
    // A frame on which nothing is suppressed keeps its plane byte for byte.
    const bool damaged = i >= clip.firstDamaged && i <= clip.lastDamaged;
    EXPECT_EQ(out[i] != in[i], damaged);
  }

  // Only the damaged frames: the same finding, on every analyzed frame.
  const Analysis part = Analyze(dir, input + " --frames 6:13");
  ASSERT_EQ(part.rows.size(), 1u) << part.out;
  EXPECT_EQ(part.rows[0].framesWithPeak, 8);
  EXPECT_NE(part.out.find("8 frames averaged"), std::string::npos) << part.out;
}

TEST_F(AnalyzeCommandTest, CleanClipGivesNoSuggestion) {
  Clip clip;
  const std::string input = dir + "/in.y4m";
  WriteClip(clip, input);
  const Analysis a = Analyze(dir, input + " --png " + dir + "/s.png");
  EXPECT_EQ(a.run.status, 0) << a.run.err;
  EXPECT_NE(a.out.find("no periodic interference found"), std::string::npos) << a.out;
  EXPECT_EQ(a.out.find("fx="), std::string::npos) << a.out;
  EXPECT_TRUE(a.rows.empty());
}

TEST_F(AnalyzeCommandTest, PipeGivesTheFindingsOfTheFile) {
  Clip clip;
  clip.waves = std::vector<Wave>{{31, -19, 8.0}, {50, 30, 5.0}};
  const std::string input = dir + "/in.y4m";
  WriteClip(clip, input);
  const Analysis file = Analyze(dir, input);
  const Analysis pipe = Analyze(dir, "- < " + input);
  ASSERT_EQ(pipe.run.status, 0) << pipe.run.err;
  EXPECT_FALSE(file.arguments.empty()) << file.out;
  EXPECT_EQ(pipe.arguments, file.arguments);
}

TEST_F(AnalyzeCommandTest, PictureFramesTheFoundWindows) {
  Clip clip;
  clip.waves = std::vector<Wave>{{31, -19, 8.0}};
  const std::string input = dir + "/in.y4m", png = dir + "/spectrum.png";
  WriteClip(clip, input);
  const Analysis a = Analyze(dir, input + " --png " + png);
  ASSERT_EQ(a.run.status, 0) << a.run.err;
  ASSERT_FALSE(a.arguments.empty()) << a.out;

  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_file(&image, png.c_str()));
  image.format = PNG_FORMAT_GRAY;
  ASSERT_EQ(image.width, 160u);
  ASSERT_EQ(image.height, 120u);
  std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
  ASSERT_TRUE(png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr));

  // The display puts zero vertical frequency on row ny/2 - 1 and frequency -f on row
  // ny/2 - 1 + f; the window's outline lies `radius` cells around the peak, in white.
  const int radius = static_cast<int>(std::lround(ArgumentValue(a.arguments, "dx") * 81 / 100.0));
  const int row = 120 / 2 - 1 + 19, col = 31;
  ASSERT_GE(radius, 1);
  for (int d = -radius; d <= radius; ++d) {
    SCOPED_TRACE(d);
    EXPECT_EQ(pixels[size_t(row - radius) * 160 + col + d], 255);
    EXPECT_EQ(pixels[size_t(row + radius) * 160 + col + d], 255);
    EXPECT_EQ(pixels[size_t(row + d) * 160 + col - radius], 255);
    EXPECT_EQ(pixels[size_t(row + d) * 160 + col + radius], 255);
  }
}

TEST_F(AnalyzeCommandTest, BadArgumentsAndInputsHaveTheirStatus) {
  Clip clip;
  clip.frames = 2;
  const std::string input = dir + "/in.y4m";
  WriteClip(clip, input);
  struct Case {
    const char* arguments;
    int status;
  } cases[] = {
      {"", 2},
      {"--plane 3 IN", 2},
      {"--frames 5:2 IN", 2},
      {"--bogus IN", 2},
      {"IN --frames 7:9", 1},
      {"/nonexistent/in.y4m", 1},
      {"IN --png /nonexistent/dir/s.png", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    std::string arguments = c.arguments;
    if (const size_t at = arguments.find("IN"); at != std::string::npos) arguments.replace(at, 2, input);
    const Analysis a = Analyze(dir, arguments);
    EXPECT_EQ(a.run.status, c.status);
    EXPECT_EQ(a.run.err.rfind("zelkor: ", 0), 0u) << a.run.err;
  }
}

}  // namespace
}  // namespace zelkor
