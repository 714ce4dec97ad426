/*
 * Builds stamped frames and filters that write down which frames they were served, so that a test
 * can compare numbers instead of pictures. TestFrame puts a frame's number at the start of its
 * luma plane; the filters read those stamps from their child and leave their own number followed
 * by the stamps seen. Keep unpacks both from each delivered frame into a Delivered. Writers and
 * readers share this layout, so a change to one must be made in all, and SeenBy needs the same
 * window the filter had.
 */
#include "engine_test_clip.h"

#include <gtest/gtest.h>

#include <cstring>

#include "core/frame.h"

namespace zelkor::test {

namespace {

// The luma plane has 32 x 16 = 512 pixels of one byte, room for 64 numbers: the stamp and up to 63
// seen.
constexpr int kWidth = 32, kHeight = 16;

// memcpy lets a number sit at any byte address, without alignment or aliasing rules.
void PutNumber(uint8_t* at, int64_t value) { std::memcpy(at, &value, sizeof value); }
int64_t GetNumber(const uint8_t* at) {
  int64_t value;
  std::memcpy(&value, at, sizeof value);
  return value;
}

class Recorder : public GenericVideoFilter {
 public:
  Recorder(PClip child, FrameWindow window, std::function<void(int64_t)> before)
      : GenericVideoFilter(std::move(child)), window_(window), before_(std::move(before)) {}

  PVideoFrame GetFrame(int n, IScriptEnvironment* env) override {
    if (before_) before_(n);
    std::vector<int64_t> seen;
    // With the window {2, 2}, frame 0 asks for -2 to 2 and records -1, -1, 0, 1, 2.
    for (int m = n - window_.before; m <= n + window_.after; ++m) {
      PVideoFrame f = child->GetFrame(m, env);
      seen.push_back(f ? StampOf(*f) : -1);
    }
    PVideoFrame out = env->NewVideoFrame(vi);
    uint8_t* y = out->GetWritePtr(PLANAR_Y);
    PutNumber(y, n);
    for (size_t k = 0; k < seen.size(); ++k) PutNumber(y + 8 * (k + 1), seen[k]);
    return out;
  }

 private:
  FrameWindow window_;
  std::function<void(int64_t)> before_;
};

// The window {0, 0}: the frame is handed over and written in place.
class InPlace : public GenericVideoFilter {
 public:
  InPlace(PClip child, std::function<void(int64_t)> before)
      : GenericVideoFilter(std::move(child)), before_(std::move(before)) {}
  PVideoFrame GetFrame(int n, IScriptEnvironment* env) override {
    if (before_) before_(n);
    PVideoFrame f = child->GetFrame(n, env);
    // Writing into a frame that someone else still holds would change their picture too, so
    // sharing is reported as an error.
    if (!f->IsWritable()) env->ThrowError("frame %d was shared", n);
    uint8_t* y = f->GetWritePtr(PLANAR_Y);
    PutNumber(y + 8, GetNumber(y));  // seen: itself
    return f;
  }

 private:
  std::function<void(int64_t)> before_;
};

}  // namespace

VideoInfo TestClipInfo() {
  VideoInfo vi;
  vi.width = kWidth;
  vi.height = kHeight;
  vi.fps_numerator = 25;
  vi.fps_denominator = 1;
  vi.pixel_type = CS_YV12;
  return vi;
}

PVideoFrame TestFrame(int64_t n) {
  PVideoFrame f = AllocateFrame(TestClipInfo());
  for (int plane : {PLANAR_Y, PLANAR_U, PLANAR_V}) {
    uint8_t* p = f->GetWritePtr(plane);
    for (int y = 0; y < f->GetHeight(plane); ++y)
      for (int x = 0; x < f->GetRowSize(plane); ++x)
        p[y * f->GetPitch(plane) + x] = static_cast<uint8_t>(n * 7 + x + y);
  }
  // Must follow the pattern, which would otherwise overwrite the stamp.
  PutNumber(f->GetWritePtr(PLANAR_Y), n);
  return f;
}

int64_t StampOf(const VideoFrame& frame) { return GetNumber(frame.GetReadPtr(PLANAR_Y)); }

std::vector<int64_t> SeenBy(const VideoFrame& frame, const FrameWindow& window) {
  std::vector<int64_t> seen;
  for (int k = 0; k < window.before + window.after + 1; ++k)
    seen.push_back(GetNumber(frame.GetReadPtr(PLANAR_Y) + 8 * (k + 1)));
  return seen;
}

FilterSpec WindowRecorder(const FrameWindow& window, ScriptEnvironment& env, TestFilterHooks hooks) {
  FilterSpec spec;
  spec.name = "Recorder";
  spec.window = window;
  if (hooks.observed) {
    std::vector<int64_t>* observed = hooks.observed;
    // Holds only the pointer, so the vector must outlive the spec's use; it is appended to without
    // a lock, so calls must not overlap.
    spec.observe = [observed](int64_t n, const VideoFrame& frame) {
      if (StampOf(frame) != n) throw std::runtime_error("observed a frame under another number");
      observed->push_back(n);
    };
  }
  auto before = hooks.before;
  // Makes one filter per source. Both kinds leave the same layout, so SeenBy can read either.
  spec.create = [window, before](const std::vector<PClip>& sources, const VideoInfo&) {
    std::vector<PClip> made;
    for (const PClip& s : sources)
      made.push_back(window == FrameWindow{} ? PClip(new InPlace(s, before))
                                             : PClip(new Recorder(s, window, before)));
    return made;
  };
  // The environment stays the caller's and must outlive the spec.
  spec.environment = [&env]() -> IScriptEnvironment* { return &env; };
  return spec;
}

void ExpectDone(const EngineResult& result) {
  EXPECT_EQ(result.outcome, EngineOutcome::kDone);
  // The outcome was checked above; the exception is rethrown only to get at its message.
  if (!result.failure) return;
  try {
    std::rethrow_exception(result.failure);
  } catch (const std::exception& e) {
    ADD_FAILURE() << e.what();
  }
}

FrameSink Keep(Delivered& into, const FrameWindow& window) {
  return [&into, window](int64_t index, const PVideoFrame& frame) {
    // One lock covers all three appends, so equal positions in the vectors describe the same
    // delivery.
    std::lock_guard<std::mutex> lock(into.mutex);
    into.indices.push_back(index);
    into.stamps.push_back(StampOf(*frame));
    into.seen.push_back(SeenBy(*frame, window));
  };
}

}  // namespace zelkor::test
