// How much memory the system can give the command's filter instances.
#pragma once

#include <cstdint>
#include <optional>

namespace zelkor {

// MemAvailable of /proc/meminfo, held to the address-space limit of the process when one
// is set; empty when neither is known.
std::optional<uint64_t> AvailableMemoryBytes();

// The most instances of `perInstance` bytes each (besides `shared` bytes for all) that fit
// into `available`; at least 1, at most `wanted`.
int InstancesThatFit(int wanted, uint64_t perInstance, uint64_t shared, uint64_t available);

}  // namespace zelkor
