// The built library as a frame server sees it: its dynamic symbols and what its entry
// registers.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "plugin_test_support.h"

namespace zelkor {
namespace {

// Names of the symbols the library defines in its dynamic symbol table.
std::vector<std::string> DefinedDynamicSymbols(const std::string& path) {
  // Error messages from nm are merged into the output, so a failed run yields entries that do not
  // match instead of an empty list.
  const std::string command = "nm -D --defined-only '" + path + "' 2>&1";
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  if (!pipe) return {"(nm could not be started)"};
  std::string output;
  char chunk[256];
  while (fgets(chunk, sizeof chunk, pipe.get())) output += chunk;
  std::vector<std::string> names;
  std::istringstream lines(output);
  // Lines are split only after all chunks are joined, so a line longer than the 255 characters
  // fgets takes at a time stays whole.
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    std::string address, kind, name;
    // A defined symbol prints as address, kind and name; a line with fewer fields is kept as an
    // entry so that the comparison fails and shows it.
    if (fields >> address >> kind >> name)
      names.push_back(name);
    else
      names.push_back("(unexpected nm line) " + line);
  }
  return names;
}

TEST(PluginLibrary, ExportsOnlyItsEntry) {
  EXPECT_EQ(DefinedDynamicSymbols(ZELKOR_PLUGIN_PATH), std::vector<std::string>{"AvisynthPluginInit2"});
}

using PluginRegistration = test_support::LoadedPlugin;

TEST_F(PluginRegistration, RegistersZelkorWithItsSignatureAndDescribesItself) {
  EXPECT_EQ(plugin.Description(), "`Zelkor' Zelkor plugin");
  EXPECT_EQ(plugin.FunctionNames(), std::vector<std::string>{"Zelkor"});
  const RegisteredFunction* function = env.Functions().Find("Zelkor");
  ASSERT_NE(function, nullptr);
  EXPECT_EQ(function->name, "Zelkor");
  // The clip is the leading c, and 26 named arguments follow in the order of the indices 1 to 26
  // that BindSettings reads, so moving one here shifts what it binds.
  EXPECT_EQ(function->signatureText,
            "c[FX]f[FY]f[DX]f[DY]f[SHARP]f[FX2]f[FY2]f[DX2]f[DY2]f[SHARP2]f[FX3]f[FY3]f[DX3]f"
            "[DY3]f[SHARP3]f[FX4]f[FY4]f[DX4]f[DY4]f[SHARP4]f[CUTX]f[CUTY]f[PLANE]i[SHOW]i"
            "[INFO]b[MEASURE]b");
  EXPECT_EQ(function->userData, nullptr);
}

}  // namespace
}  // namespace zelkor
