// The command under limits on threads and memory: what cannot be had is a message and
// status 1, or fewer instances said on stderr, never an abort; an input without frames makes
// nothing of the filter's.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

#include "tests/cli/command_runner.h"

namespace zelkor::test_support {
namespace {

// Runs the line in the scratch folder.
class EngineLimitsTest : public SmallInputCommandTest {
 protected:
  RunResult Here(const std::string& line) { return RunShell("cd '" + dir + "' && " + line, dir); }
};

// Each line of stderr is one of the command's (or the filter's) messages.
[[maybe_unused]] void ExpectOnlyMessages(const std::string& err) {  // unused where the sanitizers skip
  std::istringstream lines(err);
  for (std::string line; std::getline(lines, line);)
    EXPECT_TRUE(line.rfind("zelkor: ", 0) == 0 || line.rfind("Zelkor: ", 0) == 0) << line;
}

TEST_F(EngineLimitsTest, AnAddressSpaceTooSmallForTheThreadsNeverAborts) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer reserves more address space than the limits allow";
#else
  const std::string header = "YUV4MPEG2 W1920 H1080 F25:1 C420jpeg";
  WriteFileBytes(dir + "/hd.y4m", PatternY4m(header, 1920 * 1080 * 3 / 2, 4));
  struct Command {
    const char* name;
    std::string line;
  };
  const Command commands[] = {
      {"clean", Zelkor() + " hd.y4m OUT -j 14 fx=10 fy=10 measure=false"},
      {"subtract", std::string(ZELKOR_COMMAND) + " subtract --no-progress hd.y4m OUT -j 14"},
  };
  for (const Command& c : commands) {
    std::string line = c.line;
    const std::string reference = Here(line.replace(line.find("OUT"), 3, "ref.y4m")).status == 0
                                      ? ReadFileBytes(dir + "/ref.y4m")
                                      : std::string();
    ASSERT_FALSE(reference.empty()) << c.name;
    for (int kib : {250000, 400000, 600000, 800000, 1200000}) {
      SCOPED_TRACE(std::string(c.name) + " under ulimit -v " + std::to_string(kib));
      std::string limited = c.line;
      limited.replace(limited.find("OUT"), 3, "out.y4m");
      std::remove((dir + "/out.y4m").c_str());
      const RunResult r = Here("ulimit -v " + std::to_string(kib) + "; " + limited);
      ASSERT_TRUE(r.status == 0 || r.status == 1) << r.status << " " << r.err;
      ExpectOnlyMessages(r.err);
      // A failed run keeps what it wrote: the header and whole frames, as a run over a damaged
      // input does, never a part of a frame.
      const std::string out = Exists(dir + "/out.y4m") ? ReadFileBytes(dir + "/out.y4m") : std::string();
      if (r.status == 0) {
        EXPECT_EQ(out, reference);
      } else if (!out.empty()) {
        const size_t header = reference.find('\n') + 1, frame = (reference.size() - header) / 4;
        EXPECT_EQ((out.size() - header) % frame, 0u) << r.err;
        EXPECT_EQ(reference.compare(0, out.size(), out), 0) << r.err;
      }
    }
  }
#endif
}

// A 52-byte header of 16384 x 16384 16-bit 4:4:4 frames, and no frame: the output is the
// header, and neither the search nor the instances take memory for frames that never come.
TEST_F(EngineLimitsTest, AHugeHeaderWithoutFramesCostsNoFrames) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit allows";
#else
  const std::string stream = "YUV4MPEG2 W16384 H16384 F25:1 C444p16 XYSCSS=444P16\n";
  WriteFileBytes(dir + "/empty.y4m", stream);
  const std::string limit = "ulimit -v 300000; ";
  const std::string subtract = std::string(ZELKOR_COMMAND) + " subtract --no-progress ";
  const struct {
    const char* name;
    std::string line;
  } cases[] = {
      {"search in a file", limit + subtract + "empty.y4m out.y4m"},
      {"search in a pipe", limit + "cat empty.y4m | " + subtract + "- out.y4m"},
      {"given waves", limit + subtract + "empty.y4m out.y4m --wave 10:10"},
      {"given waves from a pipe", limit + "cat empty.y4m | " + subtract + "- out.y4m --wave 10:10"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::remove((dir + "/out.y4m").c_str());
    const RunResult r = Here(c.line);
    EXPECT_EQ(r.status, 0) << r.err;
    ExpectOnlyMessages(r.err);
    EXPECT_EQ(r.err.find("running "), std::string::npos) << r.err;
    EXPECT_EQ(ReadFileBytes(dir + "/out.y4m"), stream);
  }
#endif
}

}  // namespace
}  // namespace zelkor::test_support
