// Binds fuzzed arguments against the Zelkor signature and against fuzzed signatures.
// A binding either fails with a ScriptError that names the function, or delivers one
// value per parameter of the declared type; for Zelkor the bound array must also land
// in the settings field that each name stands for.
//
// Input, one item a line (so seeds are plain text):
//   line 1  'z' Zelkor's signature with text values, 'Z' with typed values;
//           's' or 'S' followed by a signature of its own (text or typed values)
//   @KIND   an unnamed value (@c clip, @n empty clip, @v nothing, @iN, @fX, @bN, @sTEXT);
//           without any, the call passes one clip
//   NAME=VALUE  a named argument; with typed values VALUE is KIND as above without '@'
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "frameserver/script_error.h"
#include "frameserver/signature.h"
#include "core/video_only_clip.h"
#include "plugin/create_zelkor.h"

namespace {

using zelkor::ArgType;

// A source clip for the unnamed parameters; nothing asks it for pictures.
class NullClip : public zelkor::VideoOnlyClip {
 public:
  PVideoFrame GetFrame(int, IScriptEnvironment*) override { return {}; }
};

bool Fits(ArgType type, const AVSValue& value) {
  switch (type) {
    case ArgType::Clip:
      return value.IsClip() && value.AsClip();
    case ArgType::Float:
      return value.IsFloat();
    case ArgType::Int:
      return value.IsInt();
    case ArgType::Bool:
      return value.IsBool();
    case ArgType::String:
      return value.IsString() && value.AsString() != nullptr;
  }
  return false;
}

bool SameFloat(float a, float b) { return (std::isnan(a) && std::isnan(b)) || a == b; }

// Typed values of every kind; strings are kept in `strings`, which outlives the binding.
AVSValue TypedValue(const std::string& text, const PClip& clip, std::deque<std::string>& strings) {
  const char kind = text.empty() ? 'v' : text[0];
  const std::string rest = text.empty() ? "" : text.substr(1);
  switch (kind) {
    case 'c':
      return AVSValue(clip);
    case 'n':
      return AVSValue(static_cast<IClip*>(nullptr));
    case 'i':
      return AVSValue(static_cast<int>(std::strtoll(rest.c_str(), nullptr, 10)));
    case 'f':
      return AVSValue(std::strtof(rest.c_str(), nullptr));
    case 'b':
      return AVSValue(rest != "0" && !rest.empty());
    case 's':
      strings.push_back(rest);
      return AVSValue(strings.back().c_str());
    default:
      return AVSValue();
  }
}

// The settings field that Zelkor argument `index` fills, or null outside the floats.
float* FloatField(zelkor::FilterSettings& s, int index) {
  if (index >= 1 && index <= 20) {
    zelkor::PeakSpec& p = s.peaks[(index - 1) / 5];
    float* fields[] = {&p.fx, &p.fy, &p.dx, &p.dy, &p.sharp};
    return fields[(index - 1) % 5];
  }
  if (index == 21) return &s.cutx;
  if (index == 22) return &s.cuty;
  return nullptr;
}

void CheckZelkorSettings(const std::vector<AVSValue>& args) {
  zelkor::FilterSettings bound = zelkor::BindSettings(AVSValue(args.data(), static_cast<int>(args.size())));
  zelkor::FilterSettings expected = zelkor::DefaultSettings();
  for (int i = 1; i < static_cast<int>(args.size()); ++i) {
    if (!args[i].Defined()) continue;
    if (float* field = FloatField(expected, i)) *field = static_cast<float>(args[i].AsFloat());
    if (i == 23) expected.plane = args[i].AsInt();
    if (i == 24) expected.show = zelkor::ShowModeOf(args[i].AsInt());
    if (i == 25) expected.info = args[i].AsBool();
    if (i == 26) expected.measure = args[i].AsBool();
  }
  for (int i = 1; i <= 22; ++i)
    if (!SameFloat(*FloatField(expected, i), *FloatField(bound, i))) std::abort();
  if (expected.plane != bound.plane || expected.show != bound.show || expected.info != bound.info ||
      expected.measure != bound.measure) {
    std::abort();
  }
}

std::vector<std::string> Lines(const uint8_t* data, size_t size) {
  std::vector<std::string> lines(1);
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == '\n') {
      lines.emplace_back();
    } else {
      lines.back() += static_cast<char>(data[i]);
    }
  }
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<std::string> lines = Lines(data, size);
  const std::string& mode = lines[0];
  const bool zelkorSignature = mode.empty() || mode[0] == 'z' || mode[0] == 'Z';
  const bool typed = !mode.empty() && (mode[0] == 'Z' || mode[0] == 'S');
  const std::string function = zelkorSignature ? "Zelkor" : "Fuzzed";
  const std::string signatureText =
      zelkorSignature ? std::string(zelkor::SpectralSignature()) : mode.substr(1);

  zelkor::Signature signature;
  try {
    signature = zelkor::Signature::Parse(function, signatureText);
  } catch (const zelkor::ScriptError& e) {
    if (zelkorSignature || std::strncmp(e.what(), "Fuzzed: ", 8) != 0) std::abort();
    return 0;
  }
  if (zelkorSignature && signature.Params().size() != 27) std::abort();

  const PClip clip(new NullClip);
  std::deque<std::string> strings;
  std::vector<AVSValue> positional;
  std::vector<zelkor::NamedText> namedTexts;
  std::vector<zelkor::NamedValue> namedValues;
  std::vector<std::string> names;
  for (size_t i = 1; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (line.empty()) continue;
    if (line[0] == '@') {
      positional.push_back(TypedValue(line.substr(1), clip, strings));
      continue;
    }
    const size_t eq = line.find('=');
    const std::string name = line.substr(0, eq);
    const std::string value = eq == std::string::npos ? "" : line.substr(eq + 1);
    names.push_back(name);
    if (typed) {
      namedValues.emplace_back(name, TypedValue(value, clip, strings));
    } else {
      namedTexts.emplace_back(name, value);
    }
  }
  if (positional.empty()) positional.push_back(AVSValue(clip));

  zelkor::ArgumentBinder binder(function, signature);
  std::vector<AVSValue> args;
  try {
    args = typed ? binder.BindValues(positional, namedValues) : binder.Bind(positional, namedTexts);
  } catch (const zelkor::ScriptError& e) {
    if (std::strncmp(e.what(), (function + ": ").c_str(), function.size() + 2) != 0) std::abort();
    return 0;
  }

  const auto& params = signature.Params();
  if (args.size() != params.size()) std::abort();
  for (size_t i = 0; i < params.size(); ++i) {
    if (params[i].name.empty() && !args[i].Defined()) std::abort();
    if (args[i].Defined() && !Fits(params[i].type, args[i])) std::abort();
  }
  // Every name found its parameter, and no parameter was claimed twice.
  std::vector<bool> claimed(params.size(), false);
  for (const std::string& name : names) {
    const int index = signature.FindNamed(name);
    if (index < 0 || claimed[index] || !args[static_cast<size_t>(index)].Defined()) std::abort();
    claimed[index] = true;
  }
  if (zelkorSignature) CheckZelkorSettings(args);
  return 0;
}
