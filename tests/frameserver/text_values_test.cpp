// Whole numbers and truth values read from text: what is taken, what is refused, and
// where the bounds lie.
#include "frameserver/text_values.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace zelkor {
namespace {

using Status = ParsedInteger::Status;

// Each row gives a text, inclusive bounds, a sign rule and the outcome. A malformed text must be
// told apart from a well-formed number outside the bounds: -1 against 0 to 10 is OutOfRange, while
// 1.0 is NotInteger.
TEST(ParseInteger, TakesDigitsWithAnOptionalSignWithinTheBounds) {
  constexpr int64_t kMin32 = std::numeric_limits<int32_t>::min();
  constexpr int64_t kMax32 = std::numeric_limits<int32_t>::max();
  constexpr int64_t kMin64 = std::numeric_limits<int64_t>::min();
  constexpr int64_t kMax64 = std::numeric_limits<int64_t>::max();
  // Some rows fix the order of the checks. A run of nines too long for int64_t followed by x is
  // NotInteger, so the parser has to look at the whole text before it reports overflow. -5 with
  // signs refused is NotInteger, though it also lies below the minimum of 0. The lowest int64_t
  // has a magnitude one above the highest, so it cannot be read as a positive int64_t and then
  // negated.
  struct Case {
    const char* text;
    int64_t min, max;
    Sign sign;
    Status status;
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
    // Quotes make blanks and the empty text visible in a failure message.
    SCOPED_TRACE(std::string("\"") + c.text + "\"");
    const ParsedInteger parsed = ParseInteger(c.text, c.min, c.max, c.sign);
    EXPECT_EQ(parsed.status, c.status);
    // The value column counts only for Ok; the 0 in the other rows is not compared.
    if (c.status == Status::Ok) {
      EXPECT_EQ(parsed.value, c.value);
    }
  }
}

// The whole text has to match: tru, truex, 01 and a leading blank give nullopt, which keeps a
// refused text distinct from false.
TEST(ParseBool, TakesTrueFalseOneAndZeroInAnyCase) {
  struct Case {
    const char* text;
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
    // Comparing optionals checks presence as well as value, so a result of false for yes would
    // fail here.
    EXPECT_EQ(ParseBool(c.text), c.value);
  }
}

}  // namespace
}  // namespace zelkor
