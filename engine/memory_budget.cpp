/*
 * Reads free physical memory and the room left under the address-space limit, then turns such a
 * byte budget into an instance count; a limit that is unknown stays empty, which PlanInstances
 * skips.
 */
#include "engine/memory_budget.h"

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace zelkor {

namespace {

std::optional<uint64_t> MappedBytes() {
  std::FILE* f = std::fopen("/proc/self/statm", "r");
  // The first field of statm is the total mapped size in pages, hence the scaling by page size.
  if (!f) return std::nullopt;
  unsigned long long pages = 0;
  const bool read = std::fscanf(f, "%llu", &pages) == 1;
  std::fclose(f);
  if (!read) return std::nullopt;
  return static_cast<uint64_t>(pages) * static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
}

}  // namespace

MemoryRoom AvailableMemory() {
  MemoryRoom room;
  if (std::FILE* f = std::fopen("/proc/meminfo", "r")) {
    char line[256];
    unsigned long long kib = 0;
    while (std::fgets(line, sizeof line, f))
      if (std::sscanf(line, "MemAvailable: %llu kB", &kib) == 1)
        room.physical = static_cast<uint64_t>(kib) * 1024;
    std::fclose(f);
  }
  struct rlimit limit {};
  if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
    const auto cap = static_cast<uint64_t>(limit.rlim_cur);
    // An unreadable size counts as nothing mapped, so the whole cap is reported.
    const uint64_t mapped = MappedBytes().value_or(0);
    room.addressSpace = cap > mapped ? cap - mapped : 0;
  }
  return room;
}

int InstancesThatFit(int wanted, uint64_t perInstance, uint64_t shared, uint64_t available) {
  if (wanted <= 1 || perInstance == 0) return wanted < 1 ? 1 : wanted;
  // With 12 GiB available, 2 shared and 3 each, 10 remain and 3 fit; shared above available leaves
  // 0, which still yields 1.
  const uint64_t room = available > shared ? available - shared : 0;
  const uint64_t fit = room / perInstance;
  if (fit < 1) return 1;
  return fit < static_cast<uint64_t>(wanted) ? static_cast<int>(fit) : wanted;
}

}  // namespace zelkor
