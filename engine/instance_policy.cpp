#include "engine/instance_policy.h"

#include <pthread.h>

#include <algorithm>
#include <cstdio>
#include <thread>

#include "engine/memory_budget.h"

namespace zelkor {

namespace {

std::string Gib(uint64_t bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f GiB", static_cast<double>(bytes) / (1024.0 * 1024.0 * 1024.0));
  return text;
}

// Beyond one frame per instance: enough to keep every worker busy while the writer and the
// reader wait (N + 4 in all ran as fast as 2 N + 2), fewer when frames are huge.
int ExtraFramesInFlight(uint64_t frameBytes) {
  if (frameBytes == 0) return 4;
  return static_cast<int>(std::clamp<uint64_t>(kFramesInFlightBytes / frameBytes, 1, 4));
}

}  // namespace

int DefaultInstances() {
  // With a worker on every core the writer waits behind them: 14 instances on 15 cores ran
  // 4 to 9 % faster than 15 (720x576 and 1080p, best of 6).
  const int cores = static_cast<int>(std::thread::hardware_concurrency());
  return cores > 4 ? cores - 1 : std::max(cores, 1);
}

uint64_t ThreadStackBytes() {
  pthread_attr_t attr;
  size_t size = 0;
  if (pthread_getattr_default_np(&attr) == 0) {
    pthread_attr_getstacksize(&attr, &size);
    pthread_attr_destroy(&attr);
  }
  return size > 0 ? size : uint64_t{8} << 20;
}

InstancePlan PlanInstances(const InstanceNeeds& needs, const MemoryRoom& room) {
  int wanted = needs.wanted > 0 ? needs.wanted : DefaultInstances();
  if (needs.maxInstances > 0) wanted = std::min(wanted, needs.maxInstances);
  InstancePlan plan;
  plan.instances = wanted;
  const int extra = ExtraFramesInFlight(needs.frameBytes);
  if (needs.bytesPerInstance > 0) {
    // Each instance: its workspaces (and a summary's), the frame it makes and the one it
    // gives back, its thread's stack. For all: the frames queued beyond those, the raw frames held around
    // them and the filter's summaries.
    const uint64_t each =
        needs.bytesPerInstance + needs.summaryBytesPerInstance + 2 * needs.frameBytes + ThreadStackBytes();
    const uint64_t windowFrames = static_cast<uint64_t>(needs.held.before) + needs.held.after;
    const uint64_t shared = (extra + windowFrames) * needs.frameBytes + needs.summaryBytes;
    struct Bound {
      std::optional<uint64_t> available;
      uint64_t each;
    };
    for (const Bound& bound :
         {Bound{room.physical, each}, Bound{room.addressSpace, each + kThreadArenaBytes}}) {
      if (!bound.available) continue;
      const int fit = InstancesThatFit(wanted, bound.each, shared, *bound.available);
      if (fit >= plan.instances) continue;
      plan.instances = fit;
      plan.note = "running " + std::to_string(fit) + " filter instances, not " + std::to_string(wanted) +
                  ": each needs about " + Gib(bound.each) + " for " + std::to_string(needs.width) + "x" +
                  std::to_string(needs.height) + " frames, and " + Gib(*bound.available) + " are available";
    }
  }
  plan.capacity = plan.instances + extra;
  return plan;
}

}  // namespace zelkor
