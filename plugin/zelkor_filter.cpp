/*
 * Validates the settings and plans the transforms once, in the constructor, then serves each frame
 * by changing the source's frame in place. The pixel format decides whether the chosen plane is
 * reached through its own pointer or inside interleaved rows. Frames of one instance share its
 * workspace and text buffer, so two GetFrame calls on it must not overlap.
 */
#include "plugin/zelkor_filter.h"

#include <cstring>

#include "filters/spectral/plane_passes.h"
#include "core/plane_view.h"
#include "filters/spectral/report.h"

namespace zelkor {

ZelkorFilter::ZelkorFilter(PClip child, const FilterSettings& settings, IScriptEnvironment* env)
    : GenericVideoFilter(std::move(child)), settings(settings) {
  const ValidationResult v = ValidateSettings(this->settings, vi.width, vi.height, vi.pixel_type);
  // The messages are plain text, not formats.
  if (!v.ok) env->ThrowError("%s", v.message);
  // A display shows the whole spectrum and so asks for the power of every cell; cleaning asks for
  // the windows alone.
  const PowerExtent power =
      this->settings.show == ShowMode::Cleaned ? PowerExtent::Windows : PowerExtent::Whole;
  if (const char* failure = workspace.Build(v.geometry, PlannerFlag(this->settings), power))
    env->ThrowError("%s", failure);
  this->child->SetCacheHints(CACHE_RANGE, 0);
}

// The workspace goes first (plans, then arrays), then the base releases the child.
ZelkorFilter::~ZelkorFilter() = default;

namespace {

constexpr int kPlaneCodes[3] = {PLANAR_Y, PLANAR_U, PLANAR_V};

// Goes row by row because the pitch may exceed the width; bytes past the width stay untouched.
void FillPlane(const PlaneView& plane, uint8_t value) {
  if (plane.height <= 0 || plane.width <= 0) return;
  uint8_t* row = plane.base;
  for (int r = 0; r < plane.height; ++r, row += plane.pitch)
    std::memset(row, value, static_cast<size_t>(plane.width));
}

// 128 is neutral for chroma and mid grey for luma, so with plane 1 shown, planes 0 and 2 add no
// picture or tint.
void FillOtherPlanesGrey(const PVideoFrame& frame, int plane) {
  for (int p = 0; p < 3; ++p) {
    if (p == plane) continue;
    const int code = kPlaneCodes[p];
    FillPlane(PlaneView{frame->GetWritePtr(code), frame->GetHeight(code), frame->GetRowSize(code),
                        frame->GetPitch(code)},
              128);
  }
}

}  // namespace

// MakeWritable may swap the frame for a copy, so write pointers are taken only after it. The
// report comes last: it needs the filled results, and its text must not be filtered.
PVideoFrame ZelkorFilter::GetFrame(int n, IScriptEnvironment* env) {
  PeakResult results[kPeakCount] = {};
  const bool yuy2 = IsYUY2Format(vi.pixel_type);
  PVideoFrame frame = child->GetFrame(n, env);
  env->MakeWritable(&frame);

  if (IsPlanar420Format(vi.pixel_type)) {
    if (settings.show != ShowMode::Cleaned) FillOtherPlanesGrey(frame, settings.plane);
    const int code = kPlaneCodes[settings.plane];
    const PlaneView view{frame->GetWritePtr(code), frame->GetHeight(code), frame->GetRowSize(code),
                         frame->GetPitch(code)};
    ProcessPlanarPlane(settings, workspace, view, results);
  } else if (yuy2) {
    const PlaneView view{frame->GetWritePtr(), frame->GetHeight(), frame->GetRowSize(), frame->GetPitch()};
    ProcessInterleavedPlane(settings, workspace, settings.plane, view, results);
  }

  if (settings.info) DrawPeakReport(frame, vi.width, settings, textBuffer, results, yuy2);
  return frame;
}

}  // namespace zelkor
