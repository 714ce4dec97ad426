// How many instances of a filter run side by side, and how many frames they keep in flight:
// as many as asked for (or one per core), no more than the filter allows, and no more than
// fit into the memory available with their workspaces, frames, window and thread stacks.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>

#include "core/filter_spec.h"
#include "engine/memory_budget.h"

namespace zelkor {

// The most bytes of input frames kept in flight beyond one per instance.
constexpr uint64_t kFramesInFlightBytes = uint64_t{256} << 20;

// One per core, less one above 4 cores (the writer and the reader want one).
int DefaultInstances();

// The bytes a thread's stack reserves.
uint64_t ThreadStackBytes();
// The address space a thread's own malloc arena reserves (glibc's 64 MiB heaps): no memory
// until used, but it counts against ulimit -v.
constexpr uint64_t kThreadArenaBytes = uint64_t{64} << 20;

struct InstancePlan {
  int instances = 1;
  // Frames submitted and not yet delivered, at most.
  int capacity = 1;
  // When memory held the count below the wish: the line that says so (no prefix).
  std::string note;
};

struct InstanceNeeds {
  int wanted = 0;        // 0: DefaultInstances()
  int maxInstances = 0;  // the filter's; 0 no limit
  uint64_t bytesPerInstance = 0;
  uint64_t frameBytes = 0;
  // The raw frames held around those in flight (see HeldAround).
  FrameWindow held;
  uint64_t summaryBytes = 0;
  int width = 0, height = 0;             // for the note
  uint64_t summaryBytesPerInstance = 0;  // a summary in the making, per instance
};

// The input frames an engine holds raw besides those in flight: the `before` of the frames
// the filter reads raw, and the look-ahead its frames wait for (the farther `after` of what
// it reads and what it observes), since those frames are still to be made. Frames only
// observed before a frame are not held: the filter's summaries of them are summaryBytes.
inline FrameWindow HeldAround(const FilterSpec& spec) { return {spec.window.before, DependsOn(spec).after}; }

// The most bytes of raw frames read ahead for summaries made on the workers.
constexpr uint64_t kSummaryLeadBytes = uint64_t{40} << 20;

// The frames read ahead for summaries (SummaryLead), as many as kSummaryLeadBytes holds of
// frames of `frameBytes` (0: unknown, all of them).
inline int SummaryLeadFrames(const FilterSpec& spec, uint64_t frameBytes) {
  const int lead = SummaryLead(spec);
  if (frameBytes == 0) return lead;
  return static_cast<int>(std::min<uint64_t>(static_cast<uint64_t>(lead), kSummaryLeadBytes / frameBytes));
}

// What a filter's declaration asks of an engine over frames of `vi`, `frameBytes` each as the
// host holds them, with `wanted` instances (0: DefaultInstances()).
inline InstanceNeeds NeedsOf(const FilterSpec& spec, const VideoInfo& vi, int wanted, uint64_t frameBytes) {
  InstanceNeeds needs;
  needs.wanted = wanted;
  needs.maxInstances = spec.maxInstances;
  needs.bytesPerInstance = spec.bytesPerInstance ? spec.bytesPerInstance(vi) : 0;
  needs.frameBytes = frameBytes;
  needs.held = HeldAround(spec);
  needs.held.after += SummaryLeadFrames(spec, frameBytes);
  needs.summaryBytes = spec.summaryBytes;
  needs.summaryBytesPerInstance = spec.summarize ? spec.summaryBytesPerInstance : 0;
  needs.width = vi.width;
  needs.height = vi.height;
  return needs;
}

// Fits the instances into the memory the system has and, under an address-space limit, into
// the address space left, which also holds each thread's stack and malloc arena. What is not
// known does not count.
InstancePlan PlanInstances(const InstanceNeeds& needs, const MemoryRoom& room);

}  // namespace zelkor
