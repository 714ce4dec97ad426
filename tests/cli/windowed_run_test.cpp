// The command's run with a filter that reads the frames around the one it makes: --frames
// chunks read their context frames, so that chunks joined are one whole run at any -j.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <mutex>

#include "cli/filter_run.h"
#include "frameserver/environment.h"
#include "tests/cli/command_runner.h"

namespace zelkor::test_support {
namespace {

constexpr int kWidth = 16, kHeight = 8, kFrames = 30;
constexpr int kPicture = kWidth * kHeight * 3 / 2;

// What observe keeps of each frame: its first luma sample.
class FirstSamples {
 public:
  void Observe(int64_t n, const VideoFrame& frame) {
    std::lock_guard<std::mutex> lock(mutex_);
    samples_[n] = frame.GetReadPtr(PLANAR_Y)[0];
  }
  // 255 for a frame not observed.
  uint8_t Of(int64_t n) {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = samples_.find(n);
    return found == samples_.end() ? 255 : found->second;
  }

 private:
  std::mutex mutex_;
  std::map<int64_t, uint8_t> samples_;
};

// Writes into the first luma samples of frame n the first luma sample of each frame of its
// window, 255 for a frame outside the stream, then those observe kept of the frames it
// observes.
class NeighbourStamps : public GenericVideoFilter {
 public:
  NeighbourStamps(PClip child, FrameWindow window, FrameWindow observed, FirstSamples& samples)
      : GenericVideoFilter(std::move(child)), window_(window), observed_(observed), samples_(samples) {}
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
    for (int m = n - observed_.before; m <= n + observed_.after; ++m) *stamps++ = samples_.Of(m);
    return out;
  }

 private:
  FrameWindow window_, observed_;
  FirstSamples& samples_;
};

// A filter with its own store of what it observed, so that a run sees only its own frames.
struct Stamper {
  Stamper(const FrameWindow& window, const FrameWindow& observed) {
    spec.name = "NeighbourStamps";
    spec.window = window;
    spec.observed = observed;
    if (observed != FrameWindow{})
      spec.observe = [this](int64_t n, const VideoFrame& frame) { samples.Observe(n, frame); };
    spec.create = [this, window, observed](const std::vector<PClip>& sources, const VideoInfo&) {
      std::vector<PClip> made;
      for (const PClip& s : sources) made.push_back(new NeighbourStamps(s, window, observed, samples));
      return made;
    };
    spec.environment = [this]() -> IScriptEnvironment* { return &env; };
  }
  Stamper(const Stamper&) = delete;
  ScriptEnvironment env;
  FirstSamples samples;
  FilterSpec spec;
};

int RunStamper(const FilterRunOptions& options, const FrameWindow& window, const FrameWindow& observed) {
  Stamper stamper(window, observed);
  return RunFilterCommand(options, stamper.spec);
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
  // Read raw, and observed besides: frames only observed are context too.
  const std::pair<FrameWindow, FrameWindow> declared[] = {
      {{2, 2}, {}}, {{0, 3}, {}}, {{3, 1}, {}}, {{1, 1}, {5, 4}}, {{2, 0}, {0, 6}}};
  for (const auto& [window, observed] : declared) {
    SCOPED_TRACE(testing::Message() << "window " << window.before << "," << window.after << ", observed "
                                    << observed.before << "," << observed.after);
    FilterRunOptions whole;
    whole.input = dir + "/in.y4m";
    whole.output = dir + "/whole.y4m";
    whole.threads = 1;
    whole.progress = false;
    ASSERT_EQ(RunStamper(whole, window, observed), 0);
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
        ASSERT_EQ(RunStamper(chunk, window, observed), 0);
        joined += Pictures(ReadFileBytes(chunk.output));
      }
      EXPECT_EQ(joined, expected) << "-j " << threads;
    }
  }
}

}  // namespace
}  // namespace zelkor::test_support
