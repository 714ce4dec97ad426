// FFTW's planner keeps process-wide state (its wisdom, its tables of plans and twiddles) and
// is not thread safe: planning, destroying a plan, and importing, exporting or forgetting
// wisdom must never run on two threads at once. Every such call in the project holds this
// one lock; executing a plan does not need it.
//
// The lock is a static library's, so each binary that links it has its own copy: the
// command, each test program, libgstzelkor.so, and the plug-in libzelkor.so that a host
// loads with dlopen (everything in it hidden). Two copies would not exclude each other, but
// they never need to: each binary makes all of its FFTW planner calls through the copy it
// was linked with, and the calls of a host and of the plug-in it loads do not overlap,
// because a frame server makes and destroys the plug-in's instances (where the plug-in
// plans) on one thread at a time, and the command plans nothing of its own meanwhile.
#pragma once

#include <mutex>

namespace zelkor {

// The one mutex around FFTW's planner in this binary.
std::mutex& FftwPlannerMutex();

// Holds the planner while it lives.
class FftwPlannerLock {
 public:
  FftwPlannerLock() : lock_(FftwPlannerMutex()) {}
  FftwPlannerLock(const FftwPlannerLock&) = delete;
  FftwPlannerLock& operator=(const FftwPlannerLock&) = delete;

 private:
  std::lock_guard<std::mutex> lock_;
};

}  // namespace zelkor
