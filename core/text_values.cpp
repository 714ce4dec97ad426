/*
 * Turns a whole text into an integer, a double or a truth value, or reports that it doesn't fit;
 * no reader skips blanks or accepts a valid beginning with something left over. Integers are
 * accumulated by hand against the caller's bounds. Decimals pass a grammar check first and only
 * then reach strtod_l, under a "C" numeric locale created on first use and kept for later calls.
 */
#include "core/text_values.h"

#include <clocale>
#include <cstdlib>
#include <string>

namespace zelkor {

ParsedInteger ParseInteger(std::string_view text, int64_t min, int64_t max, Sign sign) {
  const ParsedInteger notInteger{ParsedInteger::Status::NotInteger, 0};
  size_t i = 0;
  bool negative = false;
  if (sign == Sign::Allowed && !text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    i = 1;
  }
  // An empty text or a lone sign has no digits.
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
    // Tests before multiplying, so magnitude can't overflow. With max 255, "256" arrives here with
    // magnitude 25 and digit 6: (255 - 6) / 10 is 24, so it is beyond. Checking digit > limit
    // first keeps the subtraction from wrapping. The scan goes on afterwards because a later
    // non-digit must still give NotInteger.
    if (beyond || digit > limit || magnitude > (limit - digit) / 10) {
      beyond = true;
    } else {
      magnitude = magnitude * 10 + digit;
    }
  }
  const ParsedInteger outOfRange{ParsedInteger::Status::OutOfRange, 0};
  if (beyond) return outOfRange;
  // Negated while unsigned, since the magnitude of the lowest int64_t has no positive signed
  // counterpart.
  const int64_t value =
      negative ? (magnitude == 0 ? 0 : static_cast<int64_t>(0 - magnitude)) : static_cast<int64_t>(magnitude);
  // The limit covers one side only: with min 5, "3" passes the loop and is refused here.
  if (value < min || value > max) return outOfRange;
  return ParsedInteger{ParsedInteger::Status::Ok, value};
}

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Folds only text, so word must be given in lower case.
bool EqualsLower(std::string_view text, std::string_view word) {
  if (text.size() != word.size()) return false;
  for (size_t i = 0; i < text.size(); ++i)
    if (Lower(text[i]) != word[i]) return false;
  return true;
}

// The grammar is checked here, so strtod only turns an accepted text into its value.
bool IsDecimalText(std::string_view text) {
  size_t i = text.empty() || (text[0] != '+' && text[0] != '-') ? 0 : 1;
  const std::string_view rest = text.substr(i);
  if (EqualsLower(rest, "nan") || EqualsLower(rest, "inf") || EqualsLower(rest, "infinity")) return true;
  size_t digits = 0;
  for (; i < text.size() && IsDigit(text[i]); ++i) ++digits;
  if (i < text.size() && text[i] == '.')
    for (++i; i < text.size() && IsDigit(text[i]); ++i) ++digits;
  // Takes "5." and ".5" but refuses "." and "e5".
  if (digits == 0) return false;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    if (i == text.size() || !IsDigit(text[i])) return false;
    while (i < text.size() && IsDigit(text[i])) ++i;
  }
  return i == text.size();
}

// Made once; a locale object is safe to share between threads.
locale_t NumericCLocale() {
  // A failed creation is kept too, and ParseDecimal then returns nullopt for every text.
  static const locale_t c = newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(nullptr));
  return c;
}

}  // namespace

std::optional<double> ParseDecimal(std::string_view text) {
  if (!IsDecimalText(text)) return std::nullopt;
  const locale_t c = NumericCLocale();
  if (c == static_cast<locale_t>(nullptr)) return std::nullopt;
  const std::string copy(text);  // strtod_l needs a terminated string
  char* end = nullptr;
  const double value = strtod_l(copy.c_str(), &end, c);
  if (end != copy.c_str() + copy.size()) return std::nullopt;
  return value;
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
