// The man page zelkor(1) against the commands: every option each command's --help lists is
// in it, groff reads it without a warning, and `cmake --install` puts it where man finds
// it; each command answers --help with its usage.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>

#include "tests/cli/command_runner.h"

namespace zelkor {
namespace {

using namespace test_support;

// The man page's text with roff's escaped hyphens as plain ones.
std::string ManPageText() {
  std::string text = ReadFileBytes(std::string(ZELKOR_SOURCE_DIR) + "/docs/zelkor.1");
  for (size_t at = 0; (at = text.find("\\-", at)) != std::string::npos;) text.erase(at, 1);
  return text;
}

// The long options a help text lists: "--name" at the start of its option lines.
std::set<std::string> LongOptions(const std::string& help) {
  std::set<std::string> options;
  for (size_t at = help.find("\n  "); at != std::string::npos; at = help.find("\n  ", at + 1)) {
    const size_t dash = help.find("--", at);
    const size_t lineEnd = help.find('\n', at + 1);
    // The option's own column: the first word, possibly after its short form ("-j,--threads").
    if (dash == std::string::npos || dash > lineEnd || dash > at + 8) continue;
    const size_t end = help.find_first_of(" ,\n", dash);
    options.insert(help.substr(dash, end - dash));
  }
  return options;
}

TEST(ManPageTest, ItHasEveryOptionOfEachCommandsHelp) {
  const TempDir scratch;
  const std::string dir = scratch.Path();
  const std::string page = ManPageText();
  for (const char* command : {"", "subtract ", "analyze ", "info "}) {
    SCOPED_TRACE(command);
    const RunResult r =
        RunShell(std::string(ZELKOR_COMMAND) + " " + command + "--help > " + dir + "/help.txt", dir);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::set<std::string> options = LongOptions(ReadFileBytes(dir + "/help.txt"));
    EXPECT_GE(options.size(), 1u);
    for (const std::string& option : options) EXPECT_NE(page.find(option), std::string::npos) << option;
  }
}

TEST(ManPageTest, GroffReadsItWithoutAWarningAndItIsInstalledForMan) {
  const TempDir scratch;
  const std::string dir = scratch.Path();
  if (std::system("command -v groff >/dev/null 2>&1") == 0) {
    const RunResult r =
        RunShell(std::string("groff -man -Tutf8 -ww -z ") + ZELKOR_SOURCE_DIR + "/docs/zelkor.1", dir);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
  }
  const RunResult installed = RunShell(
      std::string("cmake --install ") + ZELKOR_BINARY_DIR + " --prefix " + dir + "/prefix > /dev/null", dir);
  ASSERT_EQ(installed.status, 0) << installed.err;
  EXPECT_EQ(ReadFileBytes(dir + "/prefix/share/man/man1/zelkor.1"),
            ReadFileBytes(std::string(ZELKOR_SOURCE_DIR) + "/docs/zelkor.1"));
  EXPECT_TRUE(Exists(dir + "/prefix/bin/zelkor"));
}

TEST(ManPageTest, EachCommandAnswersHelpWithItsUsage) {
  const TempDir scratch;
  const std::string dir = scratch.Path();
  struct Case {
    const char* line;
    int status;
    const char* says;  // on stdout for --help, on stderr otherwise
  } cases[] = {
      {"demo --help", 0, "Usage: zelkor demo [DIR]"},
      {"demo -h", 0, "Usage: zelkor demo [DIR]"},
      {"demo --dir", 2, "zelkor: demo: unknown option --dir"},
      {"subtract --help", 0, "Usage: zelkor subtract"},
      {"analyze --help", 0, "Usage: zelkor analyze"},
      {"info --help", 0, "zelkor info"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const RunResult r =
        RunShell("cd " + dir + " && " + ZELKOR_COMMAND + " " + c.line + " > " + dir + "/out.txt", dir);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_NE((c.status == 0 ? ReadFileBytes(dir + "/out.txt") : r.err).find(c.says), std::string::npos);
    // Taken for an option, not for a folder to write the demo into.
    EXPECT_FALSE(Exists(dir + "/--help") || Exists(dir + "/-h") || Exists(dir + "/--dir"));
  }
}

}  // namespace
}  // namespace zelkor
