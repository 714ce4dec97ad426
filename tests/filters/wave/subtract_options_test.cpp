// subtract's option table: every row a host offers reads its default, takes the values it
// documents and refuses others with a reason, and the texts the hosts show come from it.
#include "filters/wave/subtract_options.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>
#include <string>

namespace zelkor {
namespace {

// Both sets rely on insert's second being false for a value already held, so the row that repeats
// a name is the one that fails.
TEST(SubtractOptionTable, NamesAreUniqueAndEveryRowReachesAHost) {
  std::set<std::string> names, properties;
  for (const SubtractOption& o : SubtractOptionTable()) {
    SCOPED_TRACE(o.name);
    EXPECT_TRUE(names.insert(o.name).second);
    EXPECT_NE(o.hosts & (kCommandOption | kElementProperty), 0u);
    if (o.hosts & kElementProperty) {
      // Properties have a set of their own, so a property may share its text with an option's name
      // but not with another property.
      EXPECT_TRUE(properties.insert(o.property).second);
    }
    if (o.kind == SubtractOptionKind::Choice) {
      EXPECT_NE(FindChoice(o, o.fallback), nullptr);
    }
    EXPECT_NE(CommandHelp(o).find(o.help), std::string::npos);
    EXPECT_NE(SubtractOptionsMarkdown().find(o.help), std::string::npos);
  }
}

TEST(SubtractOptionTable, ReadsWhatItDocumentsAndRefusesTheRest) {
  struct Case {
    const char* option;
    const char* value;
    bool taken;
  } cases[] = {
      {"wave", "40.52:-30.27", true}, {"wave", "20.1:15.3:v", true}, {"wave", "12", false},
      {"wave", "0:2", false},  // a hum bar
      {"plane", "all", true},         {"plane", "u", true},          {"plane", "q", false},
      {"fields", "auto", true},       {"fields", "off", true},       {"fields", "both", false},
      {"hum", "auto", true},          {"hum", "off", true},          {"hum", "1.5:0.03", true},
      {"hum", "sideways", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.option) + " " + c.value);
    const SubtractOption& o = SubtractOptionNamed(c.option);
    // The pointer is called below, so a null one must end the test here.
    ASSERT_NE(o.read, nullptr);
    // Fresh for each case, so nothing an earlier value stored can affect this one.
    WaveFilterOptions options;
    // read returns the reason for a refusal, and empty text means the value was taken: "12" for
    // wave must give a reason, "20.1:15.3:v" none.
    EXPECT_EQ(o.read(c.value, options).empty(), c.taken);
  }
  WaveFilterOptions options;
  ASSERT_EQ(SubtractOptionNamed("plane").read("v", options), "");
  EXPECT_EQ(options.plane, 2);
  ASSERT_EQ(SubtractOptionNamed("fields").read("on", options), "");
  EXPECT_EQ(options.fields, FieldsMode::On);
  ASSERT_EQ(SubtractOptionNamed("wave").read("20.1:15.3:v", options), "");
  // Guards the indexing below; it also shows that the plane and fields reads into the same options
  // added no wave.
  ASSERT_EQ(options.waves.size(), 1u);
  EXPECT_EQ(options.waves[0].text, "20.1:15.3:v");
  EXPECT_EQ(options.waves[0].wave.plane, 2);
}

// The docs show the table as the code has it.
TEST(SubtractOptionTable, TheDocsHoldTheTableAsItIs) {
  std::ifstream in(std::string(ZELKOR_SOURCE_DIR) + "/docs/subtract.md");
  ASSERT_TRUE(in) << "docs/subtract.md";
  // The extra parentheses around the first iterator keep this from being parsed as a function
  // declaration.
  const std::string docs((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Other text may surround the table, but the table itself must match exactly, so a changed help
  // text fails here until the docs follow.
  EXPECT_NE(docs.find(SubtractOptionsMarkdown()), std::string::npos)
      << "docs/subtract.md should hold, as it is:\n" << SubtractOptionsMarkdown();
}

}  // namespace
}  // namespace zelkor
