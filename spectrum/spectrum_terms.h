// The terms the spectrum's users share: a plane's transform geometry, a peak and its search
// window in percent of Nyquist, and what a frame's spectrum is read for.
#pragma once

namespace zelkor {

// The geometry of a plane's transform.
struct PlaneGeometry {
  int nx;   // samples per row
  int ny;   // rows
  int nxc;  // complex columns of the half spectrum, nx / 2 + 1
};

// One interference frequency and its search window, in percent of the Nyquist frequency.
struct PeakSpec {
  float fx;
  float fy;
  float dx;
  float dy;
  float sharp;
};

// What a frame becomes: the cleaned plane, or the display of its spectrum, of this frame
// alone or averaged over the frames so far (in order).
enum class ShowMode { Cleaned, FrameSpectrum, AveragedSpectrum };

}  // namespace zelkor
