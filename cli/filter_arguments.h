// The filter's NAME=VALUE arguments, bound once by the frame server's binder against the
// filter's named parameters; every filter instance is made from these values, and the few
// that change how the command runs the filter are read from them.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "frameserver/signature.h"
#include "plugin/spectral_call.h"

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
  // The values as the filter reads them.
  const SpectralCall& Call() const { return call_; }
  bool AccumulatesOverFrames() const { return call_.AccumulatesOverFrames(); }
  // Whether the filter's FFT planner will measure (measure on, no report, no display).
  // Only then is the wisdom cache used: an estimating planner would otherwise take the
  // measured plans from it, and its output would depend on what the cache holds.
  // SHOW, INFO and MEASURE that the signature lacks or the call omits take the filter's
  // defaults.
  bool PlannerMeasures() const { return call_.PlannerMeasures(); }
  // The rows and columns of the transforms the instances plan for this clip.
  std::optional<std::pair<int, int>> TransformSize(const VideoInfo& vi) const {
    return call_.TransformSize(vi);
  }
  // The filter's warnings for these values on this clip, one sentence each; none when the
  // plug-in takes no peak settings (FX) at all.
  std::vector<std::string> Warnings(const VideoInfo& vi) const;
  // The argument, as the user wrote it, that alone (the others left at their defaults)
  // makes the filter's validation fail with this message for this clip; empty when none
  // does, as when only a combination fails.
  std::optional<NamedText> AloneFailing(const std::string& message, const VideoInfo& vi) const;

 private:
  Signature named_;
  ArgumentBinder binder_;  // holds the string values
  std::vector<NamedText> given_;
  std::vector<NamedValue> values_;
  SpectralCall call_;  // the values as the filter reads them
};

}  // namespace zelkor
