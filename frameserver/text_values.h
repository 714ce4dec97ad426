// The one reading of whole numbers and truth values from text, shared by the argument
// binder, the command's options and the Y4M header, so that they all take the same texts.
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

// true, false, 1 or 0, in any case.
std::optional<bool> ParseBool(std::string_view text);

}  // namespace zelkor
