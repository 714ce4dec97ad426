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

#include "cli/analyze_command.h"
#include "cli/clip_files.h"
#include "cli/demo_clip.h"
#include "spectrum/frequency_cells.h"
#include "core/frame.h"
#include "io/y4m_header.h"
#include "tests/cli/command_runner.h"

namespace zelkor {
namespace {

using test_support::ReadFileBytes;
using test_support::RunResult;
using test_support::RunShell;

// Renders short clips with known waves, runs the built analyze command on them through the shell,
// and checks the table and the arguments line it prints. RenderPlanes gives the same frame with or
// without its waves; WriteClip stores the damaged form, ReadPlanes loads a file back, and MeanPsnr
// compares planes with a fresh clean render, so no clean copy is kept on disk. Some tests hand the
// printed arguments to the filter and look at what it wrote. FramesSummary is the one function
// tested by a direct call.
constexpr double kPi = 3.14159265358979323846;

// The filter's row offset of a vertical frequency (frequency -f lies in row ny - f).
int OffsetOfCycles(int cyclesY, int ny) {
  // Only rows matter here, so a single column will do. For 120 rows, -19 cycles lie in row 101.
  const SpectrumGeometry g(1, ny);
  return g.OffsetOfRow(g.RowOfCycles(cyclesY));
}

// ---------------------------------------------------------------------------------------
// The built command on generated clips

struct Wave {
  // Whole cycles over the plane, so that the wave falls on exactly one cell of the spectrum and
  // the tests can ask for that cell by equality.
  int cyclesX;
  int cyclesY;
  // In sample levels: the wave swings this far above and below the picture.
  double amplitude;
};

// Describes one generated clip. The cycles of its waves count over the chosen plane, not over the
// luma picture, so the same numbers mean a finer pattern in chroma.
struct Clip {
  int width = 160;
  int height = 120;
  int frames = 16;
  bool packed = false;  // YUY2 (C422) instead of 4:2:0
  int plane = 0;        // the plane the waves are added to
  std::vector<Wave> waves;
  // Both ends are inclusive, and the defaults damage every frame.
  int firstDamaged = 0;
  int lastDamaged = 1 << 30;

  // Chroma has half the width in both formats but half the height only in 4:2:0: V of a packed
  // 160x96 clip is 80x96, U of a planar 160x120 clip is 80x60.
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
  // The demo's own interference is switched off, leaving the clip's waves as the only ones.
  spec.interferenceCount = 0;
  const int w = clip.width, h = clip.height, cw = w / 2;
  // The demo draws 4:2:0 chroma whatever the clip's format, so these buffers have half the height
  // even for a packed clip.
  std::vector<uint8_t> y(size_t(w) * h), u(size_t(cw) * h / 2), v(size_t(cw) * h / 2);
  RenderDemoFrame(spec, index, false, y.data(), w, u.data(), v.data(), cw);
  Planes out;
  out.p[0] = y;
  const int ch = clip.packed ? h : h / 2;
  // The seed restarts on every call, so the clean and the damaged render of a frame carry the same
  // noise and differ by the waves alone.
  uint32_t grain = 7;
  for (int k = 1; k < 3; ++k) {
    const std::vector<uint8_t>& src = k == 1 ? u : v;
    out.p[k].resize(size_t(cw) * ch);
    // The demo's chroma is smooth; real chroma is noisy, and without noise around it the
    // filter's single-precision sum cannot measure a peak's sharpness.
    for (int r = 0; r < ch; ++r)
      for (int c = 0; c < cw; ++c) {
        grain = grain * 1664525u + 1013904223u;
        // The top two bits of the state add 0 to 3 levels. For packed clips r / 2 reads each
        // source row twice.
        out.p[k][size_t(r) * cw + c] =
            static_cast<uint8_t>(src[size_t(clip.packed ? r / 2 : r) * cw + c] + (grain >> 30));
      }
  }
  // The waves go on last, over the noise, so frames outside the damaged range equal the clean
  // render byte for byte.
  if (damaged && index >= clip.firstDamaged && index <= clip.lastDamaged) {
    const int pw = clip.PlaneWidth(), ph = clip.PlaneHeight();
    for (int r = 0; r < ph; ++r)
      for (int c = 0; c < pw; ++c) {
        uint8_t& s = out.p[clip.plane][size_t(r) * pw + c];
        double value = s;
        for (const Wave& wave : clip.waves)
          value += wave.amplitude *
                   std::cos(2.0 * kPi * (double(wave.cyclesX) * c / pw + double(wave.cyclesY) * r / ph));
        // Rounds before clamping, so -3 becomes 0 instead of wrapping to 253. The bounds are long
        // because lround returns long and std::clamp needs a single type.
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
  const std::unique_ptr<VideoWriter> writer = CreateClipWriter(path, MakeY4mHeader(vi), Frames422::kYuy2);
  const int cw = clip.width / 2;
  for (int i = 0; i < clip.frames; ++i) {
    // Always asks for the damaged render; a clip without waves still comes out clean.
    const Planes planes = RenderPlanes(clip, i, true);
    PVideoFrame f = AllocateFrame(vi);
    if (clip.packed) {
      for (int r = 0; r < clip.height; ++r) {
        uint8_t* row = f->GetWritePtr() + static_cast<ptrdiff_t>(r) * f->GetPitch();
        for (int k = 0; k < cw; ++k) {
          // YUY2 stores two pixels in four bytes, in the order Y, U, Y, V, so one pair of chroma
          // samples serves both lumas.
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
        // Copied row by row, as the frame's pitch may exceed the width while the rendered planes
        // have no padding.
        for (int r = 0; r < ph; ++r)
          std::copy_n(&planes.p[k][size_t(r) * pw], pw,
                      f->GetWritePtr(codes[k]) + ptrdiff_t(r) * f->GetPitch(codes[k]));
      }
    }
    writer->WriteFrame(*f);
  }
  writer->Close();
}

// The clip's plane of every frame of a Y4M file, without padding.
std::vector<std::vector<uint8_t>> ReadPlanes(const Clip& clip, const std::string& path) {
  const std::unique_ptr<VideoReader> reader = OpenClipReader(path, Frames422::kYuy2);
  const VideoInfo vi = reader->ReadHeader();
  PVideoFrame f = AllocateFrame(vi);
  std::vector<std::vector<uint8_t>> planes;
  const int pw = clip.PlaneWidth(), ph = clip.PlaneHeight();
  const int codes[3] = {PLANAR_Y, PLANAR_U, PLANAR_V};
  while (reader->ReadFrame(*f)) {
    std::vector<uint8_t> p(size_t(pw) * ph);
    for (int r = 0; r < ph; ++r)
      for (int c = 0; c < pw; ++c) {
        if (clip.packed) {
          const uint8_t* row = f->GetReadPtr() + ptrdiff_t(r) * f->GetPitch();
          // Undoes the packing of WriteClip: luma is every second byte, U is byte 1 and V byte 3
          // of each group of four.
          p[size_t(r) * pw + c] = clip.plane == 0 ? row[2 * c] : row[4 * c + (clip.plane == 1 ? 1 : 3)];
        } else {
          p[size_t(r) * pw + c] =
              f->GetReadPtr(codes[clip.plane])[ptrdiff_t(r) * f->GetPitch(codes[clip.plane]) + c];
        }
      }
    planes.push_back(std::move(p));
  }
  return planes;
}

// Expects at least clip.frames planes, in clip order, since each is compared with the render of
// its own index.
double MeanPsnr(const Clip& clip, const std::vector<std::vector<uint8_t>>& planes) {
  const int pw = clip.PlaneWidth(), ph = clip.PlaneHeight();
  double sum = 0.0;
  for (int i = 0; i < clip.frames; ++i) {
    const std::vector<uint8_t> clean = RenderPlanes(clip, i, false).p[clip.plane];
    // The cap keeps a frame that is nearly or exactly identical from dominating the mean.
    sum += std::min(99.0, PlanePsnr(planes[i].data(), pw, clean.data(), pw, pw, ph));
  }
  return sum / clip.frames;
}

// One row of the printed table.
struct FoundRow {
  int cyclesX, cyclesY;
  // Window centre in the filter's percentages: x of the spectrum's columns, y of half the plane's
  // height, signed.
  double x, y;
  int framesWithPeak;
};

struct Analysis {
  RunResult run;
  std::string out;
  std::vector<FoundRow> rows;
  // Stays empty when nothing was suggested, which the tests use as the sign of no finding.
  std::string arguments;  // the last line, when it names fx
};

std::vector<std::string> Words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

// Sends standard output to a file and parses that, while error text and status stay in run.
// Callers may put a shell redirection into the arguments.
Analysis Analyze(const std::string& dir, const std::string& arguments) {
  Analysis a;
  a.run =
      RunShell(std::string(ZELKOR_COMMAND) + " analyze " + arguments + " > " + dir + "/analysis.txt", dir);
  a.out = ReadFileBytes(dir + "/analysis.txt");
  std::istringstream in(a.out);
  std::string last;
  // The loop's increment also runs after continue, so last ends up as the final line even though
  // that line is no table row.
  for (std::string line; std::getline(in, line); last = line) {
    const std::vector<std::string> w = Words(line);
    // The word count comes first because a blank line has no w[0]. It also keeps out short lines
    // that open with a number, such as "12 frames averaged".
    if (w.size() < 12 || w[0].find_first_not_of("0123456789") != std::string::npos) continue;
    FoundRow row;
    std::sscanf(w[1].c_str(), "%d,%d", &row.cyclesX, &row.cyclesY);
    std::sscanf(w[2].c_str(), "%lf,%lf", &row.x, &row.y);
    // Reads the leading number of the twelfth word and ignores whatever follows it there.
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
  // The failure is already recorded but does not stop the test. NaN equals nothing, so a
  // comparison with it cannot pass by chance.
  return NAN;
}

class AnalyzeCommandTest : public ::testing::Test {
 protected:
  test_support::TempDir scratch;
  // Must stay below scratch: members are initialised in the order of declaration, and this one
  // reads the other.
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
      // The corner wave stays inside what subtract can fit (under 127 cycles across 256), or analyze
      // would not suggest it.
      {"four, one near the corner",
       clip(256, 144, false, 0, {{100, 40, 10.0}, {60, -50, 8.0}, {125, -70, 6.0}, {35, 18, 5.0}}), ""},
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
    // Stops here on a wrong count, because the loop below indexes the rows by wave.
    ASSERT_EQ(a.rows.size(), c.clip.waves.size()) << a.out;
    ASSERT_FALSE(a.arguments.empty()) << a.out;

    // A real transform of pw samples has pw / 2 + 1 columns, 81 for a width of 160.
    const int pw = c.clip.PlaneWidth(), ph = c.clip.PlaneHeight(), nxc = pw / 2 + 1;
    for (size_t i = 0; i < c.clip.waves.size(); ++i) {
      SCOPED_TRACE(i + 1);
      const Wave& wave = c.clip.waves[i];
      EXPECT_EQ(a.rows[i].cyclesX, wave.cyclesX);
      EXPECT_EQ(a.rows[i].cyclesY, wave.cyclesY);
      // Where the filter's search reports the cell of the wave.
      EXPECT_NEAR(a.rows[i].x, wave.cyclesX * 100.0 / nxc, 0.5);
      EXPECT_NEAR(a.rows[i].y, OffsetOfCycles(wave.cyclesY, ph) * 200.0 / ph, 0.5);
      EXPECT_EQ(a.rows[i].framesWithPeak, c.clip.frames);
      // The printed window centre names that cell by the filter's rule.
      const std::string digit = i == 0 ? "" : std::to_string(i + 1);
      EXPECT_EQ(SpectrumGeometry(nxc, ph).ColumnOf(ArgumentValue(a.arguments, "fx" + digit)), wave.cyclesX);
      EXPECT_EQ(SpectrumGeometry(nxc, ph).RowOffsetOf(ArgumentValue(a.arguments, "fy" + digit)),
                OffsetOfCycles(wave.cyclesY, ph));
      // No suggested window may take in zero frequency: the filter would remove the mean.
      const PeakSpec window{static_cast<float>(ArgumentValue(a.arguments, "fx" + digit)),
                            static_cast<float>(ArgumentValue(a.arguments, "fy" + digit)),
                            static_cast<float>(ArgumentValue(a.arguments, "dx" + digit)),
                            static_cast<float>(ArgumentValue(a.arguments, "dy" + digit)), 0.0f};
      EXPECT_FALSE(SpectrumGeometry(nxc, ph).TakesInZeroFrequency(window)) << a.arguments;
    }
    // The line names the plane only when it is not luma, so the luma cases have nothing to look
    // up.
    if (c.clip.plane != 0) {
      EXPECT_EQ(ArgumentValue(a.arguments, "plane"), c.clip.plane);
    }

    const RunResult clean = RunShell(
        test_support::Zelkor() + " " + input + " " + output + " " + a.arguments + " measure=false", dir);
    ASSERT_EQ(clean.status, 0) << clean.err;
    const double before = MeanPsnr(c.clip, ReadPlanes(c.clip, input));
    const double after = MeanPsnr(c.clip, ReadPlanes(c.clip, output));
    // Ten dB means a tenth of the squared error. A wave of amplitude 8 has a mean square of 32,
    // about 33 dB, so the cleaned clip must reach about 43.
    EXPECT_GE(after - before, 10.0) << "before " << before << " dB, after " << after << " dB";
  }
}

TEST_F(AnalyzeCommandTest, ThresholdFiresOnlyOnFramesWithTheInterference) {
  Clip clip;
  clip.frames = 20;
  clip.waves = std::vector<Wave>{{33, -21, 7.0}};
  // Frames 6 to 13 are eight of the twenty, the count expected in the table below.
  clip.firstDamaged = 6;
  clip.lastDamaged = 13;
  const std::string input = dir + "/in.y4m", output = dir + "/out.y4m";
  WriteClip(clip, input);
  const Analysis a = Analyze(dir, input);
  ASSERT_EQ(a.run.status, 0) << a.run.err;
  ASSERT_EQ(a.rows.size(), 1u) << a.out;
  EXPECT_EQ(a.rows[0].framesWithPeak, 8);

  ASSERT_EQ(
      RunShell(test_support::Zelkor() + " " + input + " " + output + " " + a.arguments + " measure=false",
               dir)
          .status,
      0);
  const std::vector<std::vector<uint8_t>> in = ReadPlanes(clip, input), out = ReadPlanes(clip, output);
  ASSERT_EQ(out.size(), in.size());
  for (int i = 0; i < clip.frames; ++i) {
    SCOPED_TRACE(i);
    // A frame on which nothing is suppressed keeps its plane byte for byte.
    const bool damaged = i >= clip.firstDamaged && i <= clip.lastDamaged;
    // Checks both directions: the filter must change every damaged frame and must leave every
    // other one alone.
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
  // Also asks for a picture, so the status below covers drawing a spectrum that has no window to
  // outline.
  const Analysis a = Analyze(dir, input + " --png " + dir + "/s.png");
  EXPECT_EQ(a.run.status, 0) << a.run.err;
  EXPECT_NE(a.out.find("no periodic interference found"), std::string::npos) << a.out;
  EXPECT_EQ(a.out.find("fx="), std::string::npos) << a.out;
  EXPECT_TRUE(a.rows.empty());
}

// The first line says how many frames were measured, and when a pipe left room for only
// a share of them, which share; a file, or a pipe that fits, reads as before.
TEST(FramesSummaryTest, SaysWhichShareOfThePipeWasMeasured) {
  EXPECT_EQ(FramesSummary(12, std::nullopt, 1), "12 frames averaged");
  EXPECT_EQ(FramesSummary(12, 12, 1), "12 frames averaged, 12 measured");
  // One frame in 64 of 3001 means frames 0, 64 and so on up to 2944, which makes 47.
  EXPECT_EQ(FramesSummary(3001, 47, 64),
            "3001 frames averaged, 47 measured (1 frame in 64: a pipe is read once, and 128 MiB holds only "
            "that many of its planes)");
  // Without a measured count the share is left out too, even though the step is not 1.
  EXPECT_EQ(FramesSummary(3001, std::nullopt, 64), "3001 frames averaged");
}

TEST_F(AnalyzeCommandTest, PipeGivesTheFindingsOfTheFile) {
  Clip clip;
  clip.waves = std::vector<Wave>{{31, -19, 8.0}, {50, 30, 5.0}};
  const std::string input = dir + "/in.y4m";
  WriteClip(clip, input);
  const Analysis file = Analyze(dir, input);
  // The dash makes the command read standard input, which the shell takes from the same clip.
  const Analysis pipe = Analyze(dir, "- < " + input);
  ASSERT_EQ(pipe.run.status, 0) << pipe.run.err;
  // Two empty lines would also be equal, so the file's run must have found something first.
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
  // libpng's simplified reader wants a zeroed struct with the version set before the file is
  // opened. The output format is chosen after that, and PNG_IMAGE_SIZE depends on it.
  image.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_file(&image, png.c_str()));
  image.format = PNG_FORMAT_GRAY;
  ASSERT_EQ(image.width, 160u);
  ASSERT_EQ(image.height, 120u);
  std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
  // A row stride of 0 means tightly packed rows, so a pixel lies at row * 160 + column.
  ASSERT_TRUE(png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr));

  // The display puts zero vertical frequency on row ny/2 - 1 and frequency -f on row
  // ny/2 - 1 + f; the window's outline lies `radius` cells around the peak, in white.
  const int radius = static_cast<int>(std::lround(ArgumentValue(a.arguments, "dx") * 81 / 100.0));
  // The wave has -19 cycles vertically, so its row is 60 - 1 + 19 = 78.
  const int row = 120 / 2 - 1 + 19, col = 31;
  // With a radius of 0 the four sides would fall on the peak itself and show nothing about an
  // outline.
  ASSERT_GE(radius, 1);
  for (int d = -radius; d <= radius; ++d) {
    SCOPED_TRACE(d);
    // Each step checks one pixel on each of the four sides, top, bottom, left and right; the
    // corners are met twice.
    EXPECT_EQ(pixels[size_t(row - radius) * 160 + col + d], 255);
    EXPECT_EQ(pixels[size_t(row + radius) * 160 + col + d], 255);
    EXPECT_EQ(pixels[size_t(row + d) * 160 + col - radius], 255);
    EXPECT_EQ(pixels[size_t(row + d) * 160 + col + radius], 255);
  }
}

TEST_F(AnalyzeCommandTest, BadArgumentsAndInputsHaveTheirStatus) {
  Clip clip;
  // Two frames are enough here, and they put the range 7:9 past the end of the clip.
  clip.frames = 2;
  const std::string input = dir + "/in.y4m";
  WriteClip(clip, input);
  struct Case {
    const char* arguments;
    // Status 2 is for a command line that cannot be accepted, 1 for a valid one whose input, range
    // or output file fails.
    int status;
  } cases[] = {
      {"", 2},
      {"--plane 3 IN", 2},
      {"--plane w IN", 2},
      {"--frames 5:2 IN", 2},
      {"--bogus IN", 2},
      {"IN --frames 7:9", 1},
      {"/nonexistent/in.y4m", 1},
      {"IN --png /nonexistent/dir/s.png", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    std::string arguments = c.arguments;
    // IN stands for the clip's path, known only at run time; cases without it run as written.
    if (const size_t at = arguments.find("IN"); at != std::string::npos) arguments.replace(at, 2, input);
    const Analysis a = Analyze(dir, arguments);
    EXPECT_EQ(a.run.status, c.status);
    EXPECT_EQ(a.run.err.rfind("zelkor: ", 0), 0u) << a.run.err;
  }
}

}  // namespace
}  // namespace zelkor
