// One call of the spectral filter as a host sees it before and beside its instances: the
// typed named arguments read by the filter's own binding, and what follows from them for
// the host (a single instance, the planner, which argument the filter refuses, warnings).
// Only host types cross this header, so a host reads the filter's rules without its
// numerics.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/filter_spec.h"
#include "interface/plugin_interface.h"

namespace zelkor {

struct FilterSettings;

// The script function the plug-in registers.
constexpr const char* kSpectralFunction = "Zelkor";

class SpectralCall {
 public:
  // NAME and value pairs, the clip excluded; names the filter does not know, and values of
  // another kind, leave the defaults, as the filter's binding does.
  explicit SpectralCall(const std::vector<std::pair<std::string, AVSValue>>& named);
  ~SpectralCall();
  SpectralCall(const SpectralCall&) = delete;
  SpectralCall& operator=(const SpectralCall&) = delete;

  // show=2 averages over all frames in order, so it needs a single instance.
  bool AccumulatesOverFrames() const;
  // Whether the filter's FFT planner measures (measure on, no report, no display).
  bool PlannerMeasures() const;
  // The filter's refusal of these settings for this clip; empty when it takes them.
  std::optional<std::string> Refusal(const VideoInfo& vi) const;
  // The rows and columns of the real transforms each instance plans for this clip (a
  // forward and an inverse of that size); empty when the filter refuses the clip.
  std::optional<std::pair<int, int>> TransformSize(const VideoInfo& vi) const;
  // One sentence per active peak whose search window takes in zero frequency, which makes
  // the filter remove the picture's mean brightness whenever it is the sharpest there.
  std::vector<std::string> ZeroFrequencyWarnings(const VideoInfo& vi) const;

 private:
  std::unique_ptr<FilterSettings> settings_;
};

// Whether a function whose named parameters are these takes the spectral filter's peak
// settings, so that the warnings above speak of it.
bool TakesSpectralPeaks(const std::vector<std::string>& namedParameters);

// Whether the filter's message says that its workspace could not be had (memory, plans),
// a run-time failure rather than a refusal of the arguments.
bool IsSpectralWorkspaceFailure(const char* message);

// What every host declares of the spectral filter for one call: its name, a single
// instance when it averages over frames, and the bytes of an instance's workspaces.
void DeclareSpectralFilter(const SpectralCall& call, FilterSpec& spec);

// The FFTW wisdom cache the instances of this call plan with: the user's cache when it is
// wanted and the planner measures, else none; it is taken as holding the plans when it has
// the transforms of this clip, so that no lock is waited for.
class WisdomCache;
std::unique_ptr<WisdomCache> OpenSpectralWisdom(bool wanted, const SpectralCall& call, const VideoInfo& vi);

}  // namespace zelkor
