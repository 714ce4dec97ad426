#include "engine/memory_budget.h"

#include <sys/resource.h>

#include <cstdio>
#include <cstring>

namespace zelkor {

std::optional<uint64_t> AvailableMemoryBytes() {
  std::optional<uint64_t> available;
  if (std::FILE* f = std::fopen("/proc/meminfo", "r")) {
    char line[256];
    unsigned long long kib = 0;
    while (std::fgets(line, sizeof line, f))
      if (std::sscanf(line, "MemAvailable: %llu kB", &kib) == 1)
        available = static_cast<uint64_t>(kib) * 1024;
    std::fclose(f);
  }
  struct rlimit limit {};
  if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
    const auto cap = static_cast<uint64_t>(limit.rlim_cur);
    if (!available || cap < *available) available = cap;
  }
  return available;
}

int InstancesThatFit(int wanted, uint64_t perInstance, uint64_t shared, uint64_t available) {
  if (wanted <= 1 || perInstance == 0) return wanted < 1 ? 1 : wanted;
  const uint64_t room = available > shared ? available - shared : 0;
  const uint64_t fit = room / perInstance;
  if (fit < 1) return 1;
  return fit < static_cast<uint64_t>(wanted) ? static_cast<int>(fit) : wanted;
}

}  // namespace zelkor
