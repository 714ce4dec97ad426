#include "cli/filter_arguments.h"

#include "core/settings.h"
#include "core/workspace.h"

namespace zelkor {

namespace {

// The named parameters alone: the clip is the command's, not the user's.
Signature NamedPart(const std::string& functionName, const Signature& signature) {
  std::string text;
  for (const SignatureParam& p : signature.Params())
    if (!p.name.empty()) text += "[" + p.name + "]" + static_cast<char>(p.type);
  return Signature::Parse(functionName, text);
}

const AVSValue* ValueOf(const Signature& named, const std::vector<AVSValue>& bound, const char* name) {
  const int index = named.FindNamed(name);
  return index >= 0 && bound[static_cast<size_t>(index)].Defined() ? &bound[static_cast<size_t>(index)]
                                                                   : nullptr;
}

}  // namespace

BoundFilterArguments::BoundFilterArguments(const std::string& functionName, const Signature& signature,
                                           const std::vector<NamedText>& arguments)
    : named_(NamedPart(functionName, signature)), binder_(functionName, named_) {
  const std::vector<AVSValue> bound = binder_.Bind({}, arguments);
  for (size_t i = 0; i < bound.size(); ++i)
    if (bound[i].Defined()) values_.emplace_back(named_.Params()[i].name, bound[i]);

  FilterSettings settings = DefaultSettings();
  if (const AVSValue* show = ValueOf(named_, bound, "SHOW"); show && show->IsInt())
    settings.show = ShowModeOf(show->AsInt());
  if (const AVSValue* info = ValueOf(named_, bound, "INFO"); info && info->IsBool()) settings.info = info->AsBool();
  if (const AVSValue* measure = ValueOf(named_, bound, "MEASURE"); measure && measure->IsBool())
    settings.measure = measure->AsBool();
  accumulates_ = settings.show == ShowMode::AveragedSpectrum;
  plannerMeasures_ = PlannerFlag(settings) == FFTW_MEASURE;
}

}  // namespace zelkor
