// The command against what a deliberate attack and a careless user found: files written
// over one another, frame ranges past the end, huge claimed sizes, signals, plug-ins that
// hand back nothing, windows over zero frequency and the argument a range message means.
// Each row checks the status, the message, and that every file is as it should be.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "tests/cli/command_runner.h"

namespace zelkor {
namespace {

using namespace test_support;

constexpr const char* kOldOutput = "an earlier result that must survive";

size_t HeaderBytes() { return std::string(k420Header).size() + 1; }

class HardeningTest : public SmallInputCommandTest {};

// Every written file against the input and against each other.
TEST_F(HardeningTest, FilesThatWouldOverwriteOneAnotherAreRefusedBeforeAnyIsTouched) {
  const std::string before = ReadFileBytes(input);
  ASSERT_EQ(symlink(input.c_str(), (dir + "/in-link.y4m").c_str()), 0);
  ASSERT_EQ(symlink((dir + "/out.y4m").c_str(), (dir + "/out-link.png").c_str()), 0);  // dangling for now
  struct Case {
    const char* name;
    bool outputExists;
    std::string line;
    std::string message;
  } cases[] = {
      {"--png over the input", false, Zelkor() + " " + input + " " + output + " --png 2:" + input,
       "zelkor: --png 2:" + input + " is the same file as INPUT " + input},
      {"--png over the input through a link", false,
       Zelkor() + " " + input + " " + output + " --png 0:" + dir + "/in-link.y4m",
       "is the same file as INPUT"},
      {"--png over the input read from standard input", false,
       Zelkor() + " - " + output + " --png 0:" + input + " <" + input,
       "is the same file as INPUT - (standard input)"},
      {"--png over the input through /proc/self/fd", false,
       Zelkor() + " " + input + " " + output + " --png 1:/proc/self/fd/3 3<" + input,
       "is the same file as INPUT"},
      {"--png over an existing output", true, Zelkor() + " " + input + " " + output + " --png 1:" + output,
       "zelkor: --png 1:" + output + " is the same file as OUTPUT " + output},
      {"--png over an output yet to be made, another path", false,
       Zelkor() + " " + input + " " + output + " --png 1:" + dir + "/./out.y4m",
       "is the same file as OUTPUT"},
      {"--png through a dangling link to the output", false,
       Zelkor() + " " + input + " " + output + " --png 1:" + dir + "/out-link.png",
       "is the same file as OUTPUT"},
      {"--png over the output on standard output", true,
       Zelkor() + " " + input + " - --png 0:" + output + " >>" + output,
       "is the same file as OUTPUT - (standard output)"},
      {"two --png into one file", false,
       Zelkor() + " " + input + " " + output + " --png 0:" + dir + "/s.png --png 2:" + dir + "/s.png",
       "zelkor: --png 2:" + dir + "/s.png is the same file as --png 0:" + dir + "/s.png"},
      {"analyze --png over its input", false,
       std::string(ZELKOR_COMMAND) + " analyze " + input + " --png " + input,
       "zelkor: --png " + input + " is the same file as INPUT " + input},
      {"analyze --png over its standard input", false,
       std::string(ZELKOR_COMMAND) + " analyze - --png " + dir + "/in-link.y4m <" + input,
       "is the same file as INPUT - (standard input)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.outputExists) WriteFileBytes(output, kOldOutput);
    const RunResult r = RunShell(c.line, dir);
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(ReadFileBytes(input), before) << "the input was changed";
    if (c.outputExists)
      EXPECT_EQ(ReadFileBytes(output), kOldOutput) << "the output was changed";
    else
      EXPECT_FALSE(Exists(output)) << "an output was made";
    EXPECT_FALSE(Exists(dir + "/s.png"));
    std::remove(output.c_str());
  }
  // Distinct files still work, /dev/null twice included.
  const RunResult fine = Run(input + " /dev/null fx=0 fy=0 --png 0:/dev/null --png 1:" + dir + "/s.png");
  EXPECT_EQ(fine.status, 0) << fine.err;
}

TEST_F(HardeningTest, DemoRefusesAFolderItCannotUseAndNamesThatClash) {
  WriteFileBytes(dir + "/file", "x");
  const std::string demo = std::string(ZELKOR_COMMAND) + " demo ";
  ASSERT_EQ(
      RunShell("mkdir " + dir + "/planted && ln -s input.y4m " + dir + "/planted/after.png", dir).status, 0);
  struct Case {
    const char* name;
    std::string dir;
    std::string message;
  } cases[] = {
      {"an empty DIR", "''", "zelkor: demo: DIR is empty"},
      {"a file as DIR", dir + "/file",
       "zelkor: demo: cannot use " + dir + "/file as its folder: Not a directory"},
      {"below a file", dir + "/file/sub",
       "zelkor: demo: cannot use " + dir + "/file/sub as its folder: Not a directory"},
      {"a picture linked to the sample", dir + "/planted",
       "is the same file as " + dir + "/planted/input.y4m"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RunResult r = RunShell(demo + c.dir + " >/dev/null", dir);
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
  EXPECT_EQ(ReadFileBytes(dir + "/file"), "x");
  EXPECT_FALSE(Exists(dir + "/planted/input.y4m"));
}

// Nothing is created or truncated before the first frame is read whole,
// and a range must start inside the input.
TEST_F(HardeningTest, ARunThatWritesNothingLeavesAnExistingOutputAsItWas) {
  const std::string good = PatternY4m(k420Header, k420Picture, 3);
  struct Case {
    const char* name;
    std::string stream;
    std::string options;
    std::string message;
  } cases[] = {
      {"frame 0 cut short", good.substr(0, HeaderBytes() + 100), "",
       "zelkor: input truncated in frame 0 (94 of 192 picture bytes)"},
      {"frame 0 without its FRAME line", std::string(k420Header) + "\nGARBAGE\n", "",
       "zelkor: bad frame header in frame 0 (expected FRAME)"},
      {"FIRST beyond the end", good, "--frames 200:300",
       "zelkor: --frames: the input has 3 frames, so it has no frame 200"},
      {"FIRST just past the end", good,
       "--frames 3:", "zelkor: --frames: the input has 3 frames, so it has no frame 3"},
      {"FIRST beyond the end of a pipe", good, "--frames 5:5 PIPE",
       "zelkor: --frames: the input has 3 frames"},
      {"FIRST's frame cut short", good.substr(0, HeaderBytes() + kFrameWithLine + 50),
       "--frames 1:", "zelkor: input truncated in frame 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFileBytes(dir + "/bad.y4m", c.stream);
    WriteFileBytes(output, kOldOutput);
    std::string options = c.options, source = dir + "/bad.y4m";
    if (const size_t at = options.find("PIPE"); at != std::string::npos) {
      options.erase(at);
      source = "- <" + source;
    }
    const RunResult r = Run(source + " " + output + " " + options);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(ReadFileBytes(output), kOldOutput) << "the output was touched";
  }
  {
    SCOPED_TRACE("FIRST beyond the end, no output before");
    std::remove(output.c_str());
    const RunResult r = Run(input + " " + output + " --frames 200:300");
    EXPECT_EQ(r.status, 1);
    EXPECT_FALSE(Exists(output)) << "a header-only output was left";
  }
}

TEST_F(HardeningTest, ALastFramePastTheEndProcessesToTheEndAndSaysSo) {
  const std::string all = ReadFileBytes(input);
  for (const char* source : {"file", "pipe"}) {
    SCOPED_TRACE(source);
    const std::string in = std::string(source) == "file" ? input : "- <" + input;
    const RunResult r = Run(in + " " + output + " fx=0 fy=0 --frames 1:300");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err,
              "zelkor: the input ends after frame 2, before frame 300 of --frames: wrote frames 1 to 2\n");
    EXPECT_EQ(ReadFileBytes(output),
              all.substr(0, HeaderBytes()) + all.substr(HeaderBytes() + kFrameWithLine));
  }
  // A range inside the input says nothing.
  EXPECT_EQ(Run(input + " " + output + " fx=0 fy=0 --frames 1:2").err, "");
}

// A snapshot outside --frames used to fail only after the whole run.
TEST_F(HardeningTest, ASnapshotOutsideTheRangeIsRefusedBeforeTheRun) {
  struct Case {
    const char* options;
    std::string message;
  } cases[] = {
      {"--frames 1:2 --png 0:S", "zelkor: --png 0:S: frame 0 is outside --frames 1:2"},
      {"--frames 0:1 --png 2:S", "zelkor: --png 2:S: frame 2 is outside --frames 0:1"},
      {"--frames 2: --png 1:S", "zelkor: --png 1:S: frame 1 is outside --frames 2:"},
  };
  const std::string png = dir + "/s.png";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    std::string options = c.options, message = c.message;
    options.replace(options.find('S'), 1, png);
    message.replace(message.find(":S:") + 1, 1, png);
    const RunResult r = Run(input + " " + output + " fx=0 fy=0 " + options);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, message + "\n");
    EXPECT_FALSE(Exists(output));
    EXPECT_FALSE(Exists(png));
  }
}

// A tiny file claiming the largest frame fails as truncated, with no instance made
// (one instance alone would take about 5 GB, more than the address space allowed here).
TEST_F(HardeningTest, AHugeClaimedFrameFailsAsTruncatedBeforeAnyInstanceIsMade) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit allows";
#else
  WriteFileBytes(dir + "/huge.y4m", "YUV4MPEG2 W16384 H16384 F25:1 C420jpeg\nFRAME\n");
  const RunResult r =
      RunShell("ulimit -v 2000000; " + Zelkor() + " " + dir + "/huge.y4m " + output + " -j 256", dir);
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(r.err, "zelkor: input truncated in frame 0 (0 of 402653184 picture bytes)\n");
  EXPECT_FALSE(Exists(output));
#endif
}

// The instances are held to what fits into the memory available. The plug-in here
// makes no workspace, but the command plans for the spectral filter's.
TEST_F(HardeningTest, InstancesAreCappedToTheMemoryAvailable) {
  unsigned long long availableKib = 0;
  std::ifstream meminfo("/proc/meminfo");
  for (std::string line; std::getline(meminfo, line);)
    if (std::sscanf(line.c_str(), "MemAvailable: %llu kB", &availableKib) == 1) break;
  ASSERT_GT(availableKib, 0u);
  // Twice the samples at which 256 instances of 20 bytes a sample fill the memory.
  const unsigned long long samples = availableKib * 1024 / (20 * 256) * 2;
  const int width = 4096;
  const int height = static_cast<int>(std::min<unsigned long long>(16384, (samples / width + 1) & ~1ull));
  if (256ull * 20 * width * height < availableKib * 1024)
    GTEST_SKIP() << "more memory than 256 instances need";
  const std::string header =
      "YUV4MPEG2 W" + std::to_string(width) + " H" + std::to_string(height) + " F25:1 C420jpeg";
  WriteFileBytes(dir + "/big.y4m", PatternY4m(header, width * height * 3 / 2, 1));
  const RunResult r = Run(dir + "/big.y4m " + output + " -j 256 mode=9 --plugin " + FAILING_ZELKOR_PLUGIN);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("zelkor: running "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(" filter instances, not 256: each needs about "), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
  EXPECT_EQ(ReadFileBytes(output), ReadFileBytes(dir + "/big.y4m"));
}

// SIGTERM and SIGHUP stop a run as SIGINT does, also while a FIFO is
// being opened; the status is 128 + the signal.
TEST_F(HardeningTest, StopSignalsEndTheRunWithWholeFramesAndTheirStatus) {
  struct Case {
    const char* name;
    std::string line;
    int status;
    std::string message;
    bool outputIsInput;
    bool wholeFramesOfTheInput = false;  // `message` then starts the last line
  } cases[] = {
      {"SIGTERM while waiting for input",
       "( cat @IN; sleep 6 ) | @Z - @OUT -j 2 fx=0 fy=0 & pid=$!; sleep 2; kill -TERM $pid; wait $pid",
       128 + SIGTERM, "zelkor: interrupted after 3 frames", true},
      {"SIGHUP while waiting for input",
       "( cat @IN; sleep 6 ) | @Z - @OUT -j 2 fx=0 fy=0 & pid=$!; sleep 2; kill -HUP $pid; wait $pid",
       128 + SIGHUP, "zelkor: interrupted after 3 frames", true},
      {"SIGINT while a FIFO output is opened",
       "mkfifo @DIR/fifo; @Z @IN @DIR/fifo fx=0 fy=0 & pid=$!; sleep 1; kill -INT $pid; wait $pid",
       128 + SIGINT, "zelkor: interrupted before the first frame; nothing was written", false},
      {"SIGTERM while a FIFO output is opened",
       "mkfifo @DIR/fifo; @Z @IN @DIR/fifo fx=0 fy=0 & pid=$!; sleep 1; kill -TERM $pid; wait $pid",
       128 + SIGTERM, "zelkor: interrupted before the first frame; nothing was written", false},
      {"SIGINT while a FIFO input is opened",
       "mkfifo @DIR/fifo; @Z @DIR/fifo @OUT fx=0 fy=0 & pid=$!; sleep 1; kill -INT $pid; wait $pid",
       128 + SIGINT, "zelkor: interrupted before the first frame; nothing was written", false},
      {"SIGHUP before the first frame came",
       "sleep 5 | @Z - @OUT fx=0 fy=0 & pid=$!; sleep 1; kill -HUP $pid; wait $pid", 128 + SIGHUP,
       "zelkor: interrupted before the first frame; nothing was written", false},
      // Subtract looks for waves in the 11 frames after each one as it goes: the frames
      // still waiting for theirs when the signal comes may be made or not, but whole.
      {"SIGTERM while subtract waits for the frames after the first ones",
       "( cat @IN; sleep 6 ) | @SUB - @OUT & pid=$!; sleep 2; kill -TERM $pid; wait $pid", 128 + SIGTERM,
       "zelkor: interrupted after ", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::remove(output.c_str());
    std::remove((dir + "/fifo").c_str());
    std::string line = c.line;
    for (const auto& [word, value] : {std::pair<std::string, std::string>{
                                          "@SUB", std::string(ZELKOR_COMMAND) + " subtract --no-progress"},
                                      {"@Z", Zelkor()},
                                      {"@IN", input},
                                      {"@OUT", output},
                                      {"@DIR", dir}})
      for (size_t at; (at = line.find(word)) != std::string::npos;) line.replace(at, word.size(), value);
    const RunResult r = RunShell(line, dir);
    EXPECT_EQ(r.status, c.status) << r.err;
    if (c.wholeFramesOfTheInput) {
      EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
      EXPECT_EQ(r.err.find("no interference found"), std::string::npos) << r.err;
      const std::string in = ReadFileBytes(input), out = ReadFileBytes(output);
      const size_t header = in.find('\n') + 1, frame = (in.size() - header) / 3;
      EXPECT_EQ(out, in.substr(0, header + (out.size() - header) / frame * frame));
      continue;
    }
    EXPECT_EQ(r.err, c.message + "\n");
    if (c.outputIsInput)
      EXPECT_EQ(ReadFileBytes(output), ReadFileBytes(input));
    else
      EXPECT_FALSE(Exists(output));
  }
}

// A plug-in that hands back nothing is the plug-in's failure.
TEST_F(HardeningTest, APlugInThatHandsBackNothingFailsWithItsMessage) {
  struct Case {
    const char* mode;
    std::string message;
    size_t outputBytes;
  } cases[] = {
      {"0", "zelkor: the plug-in's Zelkor returned no clip\n", 0},
      {"1", "zelkor: the plug-in's filter returned no picture for frame 0\n", HeaderBytes()},
      {"2", "zelkor: the plug-in's filter returned no picture for frame 1\n", HeaderBytes() + kFrameWithLine},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    std::remove(output.c_str());
    const RunResult r =
        Run(input + " " + output + " -j 1 mode=" + c.mode + " --plugin " + NULL_ZELKOR_PLUGIN);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.err, c.message);
    EXPECT_EQ(ReadFileBytes(output).size(), c.outputBytes);
  }
}

// A window over zero frequency is warned about once, before the first frame.
TEST_F(HardeningTest, AWindowOverZeroFrequencyIsWarnedAboutOnce) {
  WriteFileBytes(input, PatternY4m("YUV4MPEG2 W160 H120 F25:1 C420jpeg", 160 * 120 * 3 / 2, 4));
  struct Case {
    const char* arguments;
    std::string err;
  } cases[] = {
      {"fx=0 fy=0.8 dx=0.3 dy=0.5 sharp=5",
       "zelkor: warning: the search window of peak 1 (fx=0 fy=0.8 dx=0.3 dy=0.5) takes in zero frequency, so "
       "the "
       "filter may remove the picture's mean brightness\n"},
      {"fx3=0.4 fy3=0 dx3=1 dy3=2 -j 3",
       "zelkor: warning: the search window of peak 3 (fx3=0.4 fy3=0 dx3=1 dy3=2) takes in zero frequency, so "
       "the "
       "filter may remove the picture's mean brightness\n"},
      {"", ""},
      {"fx=0 fy=0 dx=50 dy=50", ""},  // inactive: fx 0 and fy 0 take no part
      {"fx=5 fy=0 dx=1 dy=2", ""},    // beside zero, not over it
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    const RunResult r = Run(input + " " + output + " " + c.arguments);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, c.err);
  }
}

// The filter's range message as it is, then the argument and value that failed.
TEST_F(HardeningTest, ARangeMessageIsFollowedByTheArgumentThatFailed) {
  struct Case {
    const char* arguments;
    std::string err;
  } cases[] = {
      {"fx=150",
       "Zelkor: fx,fx2,fx3,fx4 must be from 0.0 to 100.0% !\nzelkor: the argument that fails is fx=150\n"},
      {"fx=5 FY3=-150",
       "Zelkor: fy,fy2,fy3,f4 must be from -100.0 to 100.0% !\nzelkor: the argument that fails is "
       "FY3=-150\n"},
      {"dx=1 dx4=nan",
       "Zelkor: dx,dx2,dx3,dx4 must be from 0.0 to 50.0% !\nzelkor: the argument that fails is dx4=nan\n"},
      {"cuty=301",
       "Zelkor: cuty must be from 0.0 to 300.0% !\nzelkor: the argument that fails is cuty=301\n"},
      {"plane=7", "Zelkor: plane must be 0,1,2\nzelkor: the argument that fails is plane=7\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    const RunResult r = Run(input + " " + output + " " + c.arguments);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, c.err);
    EXPECT_FALSE(Exists(output));
  }
}

}  // namespace
}  // namespace zelkor
