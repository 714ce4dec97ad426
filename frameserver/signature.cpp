/*
 * Parses signature strings into parameter lists and binds a call's arguments to them.
 * Signature::Parse reads the text left to right; an ArgumentBinder then fills one slot per
 * parameter, unnamed ones first by position, then named ones through ClaimNamed. Bind and
 * BindValues differ only in how named values arrive: ParseText converts text, CheckValue tests
 * values already typed. An undefined slot means not given yet, which is how duplicates are found.
 * Mistakes leave as ScriptError, from Parse's local helper or from Fail.
 */
#include "frameserver/signature.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>

#include "frameserver/names.h"
#include "core/text_values.h"

namespace zelkor {
namespace {

// The cast matters: isalnum is undefined for a negative char, which a byte above 127 can be.
bool IsNameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_'; }

bool IsTypeLetter(char c) { return c == 'c' || c == 'f' || c == 'i' || c == 'b' || c == 's'; }

const char* TypeWithArticle(ArgType type) {
  switch (type) {
    case ArgType::Clip:
      return "a clip";
    case ArgType::Float:
      return "a float";
    case ArgType::Int:
      return "an int";
    case ArgType::Bool:
      return "a bool";
    case ArgType::String:
      return "a string";
  }
  return "a value";
}

std::string DescribeValue(const AVSValue& value) {
  switch (value.Type()) {
    case 'c':
      // A clip-typed value can hold a null handle; saying so keeps CheckValue from reporting that
      // it expects a clip and got a clip.
      return value.AsClip() ? "a clip" : "an empty clip handle";
    case 'b':
      return "a bool";
    case 'i':
      return "an int";
    case 'f':
      return "a float";
    case 's':
      return "a string";
    case 'a':
      return "an array";
    default:
      return "no value";
  }
}

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// Text that is no integer and an integer outside 32 bits both give nullopt, so for a float
// parameter ParseText goes on to try 3000000000 as a decimal.
std::optional<int> ParseInt32(const std::string& text) {
  const ParsedInteger parsed =
      ParseInteger(text, std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
  if (!parsed.Ok()) return std::nullopt;
  return static_cast<int>(parsed.value);
}

}  // namespace

Signature Signature::Parse(const std::string& functionName, const std::string& text) {
  auto fail = [&](const std::string& why) -> void {
    throw ScriptError(functionName + ": bad signature " + Quoted(text) + ": " + why);
  };
  Signature signature;
  std::size_t i = 0;
  // Each pass consumes one parameter. For "c[FX]f", c at 0 gives an unnamed clip; the bracket at 1
  // closes at 4, the name is the 2 characters from 2, i moves to 5 and f completes the pair.
  while (i < text.size()) {
    std::string name;
    if (text[i] == '[') {
      const std::size_t close = text.find(']', i);
      if (close == std::string::npos) fail("'[' at position " + std::to_string(i) + " is not closed");
      name = text.substr(i + 1, close - i - 1);
      if (name.empty()) fail("empty argument name at position " + std::to_string(i));
      for (char c : name) {
        if (!IsNameChar(c))
          fail("argument name " + Quoted(name) + " has a character other than letters, digits and '_'");
      }
      if (signature.FindNamed(name) >= 0) fail("argument name " + Quoted(name) + " appears twice");
      i = close + 1;
      // Without this, the check below would look at the string's terminator and blame an unknown
      // type letter instead.
      if (i == text.size()) fail("argument " + name + " has no type letter");
    }
    if (!IsTypeLetter(text[i])) {
      fail(std::string("unknown type letter '") + text[i] + "' at position " + std::to_string(i));
    }
    // The enumerators are the letters themselves, so the cast is valid once IsTypeLetter has
    // passed; a new type needs an entry in both.
    signature.params_.push_back(SignatureParam{name, static_cast<ArgType>(text[i])});
    ++i;
  }
  return signature;
}

int Signature::FindNamed(const std::string& name) const {
  const std::string wanted = LowerAscii(name);
  for (std::size_t i = 0; i < params_.size(); ++i) {
    // Unnamed parameters are skipped, so an empty name finds nothing rather than a positional
    // slot.
    if (!params_[i].name.empty() && LowerAscii(params_[i].name) == wanted) return static_cast<int>(i);
  }
  return -1;
}

std::string Signature::NamedList() const {
  std::string list;
  for (const SignatureParam& param : params_) {
    if (param.name.empty()) continue;
    if (!list.empty()) list += ", ";
    list += param.name;
  }
  return list;
}

// The signature is kept by reference and must outlive the binder.
ArgumentBinder::ArgumentBinder(std::string functionName, const Signature& signature)
    : functionName_(std::move(functionName)), signature_(signature) {}

std::vector<AVSValue> ArgumentBinder::Bind(const std::vector<AVSValue>& positional,
                                           const std::vector<NamedText>& named) {
  std::vector<AVSValue> args = BindPositional(positional);
  for (const NamedText& entry : named) {
    // Claimed before the value is stored, since the duplicate test looks for a defined slot.
    const int index = ClaimNamed(entry.first, args);
    args[index] = ParseText(signature_.Params()[index], entry.second);
  }
  return args;
}

std::vector<AVSValue> ArgumentBinder::BindValues(const std::vector<AVSValue>& positional,
                                                 const std::vector<NamedValue>& named) {
  std::vector<AVSValue> args = BindPositional(positional);
  for (const NamedValue& entry : named) {
    const int index = ClaimNamed(entry.first, args);
    const SignatureParam& param = signature_.Params()[index];
    // An undefined value fits no type and is refused here, so a stored argument is defined and a
    // repeat of its name is noticed.
    CheckValue("argument " + param.name, param.type, entry.second);
    args[index] = entry.second;
  }
  return args;
}

std::vector<AVSValue> ArgumentBinder::BindPositional(const std::vector<AVSValue>& positional) const {
  const std::vector<SignatureParam>& params = signature_.Params();
  std::vector<AVSValue> args(params.size());
  std::size_t used = 0;
  int unnamedCount = 0;
  for (std::size_t i = 0; i < params.size(); ++i) {
    if (!params[i].name.empty()) continue;
    ++unnamedCount;
    // With "c[FX]fi" and a single clip, FX is skipped and the int is the second unnamed parameter,
    // so the message says missing argument 2 (an int).
    if (used == positional.size()) {
      Fail("missing argument " + std::to_string(unnamedCount) + " (" + TypeWithArticle(params[i].type) + ")");
    }
    CheckValue("argument " + std::to_string(unnamedCount), params[i].type, positional[used]);
    args[i] = positional[used++];
  }
  if (used < positional.size()) {
    Fail("too many unnamed arguments (" + std::to_string(positional.size()) + " given, " +
         std::to_string(unnamedCount) + " expected)");
  }
  return args;
}

int ArgumentBinder::ClaimNamed(const std::string& name, std::vector<AVSValue>& args) const {
  const int index = signature_.FindNamed(name);
  if (index < 0) {
    const std::string valid = signature_.NamedList();
    Fail("no argument named " + Quoted(name) + "; " +
         (valid.empty() ? functionName_ + " takes no named arguments" : "valid arguments: " + valid));
  }
  if (args[index].Defined()) Fail("argument " + signature_.Params()[index].name + " given twice");
  return index;
}

AVSValue ArgumentBinder::ParseText(const SignatureParam& param, const std::string& text) {
  const std::string label = "argument " + param.name;
  if (text.empty()) Fail(label + " has an empty value");
  switch (param.type) {
    case ArgType::Int: {
      const ParsedInteger parsed =
          ParseInteger(text, std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
      if (parsed.status == ParsedInteger::Status::NotInteger)
        Fail(label + " expects an int, got " + Quoted(text));
      if (!parsed.Ok()) Fail(label + " expects an int in 32-bit range, got " + Quoted(text));
      return AVSValue(static_cast<int>(parsed.value));
    }
    case ArgType::Float: {
      if (const std::optional<int> integer = ParseInt32(text)) return AVSValue(*integer);
      const std::optional<double> decimal = ParseDecimal(text);
      if (!decimal) Fail(label + " expects a float, got " + Quoted(text));
      const double value = *decimal;
      // 1e39 is finite as a double but infinite as a float, so it is refused; an infinity given as
      // such is not finite to begin with and passes.
      if (std::isfinite(value) && std::isinf(static_cast<float>(value))) {
        Fail(label + " expects a float in single-precision range, got " + Quoted(text));
      }
      return AVSValue(value);
    }
    case ArgType::Bool: {
      if (const std::optional<bool> value = ParseBool(text)) return AVSValue(*value);
      Fail(label + " expects a bool (true, false, 1 or 0), got " + Quoted(text));
    }
    case ArgType::String:
      // The returned value points at this stored copy, so it does not depend on the caller's text
      // staying alive.
      strings_.push_back(text);
      return AVSValue(strings_.back().c_str());
    case ArgType::Clip:
      break;
  }
  Fail(label + " expects a clip, which cannot be given as text");
}

void ArgumentBinder::CheckValue(const std::string& label, ArgType type, const AVSValue& value) const {
  bool fits = false;
  switch (type) {
    case ArgType::Clip:
      // IsClip is also true for an empty handle, so the handle itself is tested too.
      fits = value.IsClip() && value.AsClip();
      break;
    case ArgType::Float:
      fits = value.IsFloat();
      break;  // an int counts as a float
    case ArgType::Int:
      fits = value.IsInt();
      break;
    case ArgType::Bool:
      fits = value.IsBool();
      break;
    case ArgType::String:
      fits = value.IsString() && value.AsString() != nullptr;
      break;
  }
  if (!fits) Fail(label + " expects " + TypeWithArticle(type) + ", got " + DescribeValue(value));
}

void ArgumentBinder::Fail(const std::string& message) const {
  throw ScriptError(functionName_ + ": " + message);
}

}  // namespace zelkor
