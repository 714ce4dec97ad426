// The filter's NAME=VALUE arguments, bound once by the frame server's binder against the
// filter's named parameters; every filter instance is made from these values, and the few
// that change how the command runs the filter are read from them.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "filters/spectral/settings.h"
#include "frameserver/signature.h"

namespace zelkor {

class BoundFilterArguments {
 public:
  // Throws ScriptError, with the binder's message, for arguments it refuses.
  BoundFilterArguments(const std::string& functionName, const Signature& signature,
                       const std::vector<NamedText>& arguments);
  BoundFilterArguments(const BoundFilterArguments&) = delete;
  BoundFilterArguments& operator=(const BoundFilterArguments&) = delete;

  // The given arguments, typed, in signature order; strings point into this object.
  const std::vector<NamedValue>& Values() const { return values_; }

  // show=2 averages over all frames in order, so it needs a single instance.
  bool AccumulatesOverFrames() const { return accumulates_; }
  // Whether the filter's FFT planner will measure (measure on, no report, no display).
  // Only then is the wisdom cache used: an estimating planner would otherwise take the
  // measured plans from it, and its output would depend on what the cache holds.
  // SHOW, INFO and MEASURE that the signature lacks or the call omits take the filter's
  // defaults.
  bool PlannerMeasures() const { return plannerMeasures_; }
  // The settings these values give the filter, bound by the filter's parameter names;
  // what the call omits keeps the filter's defaults.
  const FilterSettings& Settings() const { return settings_; }
  // Whether the filter takes peak settings at all (FX), so that Settings() describes it.
  bool HasPeaks() const { return named_.FindNamed("FX") >= 0; }
  // The argument, as the user wrote it, that alone (the others left at their defaults)
  // makes the filter's validation fail with this message for this clip; empty when none
  // does, as when only a combination fails.
  std::optional<NamedText> AloneFailing(const std::string& message, int width, int height,
                                        int pixelType) const;

 private:
  Signature named_;
  ArgumentBinder binder_;  // holds the string values
  std::vector<NamedText> given_;
  std::vector<NamedValue> values_;
  FilterSettings settings_{};
  bool accumulates_ = false;
  bool plannerMeasures_ = true;
};

}  // namespace zelkor
