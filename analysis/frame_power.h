// One plane's power spectrum exactly as the filter's search sees it (the power of this
// frame alone), from samples anywhere in a frame's rows.
#pragma once

#include <cstddef>
#include <cstdint>

#include "filters/spectral/plane_view.h"
#include "filters/spectral/settings.h"
#include "filters/spectral/workspace.h"

namespace zelkor {

// Where a plane's samples lie: the view's rows, from byte `offset`, every `step` bytes
// (1 planar, 2 YUY2 luma, 4 YUY2 chroma).
struct PlaneSamples {
  PlaneView view;
  int offset;
  int step;
};

// The geometry of plane `plane` (0 Y, 1 U, 2 V) as the filter transforms it for a clip of
// this size and pixel type, or the filter's message for it.
ValidationResult AnalyzedPlaneGeometry(int plane, int width, int height, int pixelType);

class FramePower {
 public:
  // Throws std::runtime_error with the workspace's message when it cannot be built.
  explicit FramePower(const PlaneGeometry& geometry);

  // Transforms the plane; the result holds ny rows of nxc values until the next call.
  const float* Of(const PlaneSamples& samples);
  // The same for a plane of 16-bit words holding `bits`-bit samples (rows `pitch` words
  // apart), scaled to the 8-bit range so that its powers read like those of bytes.
  const float* OfWords(const uint16_t* words, ptrdiff_t pitch, int bits);

  // The workspace, for drawing with the filter's display.
  SpectrumWorkspace& Workspace() { return workspace_; }

 private:
  PlaneGeometry geometry_;
  SpectrumWorkspace workspace_;
};

}  // namespace zelkor
