// The per-frame sharpness that the filter's own search measures around each peak
// candidate, and from it the two findings: which frames show a peak, and which window and
// threshold would remove it there.
#pragma once

#include <optional>
#include <vector>

#include "spectrum/peak_candidates.h"
#include "filters/spectral/peaks.h"
#include "filters/spectral/settings.h"

namespace zelkor {

struct SharpnessRange {
  float median;
  float min;
  float max;
};

// The frames on which a candidate's peak stands out, told apart by its widest window.
struct PeakSighting {
  std::vector<int> frames;  // in the order they were added
  int spread = 0;           // how far (cells or row offsets) the found position wanders
  float background = 0.0f;  // the widest window's background sharpness
};

struct SuggestedPeak {
  PeakCandidate candidate;
  PeakSpec spec;     // fx, fy, dx, dy and the suggested sharp threshold
  int windowRadius;  // cells on each side of the peak
  int framesWithPeak;
  int frames;
  SharpnessRange withPeak;  // the filter's sharpness on the frames that show the peak
  // What windows of the same size beside the peak reach without it: the median, over
  // those windows, of the highest sharpness each had on any frame.
  float background;
};

// Collects, frame by frame, what the filter's search finds around each candidate, in
// windows of a few sizes and in windows of the same sizes beside it.
class PeakMeasurement {
 public:
  PeakMeasurement(const std::vector<PeakCandidate>& candidates, const PlaneGeometry& g);

  // One frame's power spectrum (ny rows of nxc values), as the filter's search sees it.
  void AddFrame(const float* power);

  int Candidates() const { return static_cast<int>(tracks_.size()); }
  // The frames that show candidate i; none when it has no usable window or no frame was
  // added.
  PeakSighting Sighting(int candidate) const;
  // The smallest window that holds candidate i on every frame of the sighting and still
  // separates it from its background, with a threshold between the two; nothing when no
  // window does.
  std::optional<SuggestedPeak> SuggestWindow(int candidate, const PeakSighting& sighting) const;

  // Both for every candidate in order: up to kPeakCount peaks; a candidate that no window
  // separates from its background on the frames is left out.
  std::vector<SuggestedPeak> Suggest() const;

 private:
  struct Trial {
    int radius;
    PeakSpec spec;
    std::vector<PeakSpec> beside;     // same size, nearby, free of peaks
    std::vector<PeakResult> results;  // one per frame
    std::vector<float> besideMax;     // per window beside: the highest sharpness of any frame
  };
  struct Track {
    PeakCandidate candidate;
    int offset;                 // the filter's row offset of the cell
    std::vector<Trial> trials;  // increasing radius; the last one is the widest usable
  };

  PlaneGeometry geometry_;
  std::vector<Track> tracks_;
  int frames_ = 0;
};

}  // namespace zelkor
