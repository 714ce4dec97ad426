#include "cli/filter_arguments.h"

#include <strings.h>
#include <cstring>

#include "filters/spectral/workspace.h"

namespace zelkor {

namespace {

// The named parameters alone: the clip is the command's, not the user's.
Signature NamedPart(const std::string& functionName, const Signature& signature) {
  std::string text;
  for (const SignatureParam& p : signature.Params())
    if (!p.name.empty()) text += "[" + p.name + "]" + static_cast<char>(p.type);
  return Signature::Parse(functionName, text);
}

// One bound value into the settings, by the filter's parameter name; names it does not
// know and values of another kind leave them as they are, as the filter's binding does.
void ApplySetting(const std::string& name, const AVSValue& value, FilterSettings& settings) {
  static const char* const kPeakFields[] = {"FX", "FY", "DX", "DY", "SHARP"};
  for (int k = 0; k < kPeakCount; ++k) {
    PeakSpec& p = settings.peaks[k];
    float* fields[] = {&p.fx, &p.fy, &p.dx, &p.dy, &p.sharp};
    for (int f = 0; f < 5; ++f) {
      const std::string full = std::string(kPeakFields[f]) + (k == 0 ? "" : std::to_string(k + 1));
      if (strcasecmp(name.c_str(), full.c_str()) == 0 && value.IsFloat())
        *fields[f] = static_cast<float>(value.AsFloat());
    }
  }
  const char* n = name.c_str();
  if (strcasecmp(n, "CUTX") == 0 && value.IsFloat()) settings.cutx = static_cast<float>(value.AsFloat());
  if (strcasecmp(n, "CUTY") == 0 && value.IsFloat()) settings.cuty = static_cast<float>(value.AsFloat());
  if (strcasecmp(n, "PLANE") == 0 && value.IsInt()) settings.plane = value.AsInt();
  if (strcasecmp(n, "SHOW") == 0 && value.IsInt()) settings.show = ShowModeOf(value.AsInt());
  if (strcasecmp(n, "INFO") == 0 && value.IsBool()) settings.info = value.AsBool();
  if (strcasecmp(n, "MEASURE") == 0 && value.IsBool()) settings.measure = value.AsBool();
}

}  // namespace

BoundFilterArguments::BoundFilterArguments(const std::string& functionName, const Signature& signature,
                                           const std::vector<NamedText>& arguments)
    : named_(NamedPart(functionName, signature)), binder_(functionName, named_), given_(arguments) {
  const std::vector<AVSValue> bound = binder_.Bind({}, arguments);
  for (size_t i = 0; i < bound.size(); ++i)
    if (bound[i].Defined()) values_.emplace_back(named_.Params()[i].name, bound[i]);

  settings_ = DefaultSettings();
  for (const NamedValue& v : values_) ApplySetting(v.first, v.second, settings_);
  accumulates_ = settings_.show == ShowMode::AveragedSpectrum;
  plannerMeasures_ = PlannerFlag(settings_) == FFTW_MEASURE;
}

std::optional<NamedText> BoundFilterArguments::AloneFailing(const std::string& message, int width, int height,
                                                            int pixelType) const {
  for (const NamedValue& v : values_) {
    FilterSettings alone = DefaultSettings();
    ApplySetting(v.first, v.second, alone);
    const ValidationResult result = ValidateSettings(alone, width, height, pixelType);
    if (result.ok || message != result.message) continue;
    for (const NamedText& text : given_)
      if (strcasecmp(text.first.c_str(), v.first.c_str()) == 0) return text;
  }
  return std::nullopt;
}

}  // namespace zelkor
