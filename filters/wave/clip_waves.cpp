#include "filters/wave/clip_waves.h"

#include <algorithm>
#include <cmath>

#include "analysis/peak_candidates.h"
#include "filters/spectral/frequency_cells.h"
#include "filters/wave/wave_estimate.h"
#include "filters/wave/wave_list.h"

namespace zelkor {

namespace {

// Two refined candidates this close are one wave whose leakage showed as two peaks.
constexpr double kSameWaveCycles = 0.75;

WavePlane ViewOf(std::vector<uint16_t>& words, int width, int height, int bits) {
  return WavePlane{words.data(), width, height, width, bits};
}

// Whether the remover can fit the wave on this plane at all (as a frame or as fields).
bool Fittable(WaveFrequency f, int width, int height, bool fields) {
  const double rows = fields ? height / 4.0 : height / 2.0;
  return std::hypot(f.cyclesX, f.cyclesY) >= kMinFittedCycles && std::fabs(f.cyclesX) < width / 2.0 - 1.0 &&
         std::fabs(f.cyclesY) < rows - 1.0;
}

}  // namespace

int FramesToAccept(int keptFrames) { return std::min(1, keptFrames); }

ClipWaveFinder::ClipWaveFinder(int width, int height, int bits, bool fields)
    : width_(width), height_(height), bits_(bits), fields_(fields) {
  if (width < kMinAnalyzedPlaneSize || height < kMinAnalyzedPlaneSize) return;
  const PlaneGeometry g = SpectrumGeometry::PlaneOf(width, height);
  power_ = std::make_unique<FramePower>(g);
  accumulator_ = std::make_unique<SpectrumAccumulator>(g);
  if (!remover_.Build(width, height, kMaxWaves)) throw std::runtime_error("no workspace for the wave search");
}

void ClipWaveFinder::Add(const WavePlane& plane, bool keep) {
  if (!accumulator_) return;
  accumulator_->Add(power_->OfWords(plane.base, plane.pitch, plane.bits));
  if (!keep) return;
  std::vector<uint16_t> copy(static_cast<size_t>(width_) * height_);
  for (int r = 0; r < height_; ++r)
    std::copy(plane.base + r * plane.pitch, plane.base + r * plane.pitch + width_,
              copy.begin() + static_cast<ptrdiff_t>(r) * width_);
  kept_.push_back(std::move(copy));
}

std::vector<ClipWave> ClipWaveFinder::Find() {
  std::vector<ClipWave> found;
  if (!accumulator_ || accumulator_->Frames() == 0 || kept_.empty()) return found;
  const PlaneGeometry g = SpectrumGeometry::PlaneOf(width_, height_);
  const std::vector<double> average = accumulator_->Average();
  std::vector<WaveFrequency> starts;
  for (const PeakCandidate& c : FindPeakCandidates(average.data(), g, kMaxWaves)) {
    const WaveFrequency f = CyclesOfCell(c.cell.row, c.cell.col, height_);
    if (Fittable(f, width_, height_, fields_)) starts.push_back(f);
  }
  if (starts.empty()) return found;
  const int count = static_cast<int>(starts.size());
  const int kept = static_cast<int>(kept_.size());

  // Each candidate to a fraction of a cycle: refined from its cell on every kept frame,
  // then the median, which a frame without the wave does not move far.
  std::vector<std::vector<WaveFrequency>> estimates(count, std::vector<WaveFrequency>(kept));
  WaveFrequency refined[kMaxWaves];
  for (int f = 0; f < kept; ++f) {
    RefinePlaneWaves(remover_.Workspace(), ViewOf(kept_[f], width_, height_, bits_), starts.data(), count,
                     true, refined);
    for (int k = 0; k < count; ++k) estimates[k][f] = refined[k];
  }
  std::vector<WaveFrequency> clip;
  for (int k = 0; k < count; ++k) {
    const WaveFrequency m = MedianFrequency(estimates[k].data(), kept);
    const bool duplicate = std::any_of(clip.begin(), clip.end(), [&](const WaveFrequency& o) {
      return std::fabs(o.cyclesX - m.cyclesX) < kSameWaveCycles &&
             std::fabs(o.cyclesY - m.cyclesY) < kSameWaveCycles;
    });
    if (!duplicate && Fittable(m, width_, height_, fields_)) clip.push_back(m);
  }
  if (clip.empty()) return found;

  // The trial: the remover on copies of the kept frames, as it will run on every frame.
  const int waves = static_cast<int>(clip.size());
  std::vector<int> removed(waves, 0);
  std::vector<std::vector<double>> amplitudes(waves);
  std::vector<uint16_t> trial(static_cast<size_t>(width_) * height_);
  std::vector<WaveReport> reports(2 * static_cast<size_t>(waves));
  for (int f = 0; f < kept; ++f) {
    trial = kept_[f];
    const bool written =
        remover_.Process(ViewOf(trial, width_, height_, bits_), clip.data(), waves, fields_, reports.data());
    for (int k = 0; k < waves; ++k) {
      bool any = false;
      double amplitude = 0.0;
      for (int field = 0; field < (fields_ ? 2 : 1); ++field) {
        const WaveReport& r = reports[field * waves + k];
        // A wave that holds in part of the picture counts too: the kept frames have no
        // neighbours here, and each frame decides with its own whether the wave moves with
        // the picture.
        if ((written && r.verdict == WaveVerdict::Removed) || r.region.holds) {
          any = true;
          amplitude = std::max(amplitude, r.amplitude);
        }
      }
      if (any) {
        ++removed[k];
        amplitudes[k].push_back(amplitude);
      }
    }
  }
  for (int k = 0; k < waves; ++k) {
    if (removed[k] < FramesToAccept(kept)) continue;
    std::vector<double>& a = amplitudes[k];
    std::nth_element(a.begin(), a.begin() + a.size() / 2, a.end());
    found.push_back(ClipWave{clip[k], a[a.size() / 2], removed[k], kept});
  }
  return found;
}

}  // namespace zelkor
