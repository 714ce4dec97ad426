// The one reading of whole numbers, decimals and truth values from text, shared by the
// argument binder, the command's options, the wave list and the Y4M header, so that they
// all take the same texts.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace zelkor {

enum class Sign { Allowed, Refused };

struct ParsedInteger {
  enum class Status { Ok, NotInteger, OutOfRange };
  Status status;
  int64_t value;  // set when status is Ok
  bool Ok() const { return status == Status::Ok; }
};

// Decimal digits only, with a leading + or - when the sign is allowed; nothing else (no
// blanks, no base prefix). A text of digits whose value lies outside min..max is
// OutOfRange, however long it is.
ParsedInteger ParseInteger(std::string_view text, int64_t min, int64_t max, Sign sign = Sign::Allowed);

// A decimal number as a script writes it: an optional sign, then digits with at most one
// '.' (at least one digit), an optional exponent; or nan, inf or infinity in any case. The
// whole text, no blanks, no hexadecimal. Read as in the "C" locale whatever the process's
// locale says, so "0.5" is a half in a host that set a decimal comma. Values beyond double
// range give +-inf, as strtod does.
std::optional<double> ParseDecimal(std::string_view text);

// true, false, 1 or 0, in any case.
std::optional<bool> ParseBool(std::string_view text);

}  // namespace zelkor
