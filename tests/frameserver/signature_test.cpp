/*
 * Checks how a signature text becomes a list of parameters and how call arguments are bound to
 * that list. Signature::Parse reads type letters with optional names in brackets. ArgumentBinder
 * then places unnamed values and name-value pairs, given as text through Bind or as typed values
 * through BindValues, at the positions of the signature and leaves omitted ones undefined.
 * Mistakes must surface as a ScriptError, and most tests compare its whole message. Bound strings
 * rely on storage in the binder, so it has to outlive the values it returned.
 */
#include "frameserver/signature.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "test_support.h"

namespace zelkor {
namespace {

using test_support::ScriptErrorOf;

TEST(SignatureParse, ReadsNamedAndUnnamedParameters) {
  // A bracketed name belongs to the type letter right after it. In "[INFO]bi" the b is INFO and
  // the i stands alone, an unnamed int at index 4.
  const Signature s = Signature::Parse("Fn", "c[FX]f[Show]i[INFO]bi[LABEL]s");
  const std::vector<SignatureParam>& p = s.Params();
  ASSERT_EQ(p.size(), 6u);
  const std::string names[] = {"", "FX", "Show", "INFO", "", "LABEL"};
  const ArgType types[] = {ArgType::Clip, ArgType::Float, ArgType::Int,
                           ArgType::Bool, ArgType::Int,   ArgType::String};
  for (std::size_t i = 0; i < p.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(p[i].name, names[i]);
    EXPECT_EQ(p[i].type, types[i]);
  }
  // The result is an index into the full list, unnamed parameters included: clip 0, FX 1, Show 2.
  // A type letter such as "c" is not a name and gives -1.
  EXPECT_EQ(s.FindNamed("show"), 2);
  EXPECT_EQ(s.FindNamed("Label"), 5);
  EXPECT_EQ(s.FindNamed("c"), -1);
  EXPECT_EQ(s.NamedList(), "FX, Show, INFO, LABEL");
  EXPECT_TRUE(Signature::Parse("Fn", "").Params().empty());
}

TEST(SignatureParse, RefusesMalformedText) {
  struct Case {
    const char* text;
    const char* why;
  };
  // Each text breaks one rule. [FX] and [fx] clash because names are compared without regard to
  // case.
  const Case cases[] = {
      {"c[FX", "is not closed"},
      {"c[]f", "empty argument name"},
      {"c[FX]", "has no type letter"},
      {"c[FX]q", "unknown type letter 'q'"},
      {"x", "unknown type letter 'x' at position 0"},
      {"c[FX]f[fx]i", "appears twice"},
      {"c[F-X]f", "has a character other than"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string message = ScriptErrorOf([&] { Signature::Parse("Fn", c.text); });
    // rfind from position 0 can only match at the start, so this checks that the message begins
    // with the function name and the quoted signature.
    EXPECT_EQ(message.rfind("Fn: bad signature \"" + std::string(c.text) + "\": ", 0), 0u) << message;
    EXPECT_NE(message.find(c.why), std::string::npos) << message;
  }
}

// What one bound argument should hold: its type letter and, for the type, its value.
struct Expected {
  char type;
  double number = 0.0;  // int, float or bool (0 or 1)
  const char* text = nullptr;
};

void ExpectBound(const AVSValue& value, const Expected& expected) {
  // A wrong type ends the helper here, before the value is read as something it is not.
  ASSERT_EQ(value.Type(), expected.type);
  switch (expected.type) {
    case 'i':
      EXPECT_EQ(value.AsInt(), static_cast<int>(expected.number));
      break;
    case 'f':
      // NaN is unequal to itself, so it needs its own check.
      if (std::isnan(expected.number)) {
        EXPECT_TRUE(std::isnan(value.AsFloat()));
      } else {
        // The value is expected in single precision. 1e-3 has no exact binary form, and its float
        // differs from its double, so the expected number is rounded the same way before the
        // comparison.
        EXPECT_EQ(value.AsFloat(), static_cast<double>(static_cast<float>(expected.number)));
      }
      break;
    case 'b':
      EXPECT_EQ(value.AsBool(), expected.number != 0.0);
      break;
    case 's':
      EXPECT_STREQ(value.AsString(), expected.text);
      break;
    // For other types the letter compared above is the whole check.
    default:
      break;
  }
}

class BinderTest : public ::testing::Test {
 protected:
  // Positions used throughout these tests: clip 0, FX 1, FY 2, SHOW 3, INFO 4, LABEL 5.
  Signature signature = Signature::Parse("Zelkor", "c[FX]f[FY]f[SHOW]i[INFO]b[LABEL]s");
  // Declared before clip because the clip's destructor writes to it.
  int deletions = 0;
  PClip clip{new test_support::CountingClip(&deletions)};
};

TEST_F(BinderTest, TextValuesBindByTypeAndName) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* name;
    const char* value;
    // Position in the signature at which the value must arrive.
    int index;
    Expected expected;
  };
  const Case cases[] = {
      {"fx", "20", 1, {'i', 20}},  // an int literal stays an int; it counts as a float
      {"Fx", "-8.5", 1, {'f', -8.5}},
      {"FY", "1e-3", 2, {'f', 1e-3}},
      {"fy", ".25", 2, {'f', 0.25}},
      {"fy", "3000000000", 2, {'f', 3e9}},  // beyond 32 bits: no int, still a float
      {"FX", "nan", 1, {'f', nan}},
      {"FX", "-Inf", 1, {'f', -inf}},
      {"show", "+1", 3, {'i', 1}},
      {"SHOW", "-2147483648", 3, {'i', -2147483648.0}},
      {"info", "TRUE", 4, {'b', 1}},
      {"Info", "0", 4, {'b', 0}},
      {"label", "two words", 5, {'s', 0, "two words"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + "=" + c.value);
    // The binder stays in scope until the checks are done, since a bound LABEL is valid only as
    // long as it lives.
    ArgumentBinder binder("Zelkor", signature);
    const std::vector<AVSValue> args = binder.Bind({clip}, {{c.name, c.value}});
    // One entry for each parameter, however few arguments were given.
    ASSERT_EQ(args.size(), 6u);
    EXPECT_EQ(args[0].AsClip().get(), clip.get());
    for (int i = 1; i < 6; ++i) {
      SCOPED_TRACE(i);
      if (i == c.index) {
        ExpectBound(args[i], c.expected);
      } else {
        EXPECT_FALSE(args[i].Defined());
      }
    }
  }
}

TEST_F(BinderTest, TextMistakesAreReportedNeverDefaulted) {
  struct Case {
    std::vector<NamedText> named;
    const char* message;
  };
  // Text of the wrong form and numbers that are too large get different messages. 2147483648 is
  // one above the largest 32-bit int, and 1e40 fits a double but not a float, whose limit is about
  // 3.4e38. An empty value is refused even for a string.
  const Case cases[] = {
      {{{"show", "1.5"}}, "Zelkor: argument SHOW expects an int, got \"1.5\""},
      {{{"show", "2147483648"}}, "Zelkor: argument SHOW expects an int in 32-bit range, got \"2147483648\""},
      {{{"show", " 1"}}, "Zelkor: argument SHOW expects an int, got \" 1\""},
      {{{"show", "0x10"}}, "Zelkor: argument SHOW expects an int, got \"0x10\""},
      {{{"show", "-"}}, "Zelkor: argument SHOW expects an int, got \"-\""},
      {{{"info", "yes"}}, "Zelkor: argument INFO expects a bool (true, false, 1 or 0), got \"yes\""},
      {{{"fx", "abc"}}, "Zelkor: argument FX expects a float, got \"abc\""},
      {{{"fx", "1.5 "}}, "Zelkor: argument FX expects a float, got \"1.5 \""},
      {{{"fx", "0x1p3"}}, "Zelkor: argument FX expects a float, got \"0x1p3\""},
      {{{"fx", "1e"}}, "Zelkor: argument FX expects a float, got \"1e\""},
      {{{"fx", "1e40"}}, "Zelkor: argument FX expects a float in single-precision range, got \"1e40\""},
      {{{"fx", ""}}, "Zelkor: argument FX has an empty value"},
      {{{"label", ""}}, "Zelkor: argument LABEL has an empty value"},
      {{{"foo", "1"}}, "Zelkor: no argument named \"foo\"; valid arguments: FX, FY, SHOW, INFO, LABEL"},
      {{{"FX", "1"}, {"fx", "2"}}, "Zelkor: argument FX given twice"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    ArgumentBinder binder("Zelkor", signature);
    EXPECT_EQ(ScriptErrorOf([&] { binder.Bind({clip}, c.named); }), c.message);
  }
}

TEST_F(BinderTest, PositionalValuesFillTheUnnamedParametersOnly) {
  ArgumentBinder binder("Zelkor", signature);
  // An unnamed parameter is reported by its position, counted from 1.
  EXPECT_EQ(ScriptErrorOf([&] { binder.Bind({}, {}); }), "Zelkor: missing argument 1 (a clip)");
  EXPECT_EQ(ScriptErrorOf([&] {
              // The 2.0 must not spill over into FX: a named parameter is filled by name only, and
              // the signature has a single unnamed one.
              binder.Bind({clip, AVSValue(2.0)}, {});
            }),
            "Zelkor: too many unnamed arguments (2 given, 1 expected)");
  EXPECT_EQ(ScriptErrorOf([&] { binder.Bind({AVSValue(3)}, {}); }),
            "Zelkor: argument 1 expects a clip, got an int");
  // An empty PClip still has the clip type, so the type check alone would let it through.
  EXPECT_EQ(ScriptErrorOf([&] { binder.Bind({PClip()}, {}); }),
            "Zelkor: argument 1 expects a clip, got an empty clip handle");
  const Signature clipOnly = Signature::Parse("Echo", "c");
  ArgumentBinder echo("Echo", clipOnly);
  EXPECT_EQ(ScriptErrorOf([&] {
              // With no named parameters there is nothing to list, so the message ends
              // differently.
              echo.Bind({clip}, {{"n", "1"}});
            }),
            "Echo: no argument named \"n\"; Echo takes no named arguments");
}

TEST_F(BinderTest, TypedValuesAreCheckedTheSameWay) {
  ArgumentBinder binder("Zelkor", signature);
  // No text is parsed here. The int 20 is accepted for the float FX and keeps its type, just as
  // the text "20" does.
  const std::vector<AVSValue> args =
      binder.BindValues({clip}, {{"fx", AVSValue(20)}, {"FY", AVSValue(2.5)}, {"Info", AVSValue(true)}});
  ExpectBound(args[1], {'i', 20});
  ExpectBound(args[2], {'f', 2.5});
  ExpectBound(args[4], {'b', 1});
  EXPECT_FALSE(args[3].Defined());

  struct Case {
    std::vector<NamedValue> named;
    const char* message;
  };
  // Int to float is the one mix of types accepted. A typed 1 is no bool, although the text "1" is,
  // and an undefined value given by name is an error and does not count as omitted.
  const Case cases[] = {
      {{{"SHOW", AVSValue(1.5)}}, "Zelkor: argument SHOW expects an int, got a float"},
      {{{"INFO", AVSValue(1)}}, "Zelkor: argument INFO expects a bool, got an int"},
      {{{"FX", AVSValue(true)}}, "Zelkor: argument FX expects a float, got a bool"},
      {{{"LABEL", AVSValue(clip)}}, "Zelkor: argument LABEL expects a string, got a clip"},
      {{{"FX", AVSValue()}}, "Zelkor: argument FX expects a float, got no value"},
      {{{"fx", AVSValue(1)}, {"FX", AVSValue(2)}}, "Zelkor: argument FX given twice"},
      {{{"bar", AVSValue(1)}},
       "Zelkor: no argument named \"bar\"; valid arguments: FX, FY, SHOW, INFO, LABEL"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    EXPECT_EQ(ScriptErrorOf([&] { binder.BindValues({clip}, c.named); }), c.message);
  }
}

TEST(Binder, StringValuesStayValidWhileTheBinderLives) {
  std::string text;
  std::vector<NamedText> named;
  // Forty strings make storage that grows by moving its elements show up. Short texts usually sit
  // inside the std::string object itself, so moving it would leave earlier values pointing at the
  // old place.
  for (int i = 0; i < 40; ++i) {
    text += "[S" + std::to_string(i) + "]s";
    named.push_back({"s" + std::to_string(i), "value " + std::to_string(i)});
  }
  const Signature signature = Signature::Parse("Strings", text);
  ArgumentBinder binder("Strings", signature);
  // The signature has named parameters only, so s0 to s39 land at indexes 0 to 39.
  const std::vector<AVSValue> args = binder.Bind({}, named);
  named.clear();  // the binder keeps its own copies
  for (int i = 0; i < 40; ++i) {
    SCOPED_TRACE(i);
    EXPECT_STREQ(args[i].AsString(), ("value " + std::to_string(i)).c_str());
  }
}

}  // namespace
}  // namespace zelkor
