// The README's GStreamer recipe, run as written (gst-launch-1.0 on the built plug-in, under
// the sanitizers with their runtimes first) on a tape.mkv with a wave, hum bars and AAC
// sound: the clean.mkv it writes has every frame, the sound, and the interference gone.
#include <gtest/gtest.h>

#include <string>

#include "tests/cli/readme_recipes.h"

namespace zelkor {
namespace {

using namespace test_support;

// gst-launch-1.0 as the recipe names it, with the sanitizers' runtimes first when the
// build has them (what it and the system's plug-ins keep at exit is not ours).
std::string Launcher() {
  const std::string preload = GST_LAUNCH_PRELOAD;
  return preload.empty()
             ? "gst-launch-1.0"
             : "LD_PRELOAD=" + preload + " ASAN_OPTIONS=$ASAN_OPTIONS:detect_leaks=0 gst-launch-1.0";
}

TEST(ReadmeGstRecipeTest, TheGStreamerRecipeRunsAsWritten) {
  if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
  int run = 0;
  for (std::string recipe : ReadmeRecipes()) {
    if (recipe.rfind("gst-launch-1.0 ", 0) != 0) continue;
    SCOPED_TRACE(recipe);
    recipe = Launcher() + recipe.substr(std::string("gst-launch-1.0").size());
    const TempDir scratch;
    const std::string dir = scratch.Path();
    ASSERT_TRUE(MakeTape(dir));
    WriteFileBytes(dir + "/recipe.sh", recipe);
    const RunResult r = RunShell("cd " + dir + " && bash -e recipe.sh < /dev/null > recipe.out", dir);
    ASSERT_EQ(r.status, 0) << r.err << ReadFileBytes(dir + "/recipe.out");
    ExpectACleanTape(dir, 15.0);
    ++run;
  }
  EXPECT_EQ(run, 1) << "the README's GStreamer recipe was not found";
}

}  // namespace
}  // namespace zelkor
