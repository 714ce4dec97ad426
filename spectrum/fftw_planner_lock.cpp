/*
 * Builds the planner mutex on first use; concurrent first calls wait.
 */
#include "spectrum/fftw_planner_lock.h"

namespace zelkor {

std::mutex& FftwPlannerMutex() {
  static std::mutex mutex;
  return mutex;
}

}  // namespace zelkor
