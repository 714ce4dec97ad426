// The filter arguments that decide how the command runs the filter, bound as the filter's
// instances bind them.
#include <gtest/gtest.h>

#include "cli/filter_arguments.h"
#include "frameserver/script_error.h"

namespace zelkor {
namespace {

const Signature kSignature = Signature::Parse("Zelkor", "c[FX]f[SHOW]i[INFO]b[MEASURE]b");

TEST(FilterArgumentsTest, PlannerMeasuresOnlyForPlainFiltering) {
  struct Case {
    std::vector<NamedText> arguments;
    bool measures;
    bool accumulates;
  } cases[] = {
      {{}, true, false},
      {{{"fx", "12"}}, true, false},
      {{{"MEASURE", "false"}}, false, false},
      {{{"measure", "0"}}, false, false},
      {{{"Measure", "TRUE"}}, true, false},
      {{{"info", "true"}}, false, false},
      {{{"show", "1"}}, false, false},
      {{{"SHOW", "2"}}, false, true},
      {{{"show", "+2"}}, false, true},
      {{{"show", "-1"}}, false, false},
      {{{"show", "0"}, {"info", "false"}}, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.empty() ? std::string("none")
                                     : c.arguments[0].first + "=" + c.arguments[0].second);
    const BoundFilterArguments bound("Zelkor", kSignature, c.arguments);
    EXPECT_EQ(bound.PlannerMeasures(), c.measures);
    EXPECT_EQ(bound.AccumulatesOverFrames(), c.accumulates);
  }
}

// What the binder refuses is refused here with its message, before any instance exists.
TEST(FilterArgumentsTest, RefusesWhatTheBinderRefuses) {
  struct Case {
    std::vector<NamedText> arguments;
    const char* message;
  } cases[] = {
      {{{"show", " 2"}}, "Zelkor: argument SHOW expects an int, got \" 2\""},
      {{{"show", "2x"}}, "Zelkor: argument SHOW expects an int, got \"2x\""},
      {{{"measure", "yes"}}, "Zelkor: argument MEASURE expects a bool (true, false, 1 or 0), got \"yes\""},
      {{{"info", "1"}, {"INFO", "0"}}, "Zelkor: argument INFO given twice"},
      {{{"bogus", "1"}}, "Zelkor: no argument named \"bogus\"; valid arguments: FX, SHOW, INFO, MEASURE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    try {
      BoundFilterArguments bound("Zelkor", kSignature, c.arguments);
      ADD_FAILURE() << "accepted";
    } catch (const ScriptError& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
}

// A plug-in without these parameters runs with the filter's defaults.
TEST(FilterArgumentsTest, MissingParametersTakeTheDefaults) {
  const Signature other = Signature::Parse("Other", "c[FX]f");
  const BoundFilterArguments bound("Other", other, {{"fx", "3"}});
  EXPECT_TRUE(bound.PlannerMeasures());
  EXPECT_FALSE(bound.AccumulatesOverFrames());
}

// The values every instance is made from: typed once, in signature order, only those given.
TEST(FilterArgumentsTest, ValuesAreTypedOnceInSignatureOrder) {
  const BoundFilterArguments bound("Zelkor", kSignature, {{"measure", "false"}, {"Fx", "12"}, {"SHOW", "1"}});
  const std::vector<NamedValue>& v = bound.Values();
  ASSERT_EQ(v.size(), 3u);
  EXPECT_EQ(v[0].first, "FX");
  EXPECT_TRUE(v[0].second.IsInt()) << "an integer text stays an int, which counts as a float";
  EXPECT_EQ(v[0].second.AsInt(), 12);
  EXPECT_EQ(v[1].first, "SHOW");
  EXPECT_EQ(v[1].second.AsInt(), 1);
  EXPECT_EQ(v[2].first, "MEASURE");
  EXPECT_TRUE(v[2].second.IsBool());
  EXPECT_FALSE(v[2].second.AsBool());
}

}  // namespace
}  // namespace zelkor
