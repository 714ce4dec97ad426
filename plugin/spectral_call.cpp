/*
 * Binds one call's named arguments to a settings object in the constructor, then answers a host's
 * questions from it without building a filter. Answers that depend on the clip run
 * ValidateSettings afresh each time, with the same inputs as the filter's own constructor, so both
 * reach the same verdict and message. The free functions at the end turn these answers into the
 * host's declaration and its wisdom cache.
 */
#include "plugin/spectral_call.h"

#include "spectrum/wisdom.h"

#include <charconv>

#include "filters/spectral/argument_table.h"
#include "spectrum/frequency_cells.h"
#include "filters/spectral/settings.h"
#include "spectrum/workspace.h"
#include "plugin/create_zelkor.h"

namespace zelkor {

namespace {

// As printf's %g in the "C" locale, whatever locale the host has set.
std::string Number(float value) {
  // Six significant digits stay short (-1.23457e-05 takes 12 characters), so 32 hold any float and
  // the error code needs no test.
  char text[32];
  const std::to_chars_result end =
      std::to_chars(text, text + sizeof text, static_cast<double>(value), std::chars_format::general, 6);
  // to_chars writes no terminating zero, so the end pointer bounds the string.
  return std::string(text, end.ptr);
}

}  // namespace

SpectralCall::SpectralCall(const std::vector<std::pair<std::string, AVSValue>>& named)
    : settings_(std::make_unique<FilterSettings>(DefaultSettings())) {
  for (const auto& [name, value] : named)
    if (const SpectralArgument* argument = FindSpectralArgument(name))
      BindArgument(*argument, value, *settings_);
}

// Defined here, where FilterSettings is complete: the header only declares it, and unique_ptr
// cannot delete an incomplete type.
SpectralCall::~SpectralCall() = default;

bool SpectralCall::AccumulatesOverFrames() const { return settings_->show == ShowMode::AveragedSpectrum; }

bool SpectralCall::PlannerMeasures() const { return PlannerFlag(*settings_) == FFTW_MEASURE; }

std::optional<std::pair<int, int>> SpectralCall::TransformSize(const VideoInfo& vi) const {
  const ValidationResult valid = ValidateSettings(*settings_, vi.width, vi.height, vi.pixel_type);
  if (!valid.ok) return std::nullopt;
  return std::make_pair(valid.geometry.ny, valid.geometry.nx);
}

std::optional<std::string> SpectralCall::Refusal(const VideoInfo& vi) const {
  const ValidationResult result = ValidateSettings(*settings_, vi.width, vi.height, vi.pixel_type);
  if (result.ok) return std::nullopt;
  return std::string(result.message);
}

std::vector<std::string> SpectralCall::ZeroFrequencyWarnings(const VideoInfo& vi) const {
  std::vector<std::string> warnings;
  const ValidationResult valid = ValidateSettings(*settings_, vi.width, vi.height, vi.pixel_type);
  if (!valid.ok) return warnings;
  // Built only after validation passed, since a refused clip has no geometry to map the windows
  // with.
  const SpectrumGeometry geometry(valid.geometry);
  for (int k = 0; k < kPeakCount; ++k) {
    const PeakSpec& p = settings_->peaks[k];
    if (!IsActive(p) || !geometry.TakesInZeroFrequency(p)) continue;
    std::string window;
    for (SettingField field : {SettingField::Fx, SettingField::Fy, SettingField::Dx, SettingField::Dy}) {
      const SpectralArgument& a = SpectralArgumentOf(field, k);
      window += (window.empty() ? "" : " ") + std::string(a.setting) + "=" +
                Number(static_cast<float>(ArgumentValue(a, *settings_)));
    }
    warnings.push_back("the search window of peak " + std::to_string(k + 1) + " (" + window +
                       ") takes in zero frequency, so the filter may remove the picture's mean brightness");
  }
  return warnings;
}

bool TakesSpectralPeaks(const std::vector<std::string>& namedParameters) {
  // The match below compares addresses, so it relies on both lookups returning the same table
  // entry and never a copy. Only the first peak's Fx is looked for.
  const SpectralArgument& fx = SpectralArgumentOf(SettingField::Fx, 0);
  for (const std::string& name : namedParameters)
    if (FindSpectralArgument(name) == &fx) return true;
  return false;
}

bool IsSpectralWorkspaceFailure(const char* message) { return IsWorkspaceFailure(message); }

namespace {

// The workspaces per luma sample: float samples, the complex half spectrum and its float
// power, with some to spare.
constexpr uint64_t kWorkspaceBytesPerSample = 20;

}  // namespace

void DeclareSpectralFilter(const SpectralCall& call, FilterSpec& spec) {
  spec.name = kSpectralFunction;
  spec.maxInstances = call.AccumulatesOverFrames() ? 1 : 0;
  // Captures nothing, so the spec may outlive the call. Both factors are widened before
  // multiplying to keep the product out of int range limits; 1920 by 1080 gives 41,472,000 bytes.
  spec.bytesPerInstance = [](const VideoInfo& vi) {
    return kWorkspaceBytesPerSample * static_cast<uint64_t>(vi.width) * static_cast<uint64_t>(vi.height);
  };
}

// The size is worked out now and captured by value, so the cache's check can run after this
// function returns without touching the call or the clip. A refused clip has no size, and the
// check then answers false.
std::unique_ptr<WisdomCache> OpenSpectralWisdom(bool wanted, const SpectralCall& call, const VideoInfo& vi) {
  const std::optional<std::pair<int, int>> size = call.TransformSize(vi);
  return std::make_unique<WisdomCache>(wanted && call.PlannerMeasures() ? WisdomPath() : std::string(),
                                       [size] { return size && WisdomHoldsTransforms(size->first, size->second); });
}

}  // namespace zelkor
