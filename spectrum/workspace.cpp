/*
 * Owns the arrays and the two FFTW plans for one plane size and carries a plane through them.
 * After Build, a frame goes through LoadSamples, ForwardTransform, a power update,
 * InverseTransform and StoreSamples, all on the same real and complex arrays. The power array
 * lasts from frame to frame and, with its frame count, holds the running average. Build and
 * Release take the planner lock because FFTW's planner is not thread-safe, while executing a plan
 * needs no lock.
 */
#include "spectrum/workspace.h"

#include "spectrum/sample_rows.h"
#include "spectrum/fftw_planner_lock.h"

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <new>

namespace zelkor {

namespace {

// IsWorkspaceFailure recognises a failure by these exact texts, so Build must return them
// unchanged.
constexpr const char* kNoMemory = "Zelkor: not enough memory for the spectrum workspace";
constexpr const char* kNoPlan = "Zelkor: the FFT planner could not plan the transforms of this plane";

}  // namespace

namespace {

// Transparent huge pages for the page-aligned inside of a large array, where the system
// gives them on request: the transforms stride across megabytes, and each 2 MB page is one
// fault and one TLB entry instead of 512. A refusal changes nothing.
void AskForHugePages(void* data, size_t bytes) {
  constexpr uintptr_t kPage = 4096;
  // Rounds the start up and the end down to whole pages: 0x3000 bytes at 0x1010 give 0x2000 to
  // 0x4000. A small array may hold no whole page, hence the test below.
  const uintptr_t begin = (reinterpret_cast<uintptr_t>(data) + kPage - 1) & ~(kPage - 1);
  const uintptr_t end = (reinterpret_cast<uintptr_t>(data) + bytes) & ~(kPage - 1);
#ifdef MADV_HUGEPAGE
  if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#endif
}

}  // namespace

bool IsWorkspaceFailure(const std::string& message) { return message == kNoMemory || message == kNoPlan; }

SpectrumWorkspace::~SpectrumWorkspace() { Release(); }

// Nulls what it frees, so it may run again after a failed Build or before the destructor.
void SpectrumWorkspace::Release() {
  if (forwardPlan_ || inversePlan_) {
    const FftwPlannerLock planner;
    if (forwardPlan_) fftwf_destroy_plan(forwardPlan_);
    if (inversePlan_) fftwf_destroy_plan(inversePlan_);
  }
  if (realBuffer_) fftwf_free(realBuffer_);
  if (spectrum_) fftwf_free(spectrum_);
  delete[] power_;
  forwardPlan_ = inversePlan_ = nullptr;
  realBuffer_ = nullptr;
  spectrum_ = nullptr;
  power_ = nullptr;
}

// Frees the old state first, so a failure leaves an empty workspace. Returns null on success, else
// the message.
const char* SpectrumWorkspace::Build(const PlaneGeometry& geometry, unsigned plannerFlag,
                                     PowerExtent extent) {
  Release();
  nx_ = geometry.nx;
  ny_ = geometry.ny;
  nxc_ = geometry.nxc;
  const size_t samples = static_cast<size_t>(ny_) * static_cast<size_t>(nx_);
  const size_t complexValues = static_cast<size_t>(ny_) * static_cast<size_t>(nxc_);

  realBuffer_ = static_cast<float*>(fftwf_malloc(samples * sizeof(float)));
  spectrum_ = static_cast<fftwf_complex*>(fftwf_malloc(complexValues * sizeof(fftwf_complex)));
  power_ = new (std::nothrow) float[complexValues];
  if (!realBuffer_ || !spectrum_ || !power_) {
    Release();
    return kNoMemory;
  }
  // Asked before planning, because a measuring planner writes to the arrays and would fault them
  // in as small pages.
  AskForHugePages(realBuffer_, samples * sizeof(float));
  AskForHugePages(spectrum_, complexValues * sizeof(fftwf_complex));
  {
    const FftwPlannerLock planner;
    forwardPlan_ = fftwf_plan_dft_r2c_2d(ny_, nx_, realBuffer_, spectrum_, plannerFlag);
    inversePlan_ = fftwf_plan_dft_c2r_2d(ny_, nx_, spectrum_, realBuffer_, plannerFlag);
  }
  if (!forwardPlan_ || !inversePlan_) {
    Release();
    return kNoPlan;
  }
  // The measuring planner scribbles over both arrays, so the average is cleared last.
  averageCount_ = 0;
  // For another extent the cells start out indeterminate, and only those an update has written may
  // be read.
  if (extent == PowerExtent::Whole)
    for (size_t i = 0; i < complexValues; ++i) power_[i] = 0.0f;
  return nullptr;
}

namespace {

// The sample step is a template parameter so each loop has a constant stride and
// vectorises. Only the steps of planar (1) and YUY2 (2 luma, 4 chroma) samples occur.
template <int Step>
void LoadRows(const PlaneView& view, int offset, int count, float* realBuffer, int nx) {
  for (int r = 0; r < view.height; ++r) {
    // Offset 1 with step 4 reads bytes 1, 5, 9 of each row. The cast keeps row times pitch from
    // overflowing int.
    const uint8_t* src = view.base + static_cast<ptrdiff_t>(r) * view.pitch + offset;
    float* dst = realBuffer + static_cast<size_t>(r) * nx;
    for (int j = 0; j < count; ++j) dst[j] = static_cast<float>(src[j * Step]);
  }
}

template <int Step>
void StoreRows(const PlaneView& view, int offset, int count, const float* realBuffer, int nx, double f) {
  for (int r = 0; r < view.height; ++r) {
    uint8_t* dst = view.base + static_cast<ptrdiff_t>(r) * view.pitch + offset;
    const float* src = realBuffer + static_cast<size_t>(r) * nx;
    // Only step 1 may use the block kernel, which writes adjacent bytes; with other steps the
    // bytes between belong to other components and must stay.
    if (Step == 1) {
      StoreSampleRow(dst, src, count, f);
    } else {
      for (int j = 0; j < count; ++j) dst[j * Step] = TruncateToSample(f * static_cast<double>(src[j]));
    }
  }
}

}  // namespace

void SpectrumWorkspace::LoadSamples(const PlaneView& view, int offset, int step, int count) {
  switch (step) {
    case 1:
      return LoadRows<1>(view, offset, count, realBuffer_, nx_);
    case 2:
      return LoadRows<2>(view, offset, count, realBuffer_, nx_);
    default:
      return LoadRows<4>(view, offset, count, realBuffer_, nx_);
  }
}

void SpectrumWorkspace::ForwardTransform() { fftwf_execute_dft_r2c(forwardPlan_, realBuffer_, spectrum_); }

namespace {

// `c` holds real and imaginary parts in turn. Powers 3, 6, 9 average to 3, then 0.5 * 6 + 0.5 * 3
// = 4.5, then 9 / 3 + 4.5 * 2 / 3 = 6.
void AveragePower(const float* c, float* power, size_t n, double w, double keep) {
  for (size_t i = 0; i < n; ++i) {
    const double re = c[2 * i];
    const double im = c[2 * i + 1];
    power[i] = static_cast<float>(w * (re * re + im * im) + keep * static_cast<double>(power[i]));
  }
}

// The same as AveragePower with w = 1 and keep = 0: the old values are finite and not
// negative, so 0 * old adds +0 and leaves every sum as it is.
void CurrentPower(const float* c, float* power, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    const double re = c[2 * i];
    const double im = c[2 * i + 1];
    power[i] = static_cast<float>(re * re + im * im);
  }
}

}  // namespace

void SpectrumWorkspace::UpdateAverage(ShowMode show) {
  if (show == ShowMode::AveragedSpectrum)
    ++averageCount_;
  else
    averageCount_ = 1;
  const float w = static_cast<float>(1.0 / averageCount_);
  const size_t n = static_cast<size_t>(ny_) * static_cast<size_t>(nxc_);
  const float* c = reinterpret_cast<const float*>(spectrum_);
  // True only for a count of 1, where the old power must drop out.
  if (w == 1.0f)
    CurrentPower(c, power_, n);
  else
    AveragePower(c, power_, n, w, 1.0 - static_cast<double>(w));
}

// Refreshes only the cells inside the windows; a cell in two windows just gets the same value
// twice.
void SpectrumWorkspace::UpdateWindowPower(const SpectrumGeometry& g, const SearchWindow* windows, int count) {
  averageCount_ = 1;
  const float* c = reinterpret_cast<const float*>(spectrum_);
  for (int i = 0; i < count; ++i) {
    const SearchWindow& w = windows[i];
    // An empty window would give a width of 0 or, below that, a negative one that becomes huge as
    // size_t.
    if (w.colHi < w.colLo) continue;
    const size_t columns = static_cast<size_t>(w.colHi - w.colLo + 1);
    g.ForEachWindowRow(w, [&](int row) {
      // Row 2, column 5 with 361 columns is cell 727, whose real part is float 1454.
      const size_t start =
          static_cast<size_t>(row) * static_cast<size_t>(nxc_) + static_cast<size_t>(w.colLo);
      CurrentPower(c + 2 * start, power_ + start, columns);
    });
  }
}

// FFTW's multi-dimensional complex-to-real transform overwrites its input, so the power must be
// taken from the spectrum before this call.
void SpectrumWorkspace::InverseTransform() { fftwf_execute(inversePlan_); }

void SpectrumWorkspace::StoreSamples(const PlaneView& view, int offset, int step, int count) {
  // FFTW does not normalise: forward and inverse together scale by nx * ny, 345600 for 720 x 480.
  // The factor is rounded to float before it is widened, which the stored bytes can depend on.
  const double f = static_cast<float>(1.0 / static_cast<double>(nx_ * ny_));
  switch (step) {
    case 1:
      return StoreRows<1>(view, offset, count, realBuffer_, nx_, f);
    case 2:
      return StoreRows<2>(view, offset, count, realBuffer_, nx_, f);
    default:
      return StoreRows<4>(view, offset, count, realBuffer_, nx_, f);
  }
}

}  // namespace zelkor
