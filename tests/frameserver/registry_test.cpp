/*
 * Checks the table of script functions: lookup by name, replacement and removal. Names match in
 * any case, and a later Add under the same name takes the place of the earlier one. Each Add
 * returns a serial, and Remove needs both the name and that serial, so an owner whose function has
 * been replaced cannot remove its successor. NextSerial and AddedSince together list what was
 * registered after a given point.
 */
#include "frameserver/registry.h"

#include <gtest/gtest.h>

#include "test_support.h"

namespace zelkor {
namespace {

// Two separate functions, so that comparing `apply` shows which registration is in force; the
// tests do not call them.
AVSValue First(AVSValue, void*, IScriptEnvironment*) { return AVSValue(1); }
AVSValue Second(AVSValue, void*, IScriptEnvironment*) { return AVSValue(2); }

TEST(FunctionRegistry, FindsNamesInAnyCase) {
  FunctionRegistry registry;
  int data = 0;
  registry.Add("Zelkor", "c[FX]f", First, &data);
  for (const char* name : {"Zelkor", "zelkor", "ZELKOR"}) {
    SCOPED_TRACE(name);
    const RegisteredFunction* found = registry.Find(name);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->name, "Zelkor");
    EXPECT_EQ(found->signatureText, "c[FX]f");
    EXPECT_EQ(found->signature.Params().size(), 2u);
    EXPECT_EQ(found->apply, &First);
    EXPECT_EQ(found->userData, &data);
  }
  // A prefix of a registered name is no match.
  EXPECT_EQ(registry.Find("Zelko"), nullptr);
}

TEST(FunctionRegistry, ALaterRegistrationReplacesAndABadOneKeepsTheOld) {
  FunctionRegistry registry;
  const uint64_t first = registry.Add("Echo", "c", First, nullptr);
  const uint64_t second = registry.Add("ECHO", "c[N]i", Second, nullptr);
  EXPECT_GT(second, first);
  // One entry remains, under the spelling of the later registration.
  EXPECT_EQ(registry.Names(), std::vector<std::string>{"ECHO"});
  EXPECT_EQ(registry.Find("echo")->apply, &Second);

  // The signature lacks its closing bracket. The throw must leave the existing entry as it was.
  EXPECT_THROW(registry.Add("Echo", "c[N", First, nullptr), ScriptError);
  EXPECT_EQ(registry.Find("echo")->apply, &Second);
}

TEST(FunctionRegistry, RemovesOnlyTheEntryWithTheGivenSerial) {
  FunctionRegistry registry;
  registry.Add("Old", "c", First, nullptr);
  // Taken after Old and before Echo, so AddedSince leaves out the first and returns the second.
  const uint64_t mark = registry.NextSerial();
  const uint64_t echo = registry.Add("Echo", "c", First, nullptr);
  const std::vector<const RegisteredFunction*> added = registry.AddedSince(mark);
  ASSERT_EQ(added.size(), 1u);
  EXPECT_EQ(added[0]->name, "Echo");

  const uint64_t replaced = registry.Add("Echo", "c", Second, nullptr);
  EXPECT_FALSE(registry.Remove("Echo", echo));  // a stale owner must not drop the new one
  EXPECT_NE(registry.Find("Echo"), nullptr);
  EXPECT_TRUE(registry.Remove("echo", replaced));
  EXPECT_EQ(registry.Find("Echo"), nullptr);
  EXPECT_NE(registry.Find("Old"), nullptr);
}

}  // namespace
}  // namespace zelkor
