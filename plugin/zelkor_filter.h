// The filter clip: serves the source's frames with one plane cleaned, or replaced by the
// spectrum display, and the peak report drawn on top when asked.
#pragma once

#include "filters/spectral/settings.h"
#include "spectrum/workspace.h"
#include "interface/plugin_interface.h"

namespace zelkor {

class ZelkorFilter : public GenericVideoFilter {
 public:
  // Validates the settings against the clip and builds the workspace; a failure leaves
  // through env->ThrowError and no filter exists.
  ZelkorFilter(PClip child, const FilterSettings& settings, IScriptEnvironment* env);
  ~ZelkorFilter() override;

  PVideoFrame GetFrame(int n, IScriptEnvironment* env) override;

 private:
  FilterSettings settings;
  SpectrumWorkspace workspace;
  char textBuffer[32] = {};
};

}  // namespace zelkor
