// The filter arguments that apply suggested peaks, named as the filter names them: fx, fy,
// dx, dy and sharp for the first peak, fx2 ... for the next, and plane when it is not 0.
// The command prints them as analyze's line and the demo cleans with them as they are.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "analysis/peak_measurement.h"

namespace zelkor {

using SuggestedArgument = std::pair<std::string, std::string>;  // name, value as text

// Up to kPeakCount peaks; positions and widths to 4 decimals, thresholds to 1.
std::vector<SuggestedArgument> SuggestedArguments(const std::vector<SuggestedPeak>& peaks, int plane);

// "name=value" joined by single spaces; empty for no arguments.
std::string JoinArguments(const std::vector<SuggestedArgument>& arguments);

// Fixed decimals without the trailing zeros, and never "-0"; a point whatever the locale.
std::string FixedDecimal(double value, int places);

}  // namespace zelkor
