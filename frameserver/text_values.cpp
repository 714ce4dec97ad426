/*
 * Reads whole numbers and truth values strictly, accepting a text only when all of it fits the
 * expected form, and reports failure in the return value rather than by throwing.
 */
#include "frameserver/text_values.h"

namespace zelkor {

ParsedInteger ParseInteger(std::string_view text, int64_t min, int64_t max, Sign sign) {
  const ParsedInteger notInteger{ParsedInteger::Status::NotInteger, 0};
  size_t i = 0;
  bool negative = false;
  if (sign == Sign::Allowed && !text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    i = 1;
  }
  if (i == text.size()) return notInteger;
  // The magnitude is gathered up to the bound on its side; past it only digits are checked.
  const uint64_t limit =
      negative ? (min < 0 ? 0 - static_cast<uint64_t>(min) : 0) : (max > 0 ? static_cast<uint64_t>(max) : 0);
  uint64_t magnitude = 0;
  bool beyond = false;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c < '0' || c > '9') return notInteger;
    const uint64_t digit = static_cast<uint64_t>(c - '0');
    // Tests magnitude * 10 + digit > limit without overflow. With limit 255 and magnitude 25,
    // digit 5 gives 250 / 10 = 25 and is taken, digit 6 gives 24 and is beyond. Checking digit >
    // limit first keeps the subtraction from wrapping.
    if (beyond || digit > limit || magnitude > (limit - digit) / 10) {
      // The loop goes on after this, so a later non-digit still makes the text NotInteger.
      beyond = true;
    } else {
      magnitude = magnitude * 10 + digit;
    }
  }
  const ParsedInteger outOfRange{ParsedInteger::Status::OutOfRange, 0};
  if (beyond) return outOfRange;
  const int64_t value =
      negative ? (magnitude == 0 ? 0 : static_cast<int64_t>(0 - magnitude)) : static_cast<int64_t>(magnitude);
  // The limit covers one side only: 5 with bounds 10 to 20 gets this far.
  if (value < min || value > max) return outOfRange;
  return ParsedInteger{ParsedInteger::Status::Ok, value};
}

std::optional<bool> ParseBool(std::string_view text) {
  std::string_view t = text;
  auto is = [&](std::string_view word) {
    if (t.size() != word.size()) return false;
    for (size_t i = 0; i < t.size(); ++i) {
      const char c = t[i] >= 'A' && t[i] <= 'Z' ? static_cast<char>(t[i] - 'A' + 'a') : t[i];
      if (c != word[i]) return false;
    }
    return true;
  };
  if (is("true") || is("1")) return true;
  if (is("false") || is("0")) return false;
  return std::nullopt;
}

}  // namespace zelkor
