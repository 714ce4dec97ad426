// A filter that reads a few frames around n raw and only observes more: the engine holds raw
// no more frames than the raw window and the look-ahead need, makes n only once observe has
// seen the frames it needs, and still gives the same frames at any -j and in chunks.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

#include "engine_test_clip.h"

namespace zelkor::test {
namespace {

// Input frames alive at once, counted as they are made and destroyed.
struct LiveFrames {
  std::atomic<int> live{0};
  std::atomic<int> peak{0};
};

// A test frame that counts itself alive; its planes are those of the frame it wraps.
class CountedFrame : public VideoFrame {
 public:
  CountedFrame(PVideoFrame inner, LiveFrames& count) : inner_(std::move(inner)), count_(count) {
    const VideoFrame& f = *inner_;
    const uint8_t* y = f.GetReadPtr(PLANAR_Y);
    SetLayout(inner_->GetWritePtr(PLANAR_Y), f.GetPitch(PLANAR_Y), f.GetRowSize(PLANAR_Y),
              f.GetHeight(PLANAR_Y), static_cast<int>(f.GetReadPtr(PLANAR_U) - y),
              static_cast<int>(f.GetReadPtr(PLANAR_V) - y), f.GetPitch(PLANAR_U), f.GetRowSize(PLANAR_U),
              f.GetHeight(PLANAR_U));
    const int now = ++count_.live;
    int peak = count_.peak.load();
    while (now > peak && !count_.peak.compare_exchange_weak(peak, now)) {}
  }
  ~CountedFrame() override { --count_.live; }

 private:
  PVideoFrame inner_;
  LiveFrames& count_;
};

// What observe keeps of each frame: a number derived from its pixels, -1 until observed.
class Summaries {
 public:
  explicit Summaries(int64_t count) : values_(static_cast<size_t>(count), -1) {}
  void Observe(int64_t n, const VideoFrame& frame) {
    std::lock_guard<std::mutex> lock(mutex_);
    values_.at(static_cast<size_t>(n)) = StampOf(frame) * 1000 + frame.GetReadPtr(PLANAR_U)[3];
  }
  int64_t Of(int64_t n) {
    std::lock_guard<std::mutex> lock(mutex_);
    return n >= 0 && n < static_cast<int64_t>(values_.size()) ? values_[static_cast<size_t>(n)] : -1;
  }

 private:
  std::mutex mutex_;
  std::vector<int64_t> values_;
};

// Writes, for frame n, the stamps of the raw frames it reads and the summaries of the frames
// it observes, packed into its luma rows.
class ReadsAndObserves : public GenericVideoFilter {
 public:
  ReadsAndObserves(PClip child, FrameWindow window, FrameWindow observed, Summaries& summaries)
      : GenericVideoFilter(std::move(child)), window_(window), observed_(observed), summaries_(summaries) {}

  PVideoFrame GetFrame(int n, IScriptEnvironment* env) override {
    if (n % 5 == 2) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::vector<int64_t> values;
    for (int m = n - window_.before; m <= n + window_.after; ++m) {
      PVideoFrame f = child->GetFrame(m, env);
      values.push_back(f ? StampOf(*f) : -1);
    }
    for (int m = n - observed_.before; m <= n + observed_.after; ++m) values.push_back(summaries_.Of(m));
    PVideoFrame out = env->NewVideoFrame(vi);
    std::memcpy(out->GetWritePtr(PLANAR_Y), values.data(), values.size() * sizeof(int64_t));
    return out;
  }

 private:
  const FrameWindow window_, observed_;
  Summaries& summaries_;
};

struct Declared {
  FrameWindow window, observed;
};

std::ostream& operator<<(std::ostream& out, const Declared& d) {
  return out << "window " << d.window.before << "," << d.window.after << ", observed " << d.observed.before
             << "," << d.observed.after;
}

// Read and observed windows of the shapes filters declare: the search's (a small raw window,
// a wide observed one), none raw at all, an observed side shorter than the raw one.
const Declared kDeclared[] = {
    {{2, 2}, {11, 11}},
    {{0, 0}, {4, 6}},
    {{1, 3}, {6, 1}},
    {{3, 0}, {0, 5}},
};

constexpr int64_t kCount = 48;

struct HeldRun {
  std::vector<int64_t> indices;
  std::vector<std::vector<int64_t>> values;
  int peak = 0;      // input frames alive at once
  int capacity = 0;  // the engine's
};

// Frames [from, to) of a stream of kCount frames, those outside [first, last] as context.
HeldRun RunFrames(const Declared& d, int instances, int64_t from, int64_t to, int64_t first, int64_t last) {
  ScriptEnvironment env;
  Summaries summaries(kCount);
  FilterSpec spec;
  spec.name = "ReadsAndObserves";
  spec.window = d.window;
  spec.observed = d.observed;
  spec.observe = [&summaries](int64_t n, const VideoFrame& frame) { summaries.Observe(n, frame); };
  spec.create = [&](const std::vector<PClip>& sources, const VideoInfo&) {
    std::vector<PClip> made;
    for (const PClip& s : sources) made.push_back(new ReadsAndObserves(s, d.window, d.observed, summaries));
    return made;
  };
  spec.environment = [&env]() -> IScriptEnvironment* { return &env; };
  const size_t entries =
      static_cast<size_t>(d.window.before + d.window.after + d.observed.before + d.observed.after + 2);
  HeldRun run;
  std::mutex mutex;
  LiveFrames live;
  {
    EngineOptions options;
    options.instances = instances;
    options.firstIndex = from;
    FrameEngine engine(spec, TestClipInfo(), options, [&](int64_t index, const PVideoFrame& frame) {
      std::vector<int64_t> values(entries);
      std::memcpy(values.data(), frame->GetReadPtr(PLANAR_Y), entries * sizeof(int64_t));
      std::lock_guard<std::mutex> lock(mutex);
      run.indices.push_back(index);
      run.values.push_back(values);
    });
    run.capacity = engine.Capacity();
    for (int64_t n = from; n < to; ++n)
      EXPECT_TRUE(engine.Submit(new CountedFrame(TestFrame(n), live), n < first || n > last));
    ExpectDone(engine.Finish());
  }
  EXPECT_EQ(live.live.load(), 0) << "input frames outlived the engine";
  run.peak = live.peak.load();
  return run;
}

int LookAhead(const Declared& d) { return std::max(d.window.after, d.observed.after); }

// The raw stamps frame n must see and the summaries it must find: every frame of the stream
// in its observed window has been observed.
std::vector<int64_t> Expected(int64_t n, const Declared& d) {
  std::vector<int64_t> values;
  for (int64_t m = n - d.window.before; m <= n + d.window.after; ++m)
    values.push_back(m >= 0 && m < kCount ? m : -1);
  for (int64_t m = n - d.observed.before; m <= n + d.observed.after; ++m)
    values.push_back(m >= 0 && m < kCount ? m * 1000 + static_cast<uint8_t>(m * 7 + 3) : -1);
  return values;
}

TEST(HeldFramesTest, OnlyTheRawWindowAndTheLookAheadAreHeldAndObserveComesFirst) {
  for (const Declared& d : kDeclared) {
    for (int instances : {1, 4}) {
      SCOPED_TRACE(testing::Message() << d << ", -j " << instances);
      const HeldRun run = RunFrames(d, instances, 0, kCount, 0, kCount - 1);
      ASSERT_EQ(run.indices.size(), static_cast<size_t>(kCount));
      for (int64_t n = 0; n < kCount; ++n) {
        EXPECT_EQ(run.indices[n], n);
        EXPECT_EQ(run.values[n], Expected(n, d)) << "frame " << n;
      }
      // Making n needs n - before .. n + look-ahead at once; the frames in flight come on top.
      EXPECT_GE(run.peak, d.window.before + LookAhead(d) + 1);
      EXPECT_LE(run.peak, d.window.before + LookAhead(d) + run.capacity);
    }
  }
}

TEST(HeldFramesTest, AnyInstancesAndChunksWithTheirContextGiveTheWholeRunsFrames) {
  for (const Declared& d : kDeclared) {
    SCOPED_TRACE(testing::Message() << d);
    const HeldRun one = RunFrames(d, 1, 0, kCount, 0, kCount - 1);
    const HeldRun eight = RunFrames(d, 8, 0, kCount, 0, kCount - 1);
    EXPECT_EQ(eight.indices, one.indices);
    EXPECT_EQ(eight.values, one.values);
    // Chunks as a host cuts them: [A, B] with the frames the filter depends on around it.
    const FrameWindow context{std::max(d.window.before, d.observed.before), LookAhead(d)};
    HeldRun joined;
    for (auto [a, b] : {std::pair<int64_t, int64_t>{0, 9}, {10, 10}, {11, 30}, {31, kCount - 1}}) {
      SCOPED_TRACE(testing::Message() << "chunk " << a << ":" << b);
      const HeldRun chunk = RunFrames(d, 3, std::max<int64_t>(0, a - context.before),
                                      std::min<int64_t>(kCount, b + context.after + 1), a, b);
      // Context only observed is not held raw either.
      EXPECT_LE(chunk.peak, d.window.before + LookAhead(d) + chunk.capacity);
      joined.indices.insert(joined.indices.end(), chunk.indices.begin(), chunk.indices.end());
      joined.values.insert(joined.values.end(), chunk.values.begin(), chunk.values.end());
    }
    EXPECT_EQ(joined.indices, one.indices);
    EXPECT_EQ(joined.values, one.values);
  }
}

}  // namespace
}  // namespace zelkor::test
