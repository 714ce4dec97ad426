// How much memory the system can give a run's filter instances.
#pragma once

#include <cstdint>
#include <optional>

namespace zelkor {

struct MemoryRoom {
  // MemAvailable of /proc/meminfo.
  std::optional<uint64_t> physical;
  // What the address-space limit of the process (ulimit -v) leaves beside what it has mapped
  // already; empty without a limit.
  std::optional<uint64_t> addressSpace;
};

MemoryRoom AvailableMemory();

// The most instances of `perInstance` bytes each (besides `shared` bytes for all) that fit
// into `available`; at least 1, at most `wanted`.
int InstancesThatFit(int wanted, uint64_t perInstance, uint64_t shared, uint64_t available);

}  // namespace zelkor
