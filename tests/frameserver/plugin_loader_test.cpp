/*
 * Loads real shared libraries into a ScriptEnvironment and checks what the loader reports,
 * registers and removes. The first test feeds it paths and libraries that cannot serve and looks
 * for parts of the error text. The fixture loads the echo plug-in, whose function passes N on as
 * the cache range of its clip, so a value can be followed from Invoke through the binder into the
 * library and back out of the MemoryClip. Destroying the Plugin must take its functions out of the
 * environment again.
 */
#include "frameserver/plugin_loader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include "frameserver/memory_clip.h"
#include "test_support.h"

namespace zelkor {
namespace {

using test_support::ScriptErrorOf;

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

TEST(PluginLoading, ReportsLibrariesThatCannotServe) {
  const std::string notALibrary = ::testing::TempDir() + "frameserver_not_a_library.so";
  // The temporary stream closes at the end of this statement, so the text is on disk before the
  // loader opens the file.
  std::ofstream(notALibrary) << "plain text\n";
  struct Case {
    std::string path;
    std::vector<std::string> parts;  // all of these appear in the message
  };
  // The cases run from a path that does not exist to an entry that throws. A bare file name is
  // refused with a hint to write "./", since dlopen looks up a name without a slash on its search
  // path and not in the current directory.
  const Case cases[] = {
      {"/nonexistent-dir/libnothing.so",
       {"cannot load plug-in \"/nonexistent-dir/libnothing.so\": ", "No such file"}},
      {"libzelkor.so", {"\"libzelkor.so\" has no directory part", "\"./libzelkor.so\""}},
      {notALibrary, {"cannot load plug-in \"" + notALibrary + "\": "}},
      {NO_ENTRY_PLUGIN, {"\"" NO_ENTRY_PLUGIN "\" has no entry AvisynthPluginInit2"}},
      {NULL_ENTRY_PLUGIN, {"\"" NULL_ENTRY_PLUGIN "\": AvisynthPluginInit2 returned no description"}},
      {THROWING_PLUGIN,
       {"plug-in \"" THROWING_PLUGIN "\" failed to initialise: Thrower: refused to load (100% sure)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // A new environment for each case, declared outside the lambda so that it survives the throw
    // and its function list can still be read.
    ScriptEnvironment env;
    const std::string message = ScriptErrorOf([&] { Plugin plugin(c.path, env); });
    for (const std::string& part : c.parts) EXPECT_TRUE(Contains(message, part)) << message;
    // A failed entry leaves nothing registered, even what it added before failing.
    EXPECT_TRUE(env.Functions().Names().empty());
  }
  std::remove(notALibrary.c_str());
}

class EchoPluginTest : public ::testing::Test {
 protected:
  VideoInfo vi = test_support::MakeInfo(CS_YUY2, 4, 2);
  ScriptEnvironment env;
  // Members are destroyed in reverse order, so the plug-in goes before env, which it registered
  // its function in.
  std::unique_ptr<Plugin> plugin = std::make_unique<Plugin>(ECHO_PLUGIN, env);
  // 4x2 YUY2 at two bytes a pixel makes 16 bytes.
  PClip source = MakeMemoryClip(vi, {FrameBytes{std::vector<uint8_t>(16, 9), {}, {}}});
  MemoryClip& memory = static_cast<MemoryClip&>(*source);
};

TEST_F(EchoPluginTest, RegistersAndKeepsItsDescription) {
  EXPECT_EQ(plugin->Description(), "`Echo' test plugin");
  EXPECT_EQ(plugin->FunctionNames(), std::vector<std::string>{"Echo"});
  EXPECT_EQ(plugin->Path(), ECHO_PLUGIN);
  ASSERT_NE(env.Functions().Find("echo"), nullptr);
  EXPECT_EQ(env.Functions().Find("echo")->signatureText, "c[N]i");
}

TEST_F(EchoPluginTest, InvokeBindsAndCallsThroughTheLoadedLibrary) {
  AVSValue result = env.Invoke("echo", {source}, {{"n", "7"}});
  // Echo returns the clip it was given, so the very same object must come back through the
  // library.
  EXPECT_EQ(result.AsClip().get(), source.get());
  EXPECT_EQ(memory.LastCacheRange(), 7);

  env.Invoke("Echo", {source});
  EXPECT_EQ(memory.LastCacheRange(), 7);  // N omitted: the plug-in sees no value

  // -1 is a valid int, so it passes the binder and the plug-in refuses it. The "x" below already
  // fails in the binder.
  EXPECT_EQ(ScriptErrorOf([&] {
              env.Invoke("Echo", {source}, {{"N", "-1"}});
            }),
            "Echo: N must not be negative, got -1");
  EXPECT_EQ(ScriptErrorOf([&] {
              env.Invoke("Echo", {source}, {{"N", "x"}});
            }),
            "Echo: argument N expects an int, got \"x\"");
}

TEST_F(EchoPluginTest, UnloadingRemovesItsFunctions) {
  plugin.reset();
  EXPECT_EQ(env.Functions().Find("Echo"), nullptr);
  EXPECT_TRUE(Contains(ScriptErrorOf([&] { env.Invoke("Echo", {source}); }), "no function named \"Echo\""));
}

}  // namespace
}  // namespace zelkor
