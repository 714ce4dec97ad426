// Script-function signatures and the binding of call arguments against them.
// Language: type letters c (clip), f (float), i (int), b (bool), s (string); "[NAME]"
// before a letter makes that parameter an optional named one, a bare letter is a
// required unnamed one filled by position. Example: "c[FX]f[SHOW]i[INFO]b".
#pragma once

#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "frameserver/script_error.h"
#include "interface/plugin_interface.h"

namespace zelkor {

enum class ArgType : char { Clip = 'c', Float = 'f', Int = 'i', Bool = 'b', String = 's' };

struct SignatureParam {
  std::string name;  // empty for an unnamed (positional, required) parameter
  ArgType type;
};

class Signature {
 public:
  // Throws ScriptError naming the function for an unknown type letter, an unclosed or
  // empty "[NAME]", a name with characters other than letters, digits and '_', a name
  // without a type letter, or a name used twice (names compare case-insensitively).
  static Signature Parse(const std::string& functionName, const std::string& text);

  const std::vector<SignatureParam>& Params() const { return params_; }
  // Index of the named parameter, matched case-insensitively; -1 when there is none.
  int FindNamed(const std::string& name) const;
  // "FX, FY, SHOW" in signature order.
  std::string NamedList() const;

 private:
  std::vector<SignatureParam> params_;
};

using NamedText = std::pair<std::string, std::string>;  // NAME=VALUE from a command line
using NamedValue = std::pair<std::string, AVSValue>;    // already typed

// Turns call arguments into the argument array of a registered function: one value per
// signature parameter, in signature order, undefined for an omitted optional one.
// Every mistake is a ScriptError whose message begins with the function name; nothing
// is defaulted or dropped silently. String values point into storage owned by the
// binder, so the binder must outlive every use of the array.
class ArgumentBinder {
 public:
  ArgumentBinder(std::string functionName, const Signature& signature);

  // Text values are parsed strictly by the parameter's type:
  //   i  a whole decimal integer with optional sign, within 32 bits;
  //   f  such an integer (kept as an int value, which counts as a float) or a decimal
  //      as ParseDecimal reads it (the "C" locale's, whatever the process's locale) that
  //      fits single precision; nan and inf are taken as they are;
  //   b  true, false, 1 or 0, in any case;
  //   s  any text; c cannot be given as text. An empty value is refused for every type.
  std::vector<AVSValue> Bind(const std::vector<AVSValue>& positional, const std::vector<NamedText>& named);
  // Typed values follow the same rules: an int is accepted for a float, nothing else
  // converts, and a clip must hold a clip.
  std::vector<AVSValue> BindValues(const std::vector<AVSValue>& positional,
                                   const std::vector<NamedValue>& named);

 private:
  std::vector<AVSValue> BindPositional(const std::vector<AVSValue>& positional) const;
  int ClaimNamed(const std::string& name, std::vector<AVSValue>& args) const;
  AVSValue ParseText(const SignatureParam& param, const std::string& text);
  void CheckValue(const std::string& label, ArgType type, const AVSValue& value) const;
  [[noreturn]] void Fail(const std::string& message) const;

  std::string functionName_;
  const Signature& signature_;
  std::deque<std::string> strings_;  // a deque keeps earlier strings in place as it grows
};

}  // namespace zelkor
