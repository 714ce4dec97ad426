// The few filter arguments that change how the command runs the filter, read from the
// NAME=VALUE texts before the frame server binds them (which also checks them).
#pragma once

#include <vector>

#include "frameserver/signature.h"

namespace zelkor {

// show=2 averages over all frames in order, so it needs a single instance.
bool AccumulatesOverFrames(const std::vector<NamedText>& arguments);

// Whether the filter's FFT planner will measure (measure on, no report, no display).
// Only then is the wisdom cache used: an estimating planner would otherwise take the
// measured plans from it, and its output would depend on what the cache holds.
bool PlannerMeasures(const std::vector<NamedText>& arguments);

}  // namespace zelkor
