// The command's run with a filter that reads the frames around the one it makes: --frames
// chunks read their context frames, so that chunks joined are one whole run at any -j.
#include <gtest/gtest.h>

#include <cstring>

#include "cli/filter_run.h"
#include "frameserver/environment.h"
#include "tests/cli/command_runner.h"

namespace zelkor::test_support {
namespace {

constexpr int kWidth = 16, kHeight = 8, kFrames = 30;
constexpr int kPicture = kWidth * kHeight * 3 / 2;

// Writes into the first luma samples of frame n the first luma sample of each frame of its
// window, 255 for a frame outside the stream.
class NeighbourStamps : public GenericVideoFilter {
 public:
  NeighbourStamps(PClip child, FrameWindow window) : GenericVideoFilter(std::move(child)), window_(window) {}
  PVideoFrame GetFrame(int n, IScriptEnvironment* env) override {
    PVideoFrame out = env->NewVideoFrame(vi);
    PVideoFrame self = child->GetFrame(n, env);
    for (int plane : {PLANAR_Y, PLANAR_U, PLANAR_V})
      for (int y = 0; y < self->GetHeight(plane); ++y)
        std::memcpy(out->GetWritePtr(plane) + y * out->GetPitch(plane),
                    self->GetReadPtr(plane) + y * self->GetPitch(plane), self->GetRowSize(plane));
    uint8_t* stamps = out->GetWritePtr(PLANAR_Y);
    for (int m = n - window_.before; m <= n + window_.after; ++m) {
      const PVideoFrame f = child->GetFrame(m, env);
      *stamps++ = f ? f->GetReadPtr(PLANAR_Y)[0] : 255;
    }
    return out;
  }

 private:
  FrameWindow window_;
};

FilterSpec Stamper(const FrameWindow& window, ScriptEnvironment& env) {
  FilterSpec spec;
  spec.name = "NeighbourStamps";
  spec.window = window;
  spec.create = [window](const std::vector<PClip>& sources, const VideoInfo&) {
    std::vector<PClip> made;
    for (const PClip& s : sources) made.push_back(new NeighbourStamps(s, window));
    return made;
  };
  spec.environment = [&env]() -> IScriptEnvironment* { return &env; };
  return spec;
}

// The pictures of a Y4M stream of this test's format, without header and FRAME lines.
std::string Pictures(const std::string& stream) {
  std::string pictures;
  size_t at = stream.find('\n') + 1;
  while (at < stream.size()) {
    at = stream.find('\n', at) + 1;
    pictures += stream.substr(at, kPicture);
    at += kPicture;
  }
  return pictures;
}

TEST(WindowedRunTest, ChunksWithTheirContextJoinToOneWholeRun) {
  TempDir scratch;
  const std::string dir = scratch.Path();
  // Frame f starts with the byte f.
  std::string stream = std::string(k420Header) + "\n";
  for (int f = 0; f < kFrames; ++f)
    stream += "FRAME\n" + std::string(1, static_cast<char>(f)) +
              std::string(kPicture - 1, static_cast<char>(f * 3 + 1));
  WriteFileBytes(dir + "/in.y4m", stream);
  for (const FrameWindow& window : {FrameWindow{2, 2}, FrameWindow{0, 3}, FrameWindow{3, 1}}) {
    SCOPED_TRACE(testing::Message() << "window " << window.before << "," << window.after);
    ScriptEnvironment env;
    const FilterSpec spec = Stamper(window, env);
    FilterRunOptions whole;
    whole.input = dir + "/in.y4m";
    whole.output = dir + "/whole.y4m";
    whole.threads = 1;
    whole.progress = false;
    ASSERT_EQ(RunFilterCommand(whole, spec), 0);
    const std::string expected = Pictures(ReadFileBytes(whole.output));
    ASSERT_EQ(expected.size(), static_cast<size_t>(kFrames * kPicture));
    // Frame 0 saw its window: nothing before the stream.
    EXPECT_EQ(static_cast<uint8_t>(expected[0]), window.before > 0 ? 255 : 0);
    for (int threads : {1, 8}) {
      std::string joined;
      for (auto [first, last] : {std::pair<int64_t, int64_t>{0, 9}, {10, 10}, {11, 28}, {29, 29}}) {
        FilterRunOptions chunk = whole;
        chunk.threads = threads;
        chunk.output = dir + "/chunk.y4m";
        chunk.frames = {first, last};
        ASSERT_EQ(RunFilterCommand(chunk, spec), 0);
        joined += Pictures(ReadFileBytes(chunk.output));
      }
      EXPECT_EQ(joined, expected) << "-j " << threads;
    }
  }
}

}  // namespace
}  // namespace zelkor::test_support
