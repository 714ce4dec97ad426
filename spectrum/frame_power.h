// One plane's power spectrum exactly as the filter's search sees it (the power of this
// frame alone), from samples anywhere in a frame's rows.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/plane_view.h"
#include "spectrum/spectrum_terms.h"
#include "spectrum/workspace.h"

namespace zelkor {

// Where a plane's samples lie: the view's rows, from byte `offset`, every `step` bytes
// (1 planar, 2 YUY2 luma, 4 YUY2 chroma).
struct PlaneSamples {
  PlaneView view;
  int offset;
  int step;
};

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
