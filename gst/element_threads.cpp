/*
 * Turns a thread setting into an instance count.
 */
#include "gst/element_threads.h"

#include <thread>

namespace zelkor {

int InstancesFor(int threads) {
  if (threads > 0) return threads;
  const int cores = static_cast<int>(std::thread::hardware_concurrency());
  // An unknown core count (0) gives 1; 4 and 5 cores both give 4.
  return cores <= 0 ? 1 : cores > 4 ? cores - 1 : cores;
}

}  // namespace zelkor
