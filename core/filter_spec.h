// How a filter declares itself to the hosts that run it (the command, the GStreamer
// elements): one record, built beside the filter's code from its arguments, that says what
// the filter takes, how it may be run and how its instances are made. A host reads it and
// keeps no rule of its own about any filter.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "interface/plugin_interface.h"

namespace zelkor {

// The frames around frame n that making frame n reads: n - before .. n + after.
struct FrameWindow {
  int before = 0;
  int after = 0;
  bool operator==(const FrameWindow& o) const { return before == o.before && after == o.after; }
  bool operator!=(const FrameWindow& o) const { return !(*this == o); }
};

// The clip as the host sees it before its first frame.
struct ClipFormat {
  VideoInfo vi;             // num_frames 0 when the host does not know the count
  std::string name;         // the format as the host names it in messages ("C420p10")
  std::string source;       // the clip as the host names it in messages (a path, "-")
  bool interlaced = false;  // the picture holds two fields (top or bottom first)
};

// One line of what a filter has to say (no prefix: the host adds its own, "zelkor: ").
using ReportLine = std::function<void(const std::string& line)>;

// The frames a clip-level plan may look at before the run: the first ones of the clip, which
// the host holds and runs first, so that a pipe is read once.
class FrameSampler {
 public:
  virtual ~FrameSampler() = default;
  // The next frame of a stream from its first one; the host holds every frame read this way
  // and runs it first, so nothing is read twice. Null at the end of the input. Throws on a
  // failure of the input only when no frame was read: a later failure ends the held frames
  // and is raised by the run once they are made.
  virtual PVideoFrame NextHeld() = 0;
  // How many frames NextHeld has handed out.
  virtual int64_t Held() const = 0;
};

struct PlanContext {
  const ClipFormat& format;
  FrameSampler& sampler;
  const std::atomic<bool>& cancel;  // raised: give up (throw Failure kInterrupted)
  const ReportLine& say;
};

// The record. Only `name` and `create` are needed; every other field has its meaning when
// left empty.
struct FilterSpec {
  std::string name;  // as its messages and the hosts name it ("Zelkor", "ZelkorSubtract")

  // The arguments for a help text: "FX (float), FY (float), ..." lines.
  std::function<std::string()> describeArguments;

  // Refuses a clip the filter cannot take (throws Failure naming it); may warn through `say`.
  std::function<void(const ClipFormat& format, const ReportLine& say)> accept;
  // 8-bit 4:2:2 reaches the filter as interleaved YUY2 rows rather than three planes.
  bool yuy2For422 = false;

  // The most instances that may run side by side; 0 is no limit, 1 a serial filter.
  int maxInstances = 0;
  // The frames around frame n that making n reads raw through its source clip.
  FrameWindow window;
  // The frames around frame n whose observe has run before n is made, when that reaches
  // further than `window`: the filter keeps its own summaries of them, so the engine need
  // not hold them raw. A sub-range of the stream gets this much context on each side.
  FrameWindow observed;
  // Called once per submitted frame (context frames too), in input order, on the thread
  // that submits, before any frame whose window reaches it is made. For compact summaries
  // of a window larger than the raw frames the engine holds.
  std::function<void(int64_t index, const VideoFrame& frame)> observe;
  // Bytes beyond the raw window that observe's summaries keep at most.
  uint64_t summaryBytes = 0;
  // The costly part of observing a frame, when the filter can make a frame's summary apart
  // from the others: called once per submitted frame, after `observe` had it (then only
  // the ordered bookkeeping), on the engine's workers, several frames at once. Frames are
  // taken in input order and before any frame to make, and a frame is made only once the
  // summaries of the frames up to its look-ahead are made. A summary may wait for those of
  // earlier frames (they were all taken before it), never for a later one's. `slot`
  // (0 .. summaryJobs - 1) is the summary's own: no other runs with it at the same time.
  std::function<void(int slot, int64_t index, const VideoFrame& frame)> summarize;
  // The most summaries made at once; 0: one per instance. Read once `create` has made the
  // instances (which may set it).
  int summaryJobs = 0;
  // The bytes a summary in the making holds (its workspace), and the bytes of summaries
  // each frame in flight adds: counted for each instance.
  uint64_t summaryBytesPerInstance = 0;

  // The memory one instance takes for its workspaces.
  std::function<uint64_t(const VideoInfo& vi)> bytesPerInstance;

  // A decision about the whole clip, made once before the instances (the wave search). May
  // read frames through the sampler; reports through `say`.
  std::function<void(PlanContext& context)> plan;

  // One instance over each source clip, in order, on the calling thread (the FFT planner is
  // not thread safe). Each instance is called serially, from one thread at a time. Throws
  // Failure: kUsage when the filter refuses its arguments for this clip, kRuntime when it
  // cannot get what it needs.
  std::function<std::vector<PClip>(const std::vector<PClip>& sources, const VideoInfo& vi)> create;
  // The environment the instances' GetFrame is called with.
  std::function<IScriptEnvironment*()> environment;

  // What the run did, once it has ended without failure (done or cancelled), while the
  // engine and its instances are still alive. The record keeps what it needs of its
  // instances itself (typed, from `create`).
  std::function<void(const ReportLine& say)> report;
};

// With summaries made on the workers: the frames read beyond the look-ahead, so that the
// summaries frames wait for (and the searches the last of a span makes) are under way well
// before they are needed.
inline int SummaryLead(const FilterSpec& spec) {
  if (!spec.summarize) return 0;
  return spec.window.after > spec.observed.after ? spec.window.after : spec.observed.after;
}

// The frames around frame n that making n depends on, raw or summarised: what a sub-range's
// context and a host's latency must cover.
inline FrameWindow DependsOn(const FilterSpec& spec) {
  return FrameWindow{spec.window.before > spec.observed.before ? spec.window.before : spec.observed.before,
                     spec.window.after > spec.observed.after ? spec.window.after : spec.observed.after};
}

}  // namespace zelkor
