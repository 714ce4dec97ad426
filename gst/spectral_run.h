// The spectral filter's declaration inside the element: the plug-in's own `Zelkor`,
// registered from its static core into an environment of the run's own, its instances
// made with the element's settings bound against the plug-in's signature.
#pragma once

#include <vector>

#include "frameserver/environment.h"
#include "frameserver/signature.h"
#include "gst/held_stream.h"

namespace zelkor {

class SpectralRun : public FilterRun {
 public:
  // The settings by their signature names, in signature order. With `wisdom` a measuring
  // planner imports and saves the command's wisdom cache.
  SpectralRun(std::vector<NamedValue> settings, bool wisdom);
  const FilterSpec& Spec() const override { return spec_; }

 private:
  std::vector<PClip> Create(const std::vector<PClip>& sources, const VideoInfo& vi);

  ScriptEnvironment env_;
  std::vector<NamedValue> settings_;
  bool wisdom_;
  FilterSpec spec_;
};

}  // namespace zelkor
