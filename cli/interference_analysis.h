// The analysis behind `zelkor analyze`, on plain arrays: isolated peaks of an averaged
// power spectrum, the filter settings whose windows hold them, and the per-frame sharpness
// that the filter's own search measures there, from which a threshold is chosen.
#pragma once

#include <vector>

#include "core/peaks.h"
#include "core/settings.h"

namespace zelkor {

// Smaller planes leave no room for a peak, its window and a background around it.
constexpr int kMinAnalyzedPlaneSize = 16;

// A coefficient of the half spectrum, indexed as the transform stores it.
struct SpectrumCell {
  int row;
  int col;
};

struct PeakCandidate {
  SpectrumCell cell;
  double power;       // averaged power at the cell
  double background;  // robust local background: median of a ring around the cell
  // Rings of cells around it that still carry its power well above the background: the
  // leakage of a frequency between two cells, which a window should take in.
  int extent;
};

// Whole cycles per picture of a cell: horizontal, and signed vertical (negative: the other
// diagonal), as a generator of the interference would name it.
int CyclesX(SpectrumCell cell);
int CyclesY(SpectrumCell cell, int ny);

// Where the filter's search reports a peak found in the cell, in percent.
struct PercentPosition {
  float x;
  float y;
};
PercentPosition ReportedPosition(SpectrumCell cell, const PlaneGeometry& g);

// Local maxima of the averaged power (ny rows of nxc values) that stand well above their
// surroundings, away from the low frequencies, strongest (most power above the background)
// first, at least three cells apart, at most maxCount.
std::vector<PeakCandidate> FindPeakCandidates(const double* averagePower, const PlaneGeometry& g,
                                              int maxCount);

// fx, fy at the centre of the cell's percent interval and dx, dy of `radius` cells, each
// rounded to four decimals, so that the values survive being printed with four decimals.
// Throws std::logic_error when the filter's window rule would not contain the cell.
PeakSpec SpecForCell(SpectrumCell cell, int radius, const PlaneGeometry& g);

struct SharpnessRange {
  float median;
  float min;
  float max;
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
// windows of a few sizes and in windows of the same sizes beside it, and then chooses for
// each peak the smallest window that holds it on every frame that shows it.
class PeakMeasurement {
 public:
  PeakMeasurement(const std::vector<PeakCandidate>& candidates, const PlaneGeometry& g);

  // One frame's power spectrum (ny rows of nxc values), as the filter's search sees it.
  void AddFrame(const float* power);
  int Frames() const { return frames_; }

  // Up to kPeakCount peaks in the order of the candidates; a candidate that no window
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
