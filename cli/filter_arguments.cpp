/*
 * Binds the user's NAME=VALUE text to typed values once and answers questions about them for a
 * given clip. The original text is kept beside the values so that a failure can be traced back to
 * what the user typed.
 */
#include "cli/filter_arguments.h"

#include <strings.h>

namespace zelkor {

namespace {

// The named parameters alone: the clip is the command's, not the user's.
Signature NamedPart(const std::string& functionName, const Signature& signature) {
  std::string text;
  // "c[FX]f" becomes "[FX]f", so positions in the bound list match those in Params().
  for (const SignatureParam& p : signature.Params())
    if (!p.name.empty()) text += "[" + p.name + "]" + static_cast<char>(p.type);
  return Signature::Parse(functionName, text);
}

// The given arguments, typed, in signature order.
std::vector<NamedValue> BindGiven(ArgumentBinder& binder, const Signature& named,
                                  const std::vector<NamedText>& arguments) {
  std::vector<NamedValue> values;
  const std::vector<AVSValue> bound = binder.Bind({}, arguments);
  // Omitted arguments come back undefined in their places and are skipped, leaving the filter's
  // defaults in force.
  for (size_t i = 0; i < bound.size(); ++i)
    if (bound[i].Defined()) values.emplace_back(named.Params()[i].name, bound[i]);
  return values;
}

}  // namespace

// Each member is built from earlier ones, so their declaration order in the class matters.
BoundFilterArguments::BoundFilterArguments(const std::string& functionName, const Signature& signature,
                                           const std::vector<NamedText>& arguments)
    : named_(NamedPart(functionName, signature)),
      binder_(functionName, named_),
      given_(arguments),
      values_(BindGiven(binder_, named_, arguments)),
      call_(values_) {}

std::vector<std::string> BoundFilterArguments::Warnings(const VideoInfo& vi) const {
  std::vector<std::string> names;
  for (const SignatureParam& p : named_.Params()) names.push_back(p.name);
  if (!TakesSpectralPeaks(names)) return {};
  return call_.ZeroFrequencyWarnings(vi);
}

std::optional<NamedText> BoundFilterArguments::AloneFailing(const std::string& message,
                                                            const VideoInfo& vi) const {
  for (const NamedValue& v : values_) {
    // Tries each value alone and needs the exact message; names then match without regard to case,
    // so a typed fx2 finds FX2.
    if (SpectralCall({v}).Refusal(vi) != message) continue;
    for (const NamedText& text : given_)
      if (strcasecmp(text.first.c_str(), v.first.c_str()) == 0) return text;
  }
  return std::nullopt;
}

}  // namespace zelkor
