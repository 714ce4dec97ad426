// The README's recipes, run as written with the command built here on PATH as zelkor, each
// in a folder of its own holding a tape.mkv with a wave, hum bars and AAC sound: each gives
// a clean.mkv with every frame, the sound, and the interference gone. The GStreamer recipe
// runs in tests/gst, where the built plug-in is registered.
#include <gtest/gtest.h>

#include <string>

#include "tests/cli/readme_recipes.h"

namespace zelkor {
namespace {

using namespace test_support;

TEST(ReadmeRecipesTest, EveryRecipeRunsAsWritten) {
  if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
  int run = 0;
  for (const std::string& recipe : ReadmeRecipes()) {
    if (recipe.find("gst-launch-1.0") != std::string::npos) continue;
    SCOPED_TRACE(recipe);
    const TempDir scratch;
    const std::string dir = scratch.Path();
    ASSERT_TRUE(MakeTape(dir));
    ASSERT_EQ(
        RunShell("cd " + dir + " && mkdir -p bin && ln -s " + std::string(ZELKOR_COMMAND) + " bin/zelkor",
                 dir)
            .status,
        0);
    WriteFileBytes(dir + "/recipe.sh", recipe);
    const RunResult r = RunShell(
        "cd " + dir + " && PATH=" + dir + "/bin:$PATH bash -e -o pipefail recipe.sh < /dev/null > recipe.out",
        dir);
    ASSERT_EQ(r.status, 0) << r.err;
    ExpectACleanTape(dir, 15.0);
    ++run;
  }
  EXPECT_GE(run, 2) << "the README's ffmpeg recipes were not found";
}

}  // namespace
}  // namespace zelkor
