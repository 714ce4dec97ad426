// Whole numbers, decimals and truth values read from text: what is taken, what is
// refused, and where the bounds lie.
#include "core/text_values.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace zelkor {
namespace {

using Status = ParsedInteger::Status;

// Each row pairs a text with bounds and a sign rule. The bounds include both ends, and a text that
// is malformed counts as NotInteger even where its digits also overflow: "99999999999999999999x"
// is NotInteger, while the same kind of digit run without the x is OutOfRange. So the range
// verdict can only be given once the whole text has been read.
TEST(ParseInteger, TakesDigitsWithAnOptionalSignWithinTheBounds) {
  constexpr int64_t kMin32 = std::numeric_limits<int32_t>::min();
  constexpr int64_t kMax32 = std::numeric_limits<int32_t>::max();
  // With these bounds the limits of the type are the limits of the range, so overflow has to be
  // noticed while digits are read. The magnitude of -9223372036854775808 is one more than kMax64,
  // so it cannot be read as a positive int64_t and then negated.
  constexpr int64_t kMin64 = std::numeric_limits<int64_t>::min();
  constexpr int64_t kMax64 = std::numeric_limits<int64_t>::max();
  struct Case {
    const char* text;
    int64_t min, max;
    // With Sign::Refused a sign is a fault of form and not of range: "-5" with bounds from 0 gives
    // NotInteger, whereas "-1" with Sign::Allowed and bounds 0 to 10 gives OutOfRange.
    Sign sign;
    Status status;
    // Counts only in rows whose status is Ok; the 0 in refused rows is a filler that is not
    // compared.
    int64_t value;
  } cases[] = {
      {"0", kMin32, kMax32, Sign::Allowed, Status::Ok, 0},
      {"-0", kMin32, kMax32, Sign::Allowed, Status::Ok, 0},
      {"+17", kMin32, kMax32, Sign::Allowed, Status::Ok, 17},
      {"007", kMin32, kMax32, Sign::Allowed, Status::Ok, 7},
      {"2147483647", kMin32, kMax32, Sign::Allowed, Status::Ok, kMax32},
      {"-2147483648", kMin32, kMax32, Sign::Allowed, Status::Ok, kMin32},
      {"2147483648", kMin32, kMax32, Sign::Allowed, Status::OutOfRange, 0},
      {"-2147483649", kMin32, kMax32, Sign::Allowed, Status::OutOfRange, 0},
      {"99999999999999999999999", kMin32, kMax32, Sign::Allowed, Status::OutOfRange, 0},
      {"9223372036854775807", kMin64, kMax64, Sign::Allowed, Status::Ok, kMax64},
      {"-9223372036854775808", kMin64, kMax64, Sign::Allowed, Status::Ok, kMin64},
      {"9223372036854775808", kMin64, kMax64, Sign::Allowed, Status::OutOfRange, 0},
      {"-1", 0, 10, Sign::Allowed, Status::OutOfRange, 0},
      {"11", 0, 10, Sign::Allowed, Status::OutOfRange, 0},
      {"5", 6, 10, Sign::Allowed, Status::OutOfRange, 0},
      {"", kMin32, kMax32, Sign::Allowed, Status::NotInteger, 0},
      {"+", kMin32, kMax32, Sign::Allowed, Status::NotInteger, 0},
      {"-", kMin32, kMax32, Sign::Allowed, Status::NotInteger, 0},
      {" 1", kMin32, kMax32, Sign::Allowed, Status::NotInteger, 0},
      {"1 ", kMin32, kMax32, Sign::Allowed, Status::NotInteger, 0},
      {"0x10", kMin32, kMax32, Sign::Allowed, Status::NotInteger, 0},
      {"1.0", kMin32, kMax32, Sign::Allowed, Status::NotInteger, 0},
      {"1e3", kMin32, kMax32, Sign::Allowed, Status::NotInteger, 0},
      {"--1", kMin32, kMax32, Sign::Allowed, Status::NotInteger, 0},
      {"99999999999999999999x", kMin32, kMax32, Sign::Allowed, Status::NotInteger, 0},
      {"+5", 0, kMax32, Sign::Refused, Status::NotInteger, 0},
      {"-5", 0, kMax32, Sign::Refused, Status::NotInteger, 0},
      {"4294967295", 0, 4294967295, Sign::Refused, Status::Ok, 4294967295},
      {"4294967296", 0, 4294967295, Sign::Refused, Status::OutOfRange, 0},
  };
  for (const Case& c : cases) {
    // The quotes make the empty text and the rows with a leading or trailing space readable in a
    // failure message.
    SCOPED_TRACE(std::string("\"") + c.text + "\"");
    const ParsedInteger parsed = ParseInteger(c.text, c.min, c.max, c.sign);
    EXPECT_EQ(parsed.status, c.status);
    if (c.status == Status::Ok) {
      EXPECT_EQ(parsed.value, c.value);
    }
  }
}

// A number needs at least one digit before or after the point, so ".5" and "5." pass but "." does
// not, and an exponent needs digits of its own. A value too large for a double is not refused:
// "1e400" becomes infinity. Several refused rows, such as " 1", "0x1p3" and "nan(1)", are forms
// that strtod would take, so a parser built on it must check the form itself.
TEST(ParseDecimal, TakesPlainDecimalsAndTheNamedValuesOnly) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* text;
    std::optional<double> value;  // nullopt: refused
  } cases[] = {
      {"0.5", 0.5},
      {"-12.25", -12.25},
      {"+3", 3.0},
      {".5", 0.5},
      {"5.", 5.0},
      {"1e3", 1000.0},
      {"2.5E-2", 0.025},
      {"-1e+2", -100.0},
      {"007.50", 7.5},
      {"inf", inf},
      {"-Infinity", -inf},
      {"1e400", inf},
      {"", std::nullopt},
      {".", std::nullopt},
      {"-", std::nullopt},
      {"+.", std::nullopt},
      {"1e", std::nullopt},
      {"1e+", std::nullopt},
      {"1.2.3", std::nullopt},
      {"0,5", std::nullopt},
      {" 1", std::nullopt},
      {"1 ", std::nullopt},
      {"0x1p3", std::nullopt},
      {"nan(1)", std::nullopt},
      {"--1", std::nullopt},
      {"e5", std::nullopt},
      {"infinit", std::nullopt},
      {"1f", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("\"") + c.text + "\"");
    // Compares whole optionals, so a refusal matches only nullopt. Numbers must be equal to the
    // last bit, without a tolerance: "2.5E-2" has to round to the same double as the literal
    // 0.025.
    EXPECT_EQ(ParseDecimal(c.text), c.value);
  }
  // NaN is unequal to itself, so these texts cannot be rows of the table above and are checked
  // with isnan.
  for (const char* text : {"nan", "-NaN", "+nan"}) {
    SCOPED_TRACE(text);
    const std::optional<double> value = ParseDecimal(text);
    // Stops the test here on a refusal, since the next line reads the optional's value.
    ASSERT_TRUE(value.has_value());
    EXPECT_TRUE(std::isnan(*value));
  }
}

// The whole text has to match, in any mix of cases. A number is not read as such: "01" is refused,
// although ParseInteger takes leading zeros.
TEST(ParseBool, TakesTrueFalseOneAndZeroInAnyCase) {
  struct Case {
    const char* text;
    // Three outcomes are told apart: true, false and refused. Testing only the truth of the
    // optional would take a parsed false for true.
    std::optional<bool> value;
  } cases[] = {
      {"true", true},        {"TRUE", true},          {"True", true},
      {"1", true},           {"false", false},        {"FaLsE", false},
      {"0", false},          {"", std::nullopt},      {"yes", std::nullopt},
      {"01", std::nullopt},  {" true", std::nullopt}, {"truex", std::nullopt},
      {"tru", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("\"") + c.text + "\"");
    EXPECT_EQ(ParseBool(c.text), c.value);
  }
}

}  // namespace
}  // namespace zelkor
