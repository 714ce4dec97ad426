// The frames that zelkor analyze reads: the evenly spaced sample of a long file, the range,
// and the planes kept from a pipe for the second pass, thinned evenly within their budget.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <thread>
#include <vector>

#include "cli/analyze_frames.h"
#include "cli/command_error.h"
#include "core/frame.h"
#include "io/y4m_header.h"
#include "io/y4m_writer.h"
#include "tests/cli/command_runner.h"

namespace zelkor {
namespace {

// Numbers every frame of a small generated clip in its own samples, so that a test can tell which
// frames AnalyzedFrames handed out and compare them with a computed list. WriteNumberedClip writes
// the number, NumberOf reads it back, and Pass collects the numbers of one pass. Each test runs
// the first pass before the second, because what a pipe can still give in the second is what was
// kept during the first.
constexpr int kSize = 16;

// Frame i has a luma plane whose first two samples spell i; chroma carries 200 + its code.
void WriteNumberedClip(const std::string& path, int frames, int size = kSize) {
  VideoInfo vi;
  vi.width = vi.height = size;
  vi.fps_numerator = 25;
  vi.fps_denominator = 1;
  vi.pixel_type = CS_YV12;
  Y4mWriter writer(path, MakeY4mHeader(vi));
  for (int i = 0; i < frames; ++i) {
    PVideoFrame f = AllocateFrame(vi);
    for (int code : {PLANAR_Y, PLANAR_U, PLANAR_V})
      for (int r = 0; r < f->GetHeight(code); ++r)
        std::memset(f->GetWritePtr(code) + r * f->GetPitch(code), code == PLANAR_Y ? 0 : 200 + code,
                    static_cast<size_t>(f->GetRowSize(code)));
    // Two bytes are needed because the long clip may have more than 256 frames: frame 300 is
    // stored as 44 and 1.
    f->GetWritePtr(PLANAR_Y)[0] = static_cast<uint8_t>(i & 0xFF);
    f->GetWritePtr(PLANAR_Y)[1] = static_cast<uint8_t>(i >> 8);
    writer.WriteFrame(*f);
  }
  writer.Close();
}

// The shift binds tighter than the or, so samples 44 and 1 give 44 | 256 = 300.
int NumberOf(const PlaneSamples& s) { return s.view.base[s.offset] | s.view.base[s.offset + s.step] << 8; }

std::vector<int> Pass(AnalyzedFrames& frames, bool first) {
  std::vector<int> numbers;
  auto visit = [&](const PlaneSamples& s) { numbers.push_back(NumberOf(s)); };
  const int64_t n = first ? frames.FirstPass(visit) : frames.SecondPass(visit);
  // The count a pass returns must equal the number of visits it made.
  EXPECT_EQ(n, static_cast<int64_t>(numbers.size()));
  return numbers;
}

TEST(AnalyzedFramesTest, FileIsSampledEvenlyWithinTheRangeAndReadTwice) {
  const test_support::TempDir scratch;
  const std::string dir = scratch.Path(), path = dir + "/long.y4m";
  // Forty frames over the limit force sampling, and the range from 25 on is still 15 over it.
  const int total = static_cast<int>(kMaxAnalyzedFrames) + 40;
  WriteNumberedClip(path, total);
  struct Case {
    const char* label;
    FrameRange range;
    int first, count;  // the frames of the range
  } cases[] = {
      {"whole file", {}, 0, total},
      {"from 25 on", {25, std::nullopt}, 25, total - 25},
      {"short range", {10, 19}, 10, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    AnalyzedFrames frames(path, 0, c.range);
    EXPECT_EQ(frames.FramesInRange(), c.count);
    std::vector<int> expected;
    if (c.count <= kMaxAnalyzedFrames) {
      for (int i = 0; i < c.count; ++i) expected.push_back(c.first + i);
    } else {
      // Both ends of the range and evenly between.
      const int last = kMaxAnalyzedFrames - 1;
      // Integer division rounds down: with a limit of 300 and 340 frames, j = 7 gives frame 7, j =
      // 8 gives frame 9, and the last j gives exactly 339.
      for (int j = 0; j <= last; ++j) expected.push_back(c.first + j * (c.count - 1) / last);
      EXPECT_EQ(expected.back(), c.first + c.count - 1);
    }
    EXPECT_EQ(Pass(frames, true), expected);
    EXPECT_EQ(Pass(frames, false), expected);
  }
}

TEST(AnalyzedFramesTest, PipeKeepsEveryFrameOrAnEvenlyThinnedShare) {
  const test_support::TempDir scratch;
  const std::string dir = scratch.Path(), path = dir + "/clip.y4m", fifo = dir + "/pipe";
  WriteNumberedClip(path, 16);
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // One luma plane is 256 bytes, so the budgets below count in whole planes.
  const size_t plane = kSize * kSize;
  struct Case {
    const char* label;
    size_t budget;
    std::vector<int> second;
    int64_t step;
  } cases[] = {
      {"room for all", 16 * plane, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}, 1},
      {"room for eight", 8 * plane, {0, 2, 4, 6, 8, 10, 12, 14}, 2},
      // Halving whenever the fourth plane would not fit: every 2nd, 4th, then 8th frame.
      {"room for three", 3 * plane, {0, 8}, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Opening a FIFO for writing blocks until a reader opens it, so writing from the test's own
    // thread would hang before the reader exists.
    std::thread feeder(
        [&] { std::ofstream(fifo, std::ios::binary) << std::ifstream(path, std::ios::binary).rdbuf(); });
    AnalyzedFrames frames(fifo, 0, {}, c.budget);
    // The length of a pipe is not known in advance, which -1 stands for.
    EXPECT_EQ(frames.FramesInRange(), -1);
    std::vector<int> all(16);
    for (int i = 0; i < 16; ++i) all[i] = i;
    EXPECT_EQ(Pass(frames, true), all);
    // The feeder has ended before the second pass starts, so that pass can only deliver planes
    // kept in memory.
    feeder.join();
    EXPECT_EQ(Pass(frames, false), c.second);
    EXPECT_EQ(frames.SecondPassStep(), c.step);
  }
}

TEST(AnalyzedFramesTest, ChromaOfPlanarFramesIsThePlaneAsked) {
  const test_support::TempDir scratch;
  const std::string dir = scratch.Path(), path = dir + "/clip.y4m";
  // Luma of 32x32 gives 4:2:0 chroma of 16x16, the plane size the other tests analyze.
  WriteNumberedClip(path, 2, 2 * kSize);
  const struct {
    int plane;
    int size;
    int value;  // of every sample but a luma frame number
  } cases[] = {{0, 2 * kSize, 0}, {1, kSize, 200 + PLANAR_U}, {2, kSize, 200 + PLANAR_V}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.plane);
    AnalyzedFrames frames(path, c.plane, {});
    EXPECT_EQ(frames.Geometry().nx, c.size);
    EXPECT_EQ(frames.Geometry().ny, c.size);
    int visited = 0;
    frames.FirstPass([&](const PlaneSamples& s) {
      ++visited;
      EXPECT_EQ(s.view.height, c.size);
      // The far corner is reached only with the right size, step and pitch, and in luma it lies
      // clear of the frame number.
      EXPECT_EQ(s.view.base[s.offset + (c.size - 1) * s.step + (c.size - 1) * s.view.pitch], c.value);
    });
    // Without this count, a visitor that is never called would let the checks inside it pass
    // unseen.
    EXPECT_EQ(visited, 2);
  }
  // 16x16 4:2:0 has 8x8 chroma, too small to analyze.
  WriteNumberedClip(path, 2);
  EXPECT_THROW(AnalyzedFrames(path, 1, {}), CommandError);
}

}  // namespace
}  // namespace zelkor
