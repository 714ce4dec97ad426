// The command against what a deliberate attack and a careless user found: files written
// over one another, frame ranges past the end, huge claimed sizes, signals, plug-ins that
// hand back nothing, windows over zero frequency and the argument a range message means.
// Each row checks the status, the message, and that every file is as it should be.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "tests/cli/command_runner.h"

namespace zelkor {
namespace {

using namespace test_support;

// Put into a file before a run that must leave it alone, then compared whole afterwards. It is not
// a Y4M stream, so a truncated file, a lone header or a finished clip in its place would each fail
// the comparison.
constexpr const char* kOldOutput = "an earlier result that must survive";

// The offset of the first FRAME line: k420Header carries no line end of its own, hence the 1 for
// the newline. Tests cut and compare streams from here, frame 0 being the kFrameWithLine bytes
// that follow.
size_t HeaderBytes() { return std::string(k420Header).size() + 1; }

// Adds nothing to its base. The tests take input, output, dir and Run from there and count on
// input holding 3 frames, numbered 0 to 2; a test that needs another picture size or length writes
// its own clip over input or beside it.
class HardeningTest : public SmallInputCommandTest {};

// Every written file against the input and against each other.
TEST_F(HardeningTest, FilesThatWouldOverwriteOneAnotherAreRefusedBeforeAnyIsTouched) {
  // The input's bytes before the first case. Each case compares against this copy, so damage done
  // by one of them also shows in those that follow.
  const std::string before = ReadFileBytes(input);
  ASSERT_EQ(symlink(input.c_str(), (dir + "/in-link.y4m").c_str()), 0);
  ASSERT_EQ(symlink((dir + "/out.y4m").c_str(), (dir + "/out-link.png").c_str()), 0);  // dangling for now
  // The rows reach one file by different spellings: the same path, a symbolic link, /./ in the
  // path, a descriptor under /proc/self/fd and a standard stream. The row with OUTPUT on standard
  // output redirects with >>, because a plain > would have the shell empty the old result before
  // the command starts, and the check for kOldOutput would fail whatever the command did.
  struct Case {
    const char* name;
    // Decides both the setup and the check: true puts kOldOutput into output first and expects it
    // back, false expects that the refused run made no output.
    bool outputExists;
    std::string line;
    // Looked up as a part of stderr, so a row may give the whole message or just the end that
    // names the clash.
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
    // Status 2 is the usage error: the names clash on the command line itself, before the input's
    // content matters. Trouble found in the input or in a file gives 1 in the tests below.
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(ReadFileBytes(input), before) << "the input was changed";
    if (c.outputExists)
      EXPECT_EQ(ReadFileBytes(output), kOldOutput) << "the output was changed";
    else
      EXPECT_FALSE(Exists(output)) << "an output was made";
    EXPECT_FALSE(Exists(dir + "/s.png"));
    // Clears what this case left, so that the next one starts without an output. The rows with a
    // dangling link and with an output yet to be made depend on that.
    std::remove(output.c_str());
  }
  // Distinct files still work, /dev/null twice included.
  const RunResult fine = Run(input + " /dev/null fx=0 fy=0 --png 0:/dev/null --png 1:" + dir + "/s.png");
  // /dev/null stands here as OUTPUT and as a snapshot in one run, which the check for equal files
  // has to let through.
  EXPECT_EQ(fine.status, 0) << fine.err;
}

TEST_F(HardeningTest, DemoRefusesAFolderItCannotUseAndNamesThatClash) {
  // A plain file where a folder is expected. It serves as DIR and as the parent of a DIR, and its
  // one byte is checked at the end.
  WriteFileBytes(dir + "/file", "x");
  const std::string demo = std::string(ZELKOR_COMMAND) + " demo ";
  // The link after.png points to input.y4m in the same folder, which does not exist. The clash
  // therefore has to be found from names that lead to one place, before the demo has made its
  // sample there.
  ASSERT_EQ(
      RunShell("mkdir " + dir + "/planted && ln -s input.y4m " + dir + "/planted/after.png", dir).status, 0);
  struct Case {
    const char* name;
    // A word of the shell line, not a bare path: '' is how the shell passes an empty argument.
    // Within the table's values, dir still means the fixture's folder.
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
  // The refusal came before the sample clip was made: a write to either name would have created
  // this file, as after.png leads to it too.
  EXPECT_FALSE(Exists(dir + "/planted/input.y4m"));
}

// Nothing is created or truncated before the first frame is read whole,
// and a range must start inside the input.
TEST_F(HardeningTest, ARunThatWritesNothingLeavesAnExistingOutputAsItWas) {
  // Three whole frames, from which the cut streams are taken. The first row keeps 100 bytes after
  // the header: 6 go to the FRAME line with its newline, which leaves the 94 of 192 picture bytes
  // in the message. The last row keeps frame 0 whole and 50 bytes of frame 1, so that --frames 1:
  // meets the cut in the first frame it wants.
  const std::string good = PatternY4m(k420Header, k420Picture, 3);
  struct Case {
    const char* name;
    std::string stream;
    // The word PIPE at the end is not passed on; it has the clip fed through standard input.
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
    // Erases from PIPE to the end of the text, so an option written after that word would be lost.
    // INPUT then becomes - with a redirection, where the command has to find the end by reading.
    if (const size_t at = options.find("PIPE"); at != std::string::npos) {
      options.erase(at);
      source = "- <" + source;
    }
    const RunResult r = Run(source + " " + output + " " + options);
    // Status 1, not 2: the command line is well formed, and the trouble shows only when the input
    // is read.
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(ReadFileBytes(output), kOldOutput) << "the output was touched";
  }
  {
    SCOPED_TRACE("FIRST beyond the end, no output before");
    std::remove(output.c_str());
    // The same refusal with no file there before. The output must not be created at all, not even
    // with the header alone.
    const RunResult r = Run(input + " " + output + " --frames 200:300");
    EXPECT_EQ(r.status, 1);
    EXPECT_FALSE(Exists(output)) << "a header-only output was left";
  }
}

TEST_F(HardeningTest, ALastFramePastTheEndProcessesToTheEndAndSaysSo) {
  const std::string all = ReadFileBytes(input);
  // Both ways of giving INPUT must end with the same message and the same bytes, whether or not
  // the command could learn the number of frames ahead.
  for (const char* source : {"file", "pipe"}) {
    SCOPED_TRACE(source);
    const std::string in = std::string(source) == "file" ? input : "- <" + input;
    const RunResult r = Run(in + " " + output + " fx=0 fy=0 --frames 1:300");
    EXPECT_EQ(r.status, 0) << r.err;
    // The whole of stderr is compared. The clip's frames are 0 to 2, so a range of 1:300 writes
    // frames 1 and 2, and the run still counts as a success with status 0.
    EXPECT_EQ(r.err,
              "zelkor: the input ends after frame 2, before frame 300 of --frames: wrote frames 1 to 2\n");
    // The header followed by everything after frame 0. Comparing with input bytes works because
    // fx=0 and fy=0 leave the filter nothing to remove.
    EXPECT_EQ(ReadFileBytes(output),
              all.substr(0, HeaderBytes()) + all.substr(HeaderBytes() + kFrameWithLine));
  }
  // A range inside the input says nothing.
  EXPECT_EQ(Run(input + " " + output + " fx=0 fy=0 --frames 1:2").err, "");
}

// A snapshot outside --frames used to fail only after the whole run.
TEST_F(HardeningTest, ASnapshotOutsideTheRangeIsRefusedBeforeTheRun) {
  // S stands for the snapshot's path in both texts, since the scratch folder is known only at run
  // time.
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
    // Looks for the S between its colons and steps past the first one, so only the letter gives
    // way to the path and the punctuation of the expected message stays.
    message.replace(message.find(":S:") + 1, 1, png);
    const RunResult r = Run(input + " " + output + " fx=0 fy=0 " + options);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, message + "\n");
    // Neither file may exist: the range and the snapshot's frame number are both on the command
    // line, so the clash can be found without opening an output.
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
  // The file ends right after the FRAME line. A 4:2:0 picture of 16384 x 16384 takes 16384 * 16384
  // * 3 / 2 = 402653184 bytes, the number in the message, and none of them is there.
  WriteFileBytes(dir + "/huge.y4m", "YUV4MPEG2 W16384 H16384 F25:1 C420jpeg\nFRAME\n");
  // ulimit -v counts in KiB, so the command gets about 2 GB of address space. Making an instance
  // for the claimed size before reading the frame would run into that limit and end in another
  // message than the one expected.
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
  // Takes MemAvailable from the first line that matches. Where there is no such line the value
  // stays 0, and the assertion below stops the test before a clip size is worked out from it.
  std::ifstream meminfo("/proc/meminfo");
  for (std::string line; std::getline(meminfo, line);)
    if (std::sscanf(line.c_str(), "MemAvailable: %llu kB", &availableKib) == 1) break;
  ASSERT_GT(availableKib, 0u);
  // Twice the samples at which 256 instances of 20 bytes a sample fill the memory.
  const unsigned long long samples = availableKib * 1024 / (20 * 256) * 2;
  const int width = 4096;
  // The height is rounded down to an even number for 4:2:0 and held to 16384. With 16777216 kB
  // available, 256 instances of 20 bytes a sample fill the memory at 3355443 samples; twice that
  // is 6710886, which over a width of 4096 gives 1638 lines, plus 1 is 1639, and the cleared low
  // bit makes it 1638.
  const int height = static_cast<int>(std::min<unsigned long long>(16384, (samples / width + 1) & ~1ull));
  // Reached when the height was capped: 4096 x 16384 samples times 5120 bytes is 320 GiB, and on a
  // machine with more than that available all 256 instances fit, so there would be no message to
  // look for.
  if (256ull * 20 * width * height < availableKib * 1024)
    GTEST_SKIP() << "more memory than 256 instances need";
  const std::string header =
      "YUV4MPEG2 W" + std::to_string(width) + " H" + std::to_string(height) + " F25:1 C420jpeg";
  WriteFileBytes(dir + "/big.y4m", PatternY4m(header, width * height * 3 / 2, 1));
  // One frame is enough, because the number of instances is settled from the picture's size and
  // -j. The plug-in hands the picture through in this mode, as the comparison with the input at
  // the end shows.
  const RunResult r = Run(dir + "/big.y4m " + output + " -j 256 mode=9 --plugin " + FAILING_ZELKOR_PLUGIN);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("zelkor: running "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(" filter instances, not 256: each needs about "), std::string::npos) << r.err;
  // The first line end is also the last character, so stderr is exactly one line. An empty stderr
  // would pass this check, since both sides wrap to the same value, which is why the text is
  // looked for first.
  EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
  EXPECT_EQ(ReadFileBytes(output), ReadFileBytes(dir + "/big.y4m"));
}

// SIGTERM and SIGHUP stop a run as SIGINT does, also while a FIFO is
// being opened; the status is 128 + the signal.
TEST_F(HardeningTest, StopSignalsEndTheRunWithWholeFramesAndTheirStatus) {
  // In these lines the trailing sleep holds the pipe open after the 3 frames, so the command is
  // waiting for more when the signal comes. $! is the last process of the pipeline, the command
  // itself, and wait hands its status on as the line's. The shell reports 143 as well for a
  // process that SIGTERM killed outright; it is the message that shows the command ended in its
  // own way.
  struct Case {
    const char* name;
    // A FIFO row has nobody at the other end, so the command hangs in open, not in a read or
    // write. The snapshot row asks for frame 5 of a clip with 3 frames: the interrupt has to be
    // reported, not a missing snapshot.
    std::string line;
    int status;
    std::string message;
    // True expects output to equal the input, with all 3 frames that came before the signal; false
    // expects no output file. Rows with wholeFramesOfTheInput skip this check.
    bool outputIsInput;
    bool wholeFramesOfTheInput = false;  // `message` then starts the last line
  } cases[] = {
      {"SIGTERM while waiting for input",
       "( cat @IN; sleep 6 ) | @Z - @OUT -j 2 fx=0 fy=0 & pid=$!; sleep 2; kill -TERM $pid; wait $pid",
       128 + SIGTERM, "zelkor: interrupted after 3 frames", true},
      {"SIGTERM before the frame of a snapshot came",
       "( cat @IN; sleep 6 ) | @Z - @OUT -j 2 fx=0 fy=0 --png 5:@DIR/late.png & pid=$!; sleep 2; kill -TERM "
       "$pid; "
       "wait $pid",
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
      // Subtract looks for waves in the 8 frames after each one as it goes: the frames
      // still waiting for theirs when the signal comes may be made or not, but whole.
      {"SIGTERM while subtract waits for the frames after the first ones",
       "( cat @IN; sleep 6 ) | @SUB - @OUT & pid=$!; sleep 2; kill -TERM $pid; wait $pid", 128 + SIGTERM,
       "zelkor: interrupted after ", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::remove(output.c_str());
    // The FIFO rows share one path, and mkfifo fails on a path that exists.
    std::remove((dir + "/fifo").c_str());
    std::string line = c.line;
    // The first pair names its type, and the list's type is deduced from it; the other braces
    // carry none. Each word is replaced until it is gone, so a value must not contain the word it
    // stands for.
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
      // An interrupted search has not seen the whole clip, so it must not state a result for it.
      EXPECT_EQ(r.err.find("no interference found"), std::string::npos) << r.err;
      const std::string in = ReadFileBytes(input), out = ReadFileBytes(output);
      // The size of one frame with its FRAME line, taken from the input's 3 equal frames.
      const size_t header = in.find('\n') + 1, frame = (in.size() - header) / 3;
      // Rounds the output's length down to whole frames and expects just that much of the input.
      // An output of the header, 2 frames and 50 bytes is compared with the header and 2 frames,
      // and fails for the part of a frame.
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
    // An argument of the test plug-in that picks where it hands back nothing: for the clip itself,
    // for frame 0 or for frame 1.
    const char* mode;
    std::string message;
    // What may be in OUTPUT when the run fails. Without a clip nothing is written; without frame 0
    // the header is there already, as the input's first frame had been read whole; without frame
    // 1, frame 0 follows the header.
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
  // Takes the place of the fixture's small clip in this test, as these rows run the filter with
  // real frequencies and windows.
  WriteFileBytes(input, PatternY4m("YUV4MPEG2 W160 H120 F25:1 C420jpeg", 160 * 120 * 3 / 2, 4));
  struct Case {
    const char* arguments;
    // The whole of stderr, so a second warning fails the row. The row with -j 3 would show one
    // given by each instance. The message repeats the arguments with the peak's own suffix, fx3
    // for peak 3.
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
  // Two lines are expected: the filter's own, which begins with Zelkor, and the command's, which
  // begins with zelkor and repeats the argument as it was typed, capitals included. The row dx=1
  // dx4=nan has a valid value in the same group, so naming the group's first argument would not
  // do. NaN compares false with both bounds and is still expected to be refused.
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

// Replaces each @WORD of a shell line with its value.
std::string Expand(std::string line, const std::vector<std::pair<std::string, std::string>>& words) {
  // Words are replaced in the order of the list, and a later word is also replaced inside the
  // values put in for earlier ones. A word that begins another must come after it, and a value
  // that holds its own word would keep this loop running for good.
  for (const auto& [word, value] : words)
    for (size_t at; (at = line.find(word)) != std::string::npos;) line.replace(at, word.size(), value);
  return line;
}

// A Y4M stream of pictures that no compressor shrinks, for outputs that must fill up.
std::string NoiseY4m(const std::string& header, int pictureBytes, int frames) {
  // The fixed seed gives the same stream in each run, as the standard defines the sequence of
  // mt19937. Each byte of the picture takes the low 8 bits of one draw.
  std::mt19937 random(7);
  std::string s = header + "\n";
  for (int f = 0; f < frames; ++f) {
    s += "FRAME\n";
    for (int i = 0; i < pictureBytes; ++i) s += static_cast<char>(random() & 0xFF);
  }
  return s;
}

// With a standard descriptor closed, the next file opened would take its number: OUTPUT
// on fd 2 received the progress line, OUTPUT "-" on a closed fd 1 the input read through <>.
TEST_F(HardeningTest, ClosedStandardDescriptorsAreHeldByDevNull) {
  // The rows say themselves whether progress is shown, since the first one needs the progress
  // line: that is what would land in OUTPUT if the file had been opened as descriptor 2.
  const std::string plain = std::string(ZELKOR_COMMAND) + " --no-wisdom ";
  // In the first row stderr is closed as well, so the status and the file are the only evidence
  // left. The third row opens standard input for reading and writing through <> on a copy of the
  // clip, rw.y4m, so that a stray write cannot harm the input it is compared with.
  struct Case {
    const char* name;
    std::string line;
    std::string kept;  // a file that must hold the input's bytes afterwards
  } cases[] = {
      {"standard output and error closed, with progress", plain + "@IN @OUT --progress fx=0 fy=0 >&- 2>&-",
       "@OUT"},
      {"standard input closed", plain + "--no-progress @IN @OUT fx=0 fy=0 <&-", "@OUT"},
      {"standard output closed, the input read and written through <>",
       "cp @IN @DIR/rw.y4m; " + plain + "--no-progress - - fx=0 fy=0 >&- <> @DIR/rw.y4m", "@DIR/rw.y4m"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::remove(output.c_str());
    const std::vector<std::pair<std::string, std::string>> words = {
        {"@IN", input}, {"@OUT", output}, {"@DIR", dir}};
    const RunResult r = RunShell(Expand(c.line, words), dir);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadFileBytes(Expand(c.kept, words)), ReadFileBytes(input));
  }
}

// The natural slips of a command line: each a usage error that names what was meant,
// and nothing written; what only looks like a slip still works.
TEST_F(HardeningTest, SlipsOfTheCommandLineSayWhatWasMeant) {
  // The length 12 is given because the text starts with zero bytes, at which a plain C string
  // would end. The literal is split after \x18 because the f of ftyp is a hexadecimal digit and
  // would be read as part of the escape.
  WriteFileBytes(dir + "/clip.mp4", std::string("\0\0\0\x18"
                                                "ftypmp42",
                                                12) +
                                        std::string(200, '\0'));
  struct Case {
    const char* name;
    std::string arguments;  // run in dir
    int status;
    std::string message;  // the whole of stderr, one line
    // A leading + means the file must exist after the run; without it the file must not exist, and
    // an empty text checks nothing. The + is cut off before the name is used.
    std::string made;     // a file the run makes, or must not make
  } cases[] = {
      {"a mistyped command", "analyse in.y4m", 2,
       "zelkor: \"analyse\" is neither a command nor a file; did you mean zelkor analyze?", ""},
      {"another mistyped command", "substract in.y4m out.y4m", 2,
       "zelkor: \"substract\" is neither a command nor a file; did you mean zelkor subtract?", ""},
      {"arguments before the files", "fx=12 in.y4m out.y4m", 2,
       "zelkor: INPUT \"fx=12\" is no file but looks like a filter argument: INPUT and OUTPUT come first "
       "(zelkor INPUT OUTPUT NAME=VALUE ...)",
       "out.y4m"},
      {"OUTPUT forgotten", "in.y4m fx=12", 2,
       "zelkor: OUTPUT \"fx=12\" looks like the filter argument fx; name the output file before it (zelkor "
       "INPUT OUTPUT NAME=VALUE ...), or write ./fx=12 for a file of that name",
       "fx=12"},
      {"OUTPUT forgotten, the name in capitals", "in.y4m SHARP=3", 2,
       "zelkor: OUTPUT \"SHARP=3\" looks like the filter argument SHARP; name the output file before it "
       "(zelkor INPUT OUTPUT NAME=VALUE ...), or write ./SHARP=3 for a file of that name",
       "SHARP=3"},
      {"a snapshot to standard output", "in.y4m out.y4m --png 0:- fx=0 fy=0", 2,
       "zelkor: --png 0:-: a snapshot goes to a file, not to standard output (write ./- for a file named -)",
       "out.y4m"},
      // A container is read directly; one cut short to its first box is neither.
      {"a broken mp4 as INPUT", "clip.mp4 out.y4m", 1,
       "zelkor: not a Y4M stream (no YUV4MPEG2 signature), nor a container that can be read: \"clip.mp4\" "
       "(Invalid data found when processing input)",
       "out.y4m"},
      {"a file that looks like an argument, named as a path", "in.y4m ./fx=12 fx=0 fy=0", 0, "", "+fx=12"},
      {"a name that is no argument of the filter", "in.y4m take=2 fx=0 fy=0", 0, "", "+take=2"},
      {"a filter argument after --png", "in.y4m out.y4m --png 0:a.png fx=0 fy=0", 0, "", "+a.png"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Lists the files the rows can make. One left by an earlier row would satisfy a + check or
    // break the opposite one, and an existing fx=12 would no longer be a name without a file.
    for (const char* f : {"out.y4m", "fx=12", "SHARP=3", "take=2", "a.png"})
      std::remove((dir + "/" + f).c_str());
    // Runs inside the scratch folder, so that the names stay relative and bare: fx=12 and ./fx=12
    // have to be told apart by how they are typed.
    const RunResult r = RunShell("cd " + dir + " && " + Zelkor() + " " + c.arguments, dir);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(r.err, c.message.empty() ? "" : c.message + "\n");
    if (!c.made.empty() && c.made[0] == '+') {
      EXPECT_TRUE(Exists(dir + "/" + c.made.substr(1)));
    } else if (!c.made.empty()) {
      EXPECT_FALSE(Exists(dir + "/" + c.made)) << "a file was written";
    }
  }
}

// A snapshot that cannot be written used to fail after OUTPUT was truncated to one frame.
TEST_F(HardeningTest, ASnapshotThatCannotBeWrittenLeavesAnExistingOutputAsItWas) {
  ASSERT_EQ(mkdir((dir + "/folder").c_str(), 0755), 0);
  WriteFileBytes(dir + "/file", "x");
  struct Case {
    const char* name;
    // Goes straight after --png 0: on the line, so a value may bring further options with it. The
    // last row uses that to add a second snapshot whose folder is missing.
    std::string png;
    std::string message;
  } cases[] = {
      {"a missing folder", dir + "/none/s.png",
       "zelkor: cannot write PNG \"" + dir + "/none/s.png\": No such file or directory"},
      {"a directory", dir + "/folder", "zelkor: cannot write PNG \"" + dir + "/folder\": Is a directory"},
      {"below a file", dir + "/file/s.png",
       "zelkor: cannot write PNG \"" + dir + "/file/s.png\": Not a directory"},
      {"the second snapshot", dir + "/s.png --png 1:" + dir + "/none/t.png",
       "zelkor: cannot write PNG \"" + dir + "/none/t.png\": No such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFileBytes(output, kOldOutput);
    const RunResult r = Run(input + " " + output + " fx=0 fy=0 --png 0:" + c.png);
    // Status 1, as the command line is in order and it is the file system that refuses.
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.err, c.message + "\n");
    EXPECT_EQ(ReadFileBytes(output), kOldOutput) << "the output was touched";
    // In the row with two snapshots this path can be written and only the other cannot, so a check
    // that creates the first file and leaves it behind would show here.
    EXPECT_FALSE(Exists(dir + "/s.png"));
  }
}

// A pipe, FIFO or device written twice mixes two streams in one; only the devices that
// keep nothing may be named twice.
TEST_F(HardeningTest, StreamsNamedTwiceAreRefused) {
  // Nobody opens its other end. The rows that name it must be refused before the command opens it,
  // as opening a FIFO for reading alone or writing alone waits for the other side.
  ASSERT_EQ(mkfifo((dir + "/fifo").c_str(), 0644), 0);
  struct Case {
    const char* name;
    // Where a line ends in | cat, pipefail makes the pipeline return the command's status in place
    // of cat's 0. The message is expanded too, with @DIR as the one word it may hold.
    std::string line;
    int status;
    std::string message;
  } cases[] = {
      {"a snapshot to /dev/stdout with OUTPUT -",
       "set -o pipefail; @Z @IN - --png 0:/dev/stdout fx=0 fy=0 | cat > @DIR/stream", 2,
       "zelkor: --png 0:/dev/stdout is the same file as OUTPUT - (standard output)"},
      {"a snapshot into the input's pipe",
       "set -o pipefail; cat @IN | @Z - @OUT --png 0:/dev/stdin fx=0 fy=0", 2,
       "zelkor: --png 0:/dev/stdin is the same file as INPUT - (standard input)"},
      {"INPUT and OUTPUT the same FIFO", "@Z @DIR/fifo @DIR/fifo fx=0 fy=0", 2,
       "zelkor: OUTPUT @DIR/fifo is the same file as INPUT @DIR/fifo"},
      {"OUTPUT and a snapshot the same FIFO", "@Z @IN @DIR/fifo --png 0:@DIR/fifo fx=0 fy=0", 2,
       "zelkor: --png 0:@DIR/fifo is the same file as OUTPUT @DIR/fifo"},
      {"the same terminal by two names", "@Z @IN @OUT --png 0:/dev/tty --png 1:/dev/tty fx=0 fy=0", 2,
       "zelkor: --png 1:/dev/tty is the same file as --png 0:/dev/tty"},
      {"analyze's picture into its report", "set -o pipefail; @A @IN --png /dev/stdout | cat > @DIR/report",
       2, "zelkor: --png /dev/stdout is the same file as the report on - (standard output)"},
      {"/dev/null for everything", "@Z @IN /dev/null --png 0:/dev/null --png 1:/dev/null fx=0 fy=0", 0, ""},
  };
  // In a terminal of its own (script's), /dev/tty and the terminal's own name are one.
  if (std::system("command -v script >/dev/null 2>&1") == 0) {
    SCOPED_TRACE("the controlling terminal by two names");
    // The inner shell works out $(tty), the terminal's own name beside /dev/tty. Status and stderr
    // go to files, because what script prints is thrown away.
    const std::string line = Zelkor() + " " + input + " " + output +
                             " --png 0:/dev/tty --png 1:$(tty) fx=0 fy=0 2>" + dir + "/tty-err; echo $? > " +
                             dir + "/tty-status";
    // Written to a script file so that $(tty) and $? reach the inner shell as they stand, without
    // a further layer of quoting.
    WriteFileBytes(dir + "/in-terminal.sh", line + "\n");
    RunShell("script -qec 'bash " + dir + "/in-terminal.sh' /dev/null >/dev/null", dir);
    EXPECT_EQ(ReadFileBytes(dir + "/tty-status"), "2\n");
    EXPECT_NE(ReadFileBytes(dir + "/tty-err").find("is the same file as --png 0:/dev/tty"), std::string::npos)
        << ReadFileBytes(dir + "/tty-err");
    EXPECT_FALSE(Exists(output));
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The row's name decides: one that speaks of a terminal is left out where /dev/tty does not
    // exist.
    if (std::string(c.name).find("terminal") != std::string::npos && access("/dev/tty", F_OK) != 0) continue;
    const RunResult r = RunShell(Expand(c.line, {{"@Z", Zelkor()},
                                                 {"@A", std::string(ZELKOR_COMMAND) + " analyze"},
                                                 {"@IN", input},
                                                 {"@OUT", output},
                                                 {"@DIR", dir}}),
                                 dir);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(r.err, c.message.empty() ? "" : Expand(c.message, {{"@DIR", dir}}) + "\n");
    if (c.status != 0) {
      EXPECT_FALSE(Exists(output));
    }
  }
}

// A socket as both standard input and output (an inetd or session socket) is its two
// directions, not one file named twice.
TEST_F(HardeningTest, OneSocketMayBeStandardInputAndOutput) {
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // The child's standard input and output become the same end of the pair. Both original
    // descriptors are closed afterwards, as a copy of the test's own end left open in the child
    // would keep the input from ever ending.
    dup2(pair[1], STDIN_FILENO);
    dup2(pair[1], STDOUT_FILENO);
    close(pair[0]);
    close(pair[1]);
    execl(ZELKOR_COMMAND, ZELKOR_COMMAND, "--no-wisdom", "--no-progress", "-", "-", "fx=0", "fy=0", nullptr);
    // Reached only when the command could not be started. _exit leaves without running the exit
    // handlers the child has inherited from the test program.
    _exit(127);
  }
  // The test's copy of the child's end has to go: while it is open, the read loop below would not
  // see the end of the stream after the child has finished.
  close(pair[1]);
  const std::string in = ReadFileBytes(input);
  // The whole clip goes in before anything is read back. That suits an input of 3 small frames,
  // which the socket's buffer holds; with a large one, both sides could end up waiting for the
  // other to read.
  ASSERT_EQ(write(pair[0], in.data(), in.size()), static_cast<ssize_t>(in.size()));
  // Ends the command's input while the other direction stays open for its output. Closing the
  // descriptor here would lose the answer.
  shutdown(pair[0], SHUT_WR);
  std::string out;
  char buffer[4096];
  for (ssize_t n; (n = read(pair[0], buffer, sizeof buffer)) > 0;) out.append(buffer, static_cast<size_t>(n));
  close(pair[0]);
  int raw = 0;
  ASSERT_EQ(waitpid(pid, &raw, 0), pid);
  EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0);
  EXPECT_EQ(out, in);
}

// Starts the command with its standard output on `out` and its standard error into `err`,
// sends SIGTERM after `wait` seconds and returns its status, or -1 when it still runs five
// seconds later.
int StatusAfterSigterm(const std::vector<std::string>& arguments, int out, double wait,
                       const std::string& err = "/dev/null") {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out, STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // posix_spawn wants plain char pointers ended by a null. They point into `arguments`, which
  // outlives the call, and argv[0] has to be a path, as posix_spawn does not search PATH.
  std::vector<char*> argv;
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // -2 tells a command that could not be started from one that would not stop, which is -1;
  // neither can equal the 128 + SIGTERM the callers expect.
  if (spawned != 0) return -2;
  usleep(static_cast<useconds_t>(wait * 1e6));
  kill(pid, SIGTERM);
  // 50 looks, a tenth of a second apart, make the five seconds. With WNOHANG waitpid returns 0
  // while the command still runs. An exit with status 143 and a death by SIGTERM both come back as
  // 143.
  for (int tenth = 0; tenth < 50; ++tenth) {
    int raw = 0;
    if (waitpid(pid, &raw, WNOHANG) == pid) return WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    usleep(100000);
  }
  // Ends a command that ignored the signal and collects it, so that it does not go on holding the
  // test's files and FIFOs.
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  return -1;
}

// An output that takes nothing (its reader stalled) used to hold the run past every stop
// signal but SIGKILL, unless it was a pipe.
TEST_F(HardeningTest, StopSignalsEndWritesThatBlock) {
  const std::string big = dir + "/big.y4m";
  // 24 frames of 460800 picture bytes are about 11 MB, far more than a socket, terminal or FIFO
  // takes without a reader, so the write is blocked when the signal arrives. The noise matters for
  // the snapshots: a PNG that compressed well could fit into the FIFO and never block.
  WriteFileBytes(big, NoiseY4m("YUV4MPEG2 W640 H480 F25:1 C420jpeg", 640 * 480 * 3 / 2, 24));
  const std::vector<std::string> command = {
      ZELKOR_COMMAND, "--no-wisdom", "--no-progress", "-j", "2", big, "-", "fx=0", "fy=0"};
  {
    SCOPED_TRACE("OUTPUT a socket that takes nothing");
    // pair[0] stays open and unread until the command has ended. Were it closed, the write would
    // fail at once and there would be no blocked one to interrupt.
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    EXPECT_EQ(StatusAfterSigterm(command, pair[1], 1.0), 128 + SIGTERM);
    close(pair[0]);
    close(pair[1]);
  }
  {
    SCOPED_TRACE("OUTPUT a terminal whose reader stalls");
    // A pseudo-terminal whose master side is never read. O_NOCTTY keeps it from becoming the test
    // program's controlling terminal.
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    const int terminal = open(ptsname(master), O_RDWR | O_NOCTTY);
    ASSERT_GE(terminal, 0);
    EXPECT_EQ(StatusAfterSigterm(command, terminal, 1.0), 128 + SIGTERM);
    close(terminal);
    close(master);
  }
  {
    SCOPED_TRACE("a --png FIFO whose reader stalls");
    const std::string fifo = dir + "/png-fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    const int stalled = open(fifo.c_str(), O_RDWR);  // a reader that never reads
    ASSERT_GE(stalled, 0);
    // The pictures go to /dev/null, which takes everything, so the snapshot is the one write that
    // can hold the run.
    const int out = open("/dev/null", O_WRONLY);
    std::vector<std::string> withPng = command;
    withPng.push_back("--png");
    withPng.push_back("0:" + fifo);
    EXPECT_EQ(StatusAfterSigterm(withPng, out, 1.0), 128 + SIGTERM);
    close(out);
    close(stalled);
  }
  {
    SCOPED_TRACE("a --png FIFO without a reader");
    const std::string fifo = dir + "/png-fifo-2";
    // Without a reader the command waits in opening the FIFO, a different place from the write
    // that blocks in the block above.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    const int out = open("/dev/null", O_WRONLY);
    std::vector<std::string> withPng = command;
    withPng.push_back("--png");
    withPng.push_back("0:" + fifo);
    EXPECT_EQ(StatusAfterSigterm(withPng, out, 1.0), 128 + SIGTERM);
    close(out);
  }
}

// The progress line is off, so stderr holds messages alone and tests can compare it.
std::string Subtract() { return std::string(ZELKOR_COMMAND) + " subtract --no-progress"; }

// --log, --removed and --timeline were opened without a look at INPUT, OUTPUT or each other:
// --log INPUT emptied the clip before anything was checked, --timeline OUTPUT turned it
// into a PNG, and a second stream went into standard output; every one exited 0.
TEST_F(HardeningTest, SideOutputsThatWouldOverwriteAnotherFileAreRefusedBeforeAnyIsTouched) {
  const std::string before = ReadFileBytes(input);
  ASSERT_EQ(symlink(input.c_str(), (dir + "/in-link.y4m").c_str()), 0);
  // A hard link has no target to follow and shares no path with the input; what the two names have
  // in common is the file itself, its device and inode.
  ASSERT_EQ(link(input.c_str(), (dir + "/in-hard.y4m").c_str()), 0);
  ASSERT_EQ(mkfifo((dir + "/fifo").c_str(), 0644), 0);
  struct Case {
    const char* name;
    bool outputExists;
    // The row with an output yet to be made goes up from the scratch folder and back in by its
    // last name. The path differs from OUTPUT's as text, and there is no file to compare, so the
    // folder has to be resolved.
    std::string line;
    std::string message;
    // Each row leaves this at 2, the usage error.
    int status = 2;
  } cases[] = {
      {"--log over the input", false, "@S @IN @OUT --log @IN",
       "zelkor: --log @IN is the same file as INPUT @IN"},
      {"--timeline over the input", false, "@S @IN @OUT --timeline @IN",
       "zelkor: --timeline @IN is the same file as INPUT @IN"},
      {"--removed over the input through a symbolic link", false, "@S @IN @OUT --removed @DIR/in-link.y4m",
       "zelkor: --removed @DIR/in-link.y4m is the same file as INPUT @IN"},
      {"--log over the input through a hard link", false, "@S @IN @OUT --log @DIR/in-hard.y4m",
       "zelkor: --log @DIR/in-hard.y4m is the same file as INPUT @IN"},
      {"--removed over the input read from standard input", false, "@S - @OUT --removed @IN < @IN",
       "zelkor: --removed @IN is the same file as INPUT - (standard input)"},
      {"--log over the input with given waves", false, "@S @IN @OUT --wave 3:1 --log @IN",
       "zelkor: --log @IN is the same file as INPUT @IN"},
      {"--timeline over an existing output", true, "@S @IN @OUT --timeline @OUT",
       "zelkor: --timeline @OUT is the same file as OUTPUT @OUT"},
      {"--log over an existing output", true, "@S @IN @OUT --log @DIR/./out.y4m",
       "zelkor: --log @DIR/./out.y4m is the same file as OUTPUT @OUT"},
      {"--removed over an output yet to be made", false,
       "@S @IN @OUT --removed @DIR/../" + dir.substr(dir.rfind('/') + 1) + "/out.y4m",
       "is the same file as OUTPUT @OUT"},
      {"--removed on standard output with OUTPUT -", false, "@S @IN - --removed - > @DIR/stream",
       "zelkor: --removed - (standard output) is the same file as OUTPUT - (standard output)"},
      {"--log into the stream on standard output", false, "@S @IN - --log /dev/stdout > @DIR/stream",
       "zelkor: --log /dev/stdout is the same file as OUTPUT - (standard output)"},
      {"--log and --removed one file", false, "@S @IN @OUT --log @DIR/side --removed @DIR/side",
       "zelkor: --removed @DIR/side is the same file as --log @DIR/side"},
      {"--timeline and a snapshot one file", false, "@S @IN @OUT --png 0:@DIR/side --timeline @DIR/side",
       "zelkor: --timeline @DIR/side is the same file as --png 0:@DIR/side"},
      {"--removed and OUTPUT one FIFO", false, "@S @IN @DIR/fifo --removed @DIR/fifo",
       "zelkor: --removed @DIR/fifo is the same file as OUTPUT @DIR/fifo"},
      {"--timeline to standard output", false, "@S @IN @OUT --timeline -",
       "zelkor: --timeline -: a timeline goes to a file, not to standard output (write ./- for a file named "
       "-)"},
  };
  const std::vector<std::pair<std::string, std::string>> words = {
      {"@S", Subtract()}, {"@IN", input}, {"@OUT", output}, {"@DIR", dir}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.outputExists) WriteFileBytes(output, kOldOutput);
    const RunResult r = RunShell(Expand(c.line, words), dir);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_NE(r.err.find(Expand(c.message, words)), std::string::npos) << r.err;
    EXPECT_EQ(ReadFileBytes(input), before) << "the input was changed";
    if (c.outputExists)
      EXPECT_EQ(ReadFileBytes(output), kOldOutput) << "the output was changed";
    else
      EXPECT_FALSE(Exists(output)) << "an output was made";
    EXPECT_FALSE(Exists(dir + "/side"));
    // The shell's > makes this file before the command starts, so its existence proves nothing; it
    // has to be empty.
    EXPECT_FALSE(Exists(dir + "/stream") && !ReadFileBytes(dir + "/stream").empty())
        << "a stream was written";
    std::remove(output.c_str());
    std::remove((dir + "/stream").c_str());
  }
  // Distinct files still work, standard output for one of them and /dev/null for any number.
  const RunResult fine =
      RunShell(Expand("@S @IN @OUT --wave 3:1 --log - --removed @DIR/r.y4m --timeline @DIR/t.png "
                      "--png 0:/dev/null > @DIR/log",
                      words),
               dir);
  EXPECT_EQ(fine.status, 0) << fine.err;
  // The log went to standard output, which no other stream uses in this run. A line for frame 0
  // shows that it arrived there.
  EXPECT_NE(ReadFileBytes(dir + "/log").find("{\"frame\":0,"), std::string::npos);
  EXPECT_EQ(
      RunShell(Expand("@S @IN /dev/null --log /dev/null --removed /dev/null --timeline /dev/null", words),
               dir)
          .status,
      0);
}

// A refused run emptied an existing --log; --removed and --timeline were checked only
// mid-run or after it, and a failure of --removed read as one of OUTPUT ("write error in
// frame 54"). Every file is checked before the run, named in its failure, and left as it
// was by a run that is refused.
TEST_F(HardeningTest, ARefusedRunLeavesEverySideOutputAsItWasAndEachFailureNamesItsFile) {
  ASSERT_EQ(mkdir((dir + "/folder").c_str(), 0755), 0);
  WriteFileBytes(dir + "/file", "x");
  // Keeps the header and 100 bytes, which ends inside frame 0's picture.
  WriteFileBytes(dir + "/cut.y4m", ReadFileBytes(input).substr(0, HeaderBytes() + 100));
  // Three side files that can all be written. In the rows that use it the fault lies in the input
  // or the wave, so each of the files would be ready to be emptied by the time it is found.
  const std::string side = " --log @DIR/l --removed @DIR/r.y4m --timeline @DIR/t.png";
  struct Case {
    const char* name;
    std::string arguments;
    // 1 for an input or a file that fails, 2 for a wave that the command line gets wrong.
    int status;
    std::string message;
  } cases[] = {
      {"frame 0 cut short", "@DIR/cut.y4m @OUT" + side, 1, "zelkor: input truncated in frame 0"},
      {"FIRST beyond the end", "@IN @OUT --frames 200:300" + side, 1,
       "zelkor: --frames: the input has 3 frames, so it has no frame 200"},
      {"a wave the clip cannot hold", "@IN @OUT --wave 9:1" + side, 2,
       "zelkor: --wave 9:1: CX 9 is at or beyond the Nyquist limit"},
      {"--removed into a missing folder",
       "@IN @OUT --log @DIR/l --removed @DIR/none/r.y4m --timeline @DIR/t.png", 1,
       "zelkor: cannot write --removed \"@DIR/none/r.y4m\": No such file or directory"},
      {"--timeline onto a folder", "@IN @OUT --log @DIR/l --removed @DIR/r.y4m --timeline @DIR/folder", 1,
       "zelkor: cannot write --timeline \"@DIR/folder\": Is a directory"},
      {"--log below a file", "@IN @OUT --log @DIR/file/l --removed @DIR/r.y4m --timeline @DIR/t.png", 1,
       "zelkor: cannot write --log \"@DIR/file/l\": Not a directory"},
  };
  const std::vector<std::pair<std::string, std::string>> words = {
      {"@IN", input}, {"@OUT", output}, {"@DIR", dir}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The four files are filled anew for each row, including those a row does not name. In the
    // last three rows one path cannot be written while the others can, so all have to be checked
    // before the first is truncated.
    for (const std::string& f : {output, dir + "/l", dir + "/r.y4m", dir + "/t.png"})
      WriteFileBytes(f, kOldOutput);
    const RunResult r = RunShell(Subtract() + " " + Expand(c.arguments, words), dir);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_NE(r.err.find(Expand(c.message, words)), std::string::npos) << r.err;
    for (const std::string& f : {output, dir + "/l", dir + "/r.y4m", dir + "/t.png"})
      EXPECT_EQ(ReadFileBytes(f), kOldOutput) << f << " was touched";
  }
  // A write that fails names the file it failed on.
  for (const char* option : {"--log", "--removed", "--timeline"}) {
    SCOPED_TRACE(option);
    // /dev/full can be opened, but writes to it fail for want of space. It passes the checks
    // before the run and fails during it, and the message has to name the option and its path.
    const RunResult r =
        RunShell(Subtract() + " " + input + " " + output + " --wave 3:1 " + option + " /dev/full", dir);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("zelkor: " + std::string(option) + " /dev/full: "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("No space left on device"), std::string::npos) << r.err;
  }
}

// A FIFO as --removed, --log or --timeline without a reader, or with one that stalls, held
// the run past SIGINT and SIGTERM: only SIGKILL ended it.
TEST_F(HardeningTest, StopSignalsEndTheWritesOfEverySideOutput) {
  const std::string big = dir + "/big.y4m";
  // 40 frames of 115200 bytes, about 4.6 MB, so that --removed overfills a FIFO long before the
  // clip ends.
  WriteFileBytes(big, NoiseY4m("YUV4MPEG2 W320 H240 F25:1 C420jpeg", 320 * 240 * 3 / 2, 40));
  const int out = open("/dev/null", O_WRONLY);
  ASSERT_GE(out, 0);
  // Eight given waves on each plane, fitted to each field: a log line for each, enough to
  // fill a FIFO within a few frames.
  std::vector<std::string> manyWaves = {"--fields", "on"};
  for (const char* plane : {"y", "u", "v"})
    for (int k = 0; k < 8; ++k) {
      manyWaves.push_back("--wave");
      manyWaves.push_back(std::to_string(3 + k) + ":1:" + plane);
    }
  struct Case {
    const char* name;
    std::string option;
    bool stalledReader;
    std::string clip;
    // Half a second is enough to reach an open that waits for a reader; a stalled reader gets 1.5
    // seconds, as its FIFO must fill first. The timeline row takes the small input, so that the
    // run is over and its FIFO reached within a second.
    double wait;  // before SIGTERM: the timeline is written once the run is over
    std::vector<std::string> more;
  } cases[] = {
      {"--removed without a reader", "--removed", false, big, 0.5, {}},
      {"--removed whose reader stalls", "--removed", true, big, 1.5, {}},
      {"--log without a reader", "--log", false, big, 0.5, {}},
      {"--log whose reader stalls", "--log", true, big, 1.5, manyWaves},
      {"--timeline without a reader", "--timeline", false, input, 1.0, {}},
  };
  int serial = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A FIFO of its own for each case, as mkfifo fails on a path that exists.
    const std::string fifo = dir + "/side-fifo-" + std::to_string(++serial);
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    // Opening for both ways does not wait on Linux and gives the FIFO a reader, so the command's
    // own open succeeds and its writes block once the FIFO is full.
    const int stalled = c.stalledReader ? open(fifo.c_str(), O_RDWR) : -1;  // a reader that never reads
    std::vector<std::string> command = {ZELKOR_COMMAND, "subtract", "--no-progress", "-j", "2",
                                        c.clip,         "-",        c.option,        fifo};
    command.insert(command.end(), c.more.begin(), c.more.end());
    EXPECT_EQ(StatusAfterSigterm(command, out, c.wait, dir + "/err"), 128 + SIGTERM)
        << ReadFileBytes(dir + "/err");
    if (stalled >= 0) close(stalled);
  }
  close(out);
  {
    SCOPED_TRACE("--log - on a pipe whose reader stalls");
    // The read end stays open and unread. Closed, it would turn the blocked write into a broken
    // pipe.
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    std::vector<std::string> command = {
        ZELKOR_COMMAND, "subtract", "--no-progress", "-j", "2", big, "/dev/null", "--log", "-"};
    command.insert(command.end(), manyWaves.begin(), manyWaves.end());
    EXPECT_EQ(StatusAfterSigterm(command, pipeFds[1], 1.5, dir + "/err"), 128 + SIGTERM)
        << ReadFileBytes(dir + "/err");
    close(pipeFds[0]);
    close(pipeFds[1]);
  }
}

// An interrupted run wrote --log and --removed for its frames but no --timeline at all.
TEST_F(HardeningTest, AnInterruptedRunWritesEverySideOutputForTheFramesInOutput) {
  // The clip's 3 frames come at once and the pipe then stays open, so the signal finds the command
  // waiting for frames it would still search for waves. How many of the 3 are written by then is
  // left open; the checks go by what OUTPUT holds.
  const RunResult r = RunShell(Expand("( cat @IN; sleep 6 ) | @S - @OUT --log @DIR/l --removed @DIR/r.y4m "
                                      "--timeline @DIR/t.png & pid=$!; sleep 2; kill -TERM $pid; wait $pid",
                                      {{"@S", Subtract()}, {"@IN", input}, {"@OUT", output}, {"@DIR", dir}}),
                               dir);
  EXPECT_EQ(r.status, 128 + SIGTERM) << r.err;
  EXPECT_NE(r.err.find("zelkor: interrupted after "), std::string::npos) << r.err;
  // The eight bytes that open a PNG file. They show that the timeline was written even though the
  // run was cut short.
  EXPECT_EQ(ReadFileBytes(dir + "/t.png").substr(0, 8), "\x89PNG\r\n\x1a\n");
  const std::string out = ReadFileBytes(output), removed = ReadFileBytes(dir + "/r.y4m");
  // Guards the subtraction below, which is unsigned and would wrap on an output shorter than its
  // header.
  ASSERT_GE(out.size(), HeaderBytes());
  const size_t frames = (out.size() - HeaderBytes()) / kFrameWithLine;
  EXPECT_EQ(removed.size(), out.size()) << "the removed clip holds other frames than OUTPUT";
  const std::string log = ReadFileBytes(dir + "/l");
  // Frames count from 0, so with 2 frames in OUTPUT the log may speak of 0 and 1, and a line for
  // frame 2 would be one too many.
  EXPECT_EQ(log.find("{\"frame\":" + std::to_string(frames) + ","), std::string::npos) << log;
}

// With OUTPUT's reader stalled, an interrupt said "after 56 frames" when 3 had reached it:
// the frames counted were those handed to the writer's buffer.
TEST_F(HardeningTest, AnInterruptCountsTheFramesThatReachedTheOutput) {
  // 2000 frames of 198 bytes are about 396 kB. A Linux FIFO holds 64 KiB by default, some 330 of
  // these frames, so the run stalls long before its end.
  WriteFileBytes(input, PatternY4m(k420Header, k420Picture, 2000));
  const std::string fifo = dir + "/out-fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  const int stalled = open(fifo.c_str(), O_RDWR);
  ASSERT_GE(stalled, 0);
  const int out = open("/dev/null", O_WRONLY);
  EXPECT_EQ(StatusAfterSigterm({ZELKOR_COMMAND, "--no-wisdom", "--no-progress", input, fifo, "fx=0", "fy=0"},
                               out, 1.5, dir + "/err"),
            128 + SIGTERM);
  close(out);
  close(stalled);
  const std::string err = ReadFileBytes(dir + "/err");
  // The starting values differ, so the two numbers cannot agree unless both were read from the
  // message.
  long long after = -1, incomplete = -2;
  ASSERT_EQ(std::sscanf(err.c_str(), "zelkor: interrupted after %lld frames; frame %lld is incomplete",
                        &after, &incomplete),
            2)
      << err;
  // With frames numbered from 0, the frame after N whole ones is frame N, so the two numbers in
  // the message must be equal.
  EXPECT_EQ(after, incomplete) << err;
  EXPECT_LT(after, 2000) << err;
}

// info and analyze waiting on a FIFO or a pipe said "Interrupted system call" with status 1.
TEST_F(HardeningTest, InfoAndAnalyzeStoppedWhileTheyWaitEndWithTheSignalsStatus) {
  struct Case {
    const char* name;
    // Put between single quotes for bash -c below, so a line must not hold a single quote itself.
    // The FIFOs are named f1 to f3 because none is removed between the cases.
    std::string line;
    int status;
  } cases[] = {
      {"info on a FIFO without a writer",
       "mkfifo @DIR/f1; @C info @DIR/f1 & pid=$!; sleep 0.5; kill -TERM $pid; wait $pid", 128 + SIGTERM},
      {"info on a pipe that waits", "sleep 2 | @C info - & pid=$!; sleep 0.5; kill -INT $pid; wait $pid",
       128 + SIGINT},
      {"analyze on a FIFO without a writer",
       "mkfifo @DIR/f2; @C analyze @DIR/f2 & pid=$!; sleep 0.5; kill -TERM $pid; wait $pid", 128 + SIGTERM},
      {"analyze on a pipe that waits",
       "sleep 2 | @C analyze - & pid=$!; sleep 0.5; kill -HUP $pid; wait $pid", 128 + SIGHUP},
      {"analyze --png on a FIFO without a reader",
       "mkfifo @DIR/f3; @C analyze @IN --png @DIR/f3 > /dev/null & pid=$!; sleep 2; kill -TERM $pid; wait "
       "$pid",
       128 + SIGTERM},
  };
  WriteFileBytes(input, PatternY4m("YUV4MPEG2 W64 H48 F25:1 C420jpeg", 64 * 48 * 3 / 2, 4));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // timeout ends a case that hangs after 10 seconds and kills it a second later. Its own status
    // then stands in for the expected one, so the row fails and the test goes on.
    const RunResult r = RunShell(
        "timeout -k 1 10 bash -c " + std::string("'") +
            Expand(c.line, {{"@C", std::string(ZELKOR_COMMAND)}, {"@IN", input}, {"@DIR", dir}}) + "'",
        dir);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_NE(r.err.find("zelkor: interrupted"), std::string::npos) << r.err;
  }
}

// Waves that cannot be removed as given are usage errors before any output.
TEST_F(HardeningTest, WavesThatCannotBeRemovedAsGivenAreRefused) {
  WriteFileBytes(input, PatternY4m("YUV4MPEG2 W64 H48 F25:1 C420jpeg", 64 * 48 * 3 / 2, 2));
  // Waves 3:1 to 11:1. The ninth, 3 + 8 = 11, is the first over the limit, and the message has to
  // name it.
  std::string nine;
  for (int k = 0; k < 9; ++k) nine += " --wave " + std::to_string(3 + k) + ":1";
  struct Case {
    const char* name;
    std::string waves;
    // Where stderr must begin. In the last row the length is that of both directions together: the
    // root of 2 * 2 + 0.5 * 0.5 is 2.06, below the 2.5 cycles the remover needs, though 2:0.5
    // looks close to it.
    std::string message;
  } cases[] = {
      {"the same wave twice", "--wave 10:5 --wave 10:5",
       "zelkor: --wave 10:5: the same wave as --wave 10:5 (CX:CY and its mirror -CX:-CY are one wave)"},
      {"a wave and its mirror", "--wave 10.5:-5 --wave -10.5:5",
       "zelkor: --wave -10.5:5: the same wave as --wave 10.5:-5 (CX:CY and its mirror -CX:-CY are one wave)"},
      {"nine waves on one plane", nine,
       "zelkor: --wave 11:1: more than 8 waves on plane y (at most 8 per plane)"},
      {"a wave too slow to fit", "--wave 0.0001:0",
       "zelkor: --wave 0.0001:0: 0.0001:0 is 0.0001 cycles across the plane; the remover fits waves of 2.5 "
       "cycles "
       "and more (up to the Nyquist limit), slower ones it cannot tell from the picture's own gradients"},
      {"two cycles", "--wave 2:0.5",
       "zelkor: --wave 2:0.5: 2:0.5 is 2.0615528128088303 cycles across the plane"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RunResult r = RunShell(
        std::string(ZELKOR_COMMAND) + " subtract --no-progress " + input + " " + output + " " + c.waves, dir);
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_EQ(r.err.find(c.message), 0u) << r.err;
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
    EXPECT_FALSE(Exists(output));
  }
  // The same wave on two planes is two waves, and eight on a plane are allowed.
  std::string eight;
  // Exactly the limit on plane y. The extra 3:1 on u repeats a wave of y by its numbers, which is
  // allowed because planes are counted and compared separately.
  for (int k = 0; k < 8; ++k) eight += " --wave " + std::to_string(3 + k) + ":1";
  const RunResult r = RunShell(std::string(ZELKOR_COMMAND) + " subtract --no-progress " + input + " " +
                                   output + eight + " --wave 3:1:u",
                               dir);
  EXPECT_EQ(r.status, 0) << r.err;
}

// Samples above the format's largest (12-bit content labelled 10-bit) were taken into the
// fit and every sample of the plane clamped to 1023: now such a plane is left as it came.
TEST_F(HardeningTest, SamplesAboveTheRangeNeitherMoveTheFitNorAreClamped) {
  // Must agree with W96 H64 in the header below, which is written out as text.
  constexpr int kWidth = 96, kHeight = 64;
  std::string stream = "YUV4MPEG2 W96 H64 F25:1 C420p10 XYSCSS=420P10\n";
  for (int f = 0; f < 3; ++f) {
    stream += "FRAME\n";
    // Appends one sample as two bytes, the low one first, the order in which Y4M holds samples of
    // more than 8 bits.
    auto word = [&](int value) {
      stream += static_cast<char>(value & 0xFF);
      stream += static_cast<char>(value >> 8);
    };
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x)
        word(static_cast<int>(2000 + 400 * std::cos(2 * M_PI * (12.0 * x / kWidth + 9.0 * y / kHeight)) +
                              (x * 37 + y * 11 + f) % 23));
    // Both chroma planes, 48 x 32 samples each, at the legal middle value 512, so that luma is the
    // one plane out of range.
    for (int i = 0; i < 2 * (kWidth / 2) * (kHeight / 2); ++i) word(512);
  }
  WriteFileBytes(input, stream);
  struct Case {
    const char* name;
    std::string options;
    std::string note;
  } cases[] = {
      {"given wave", "--wave 12:9",
       "zelkor: wave y 12.00:9.00 found and removed in 0 of 3 frames; left alone: samples above the format's "
       "largest 3"},
      {"searched", "", "zelkor: no interference found in "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RunResult r = RunShell(
        std::string(ZELKOR_COMMAND) + " subtract --no-progress " + input + " " + output + " " + c.options,
        dir);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find(c.note), std::string::npos) << r.err;
    // Compares header, FRAME lines and samples at once. A single sample clamped to 1023 would
    // show.
    EXPECT_EQ(ReadFileBytes(output), stream) << "a sample was changed";
  }
}

// "The output is the input, byte for byte" was said before a failure, and where FRAME
// parameters were dropped: now what is said is said after the run, and holds.
TEST_F(HardeningTest, ACleanClipIsSaidToBeWrittenAsItCameOnlyAfterTheRun) {
  std::mt19937 random(3);
  const int picture = 64 * 48 * 3 / 2;
  // Makes noise between 120 and 127, which holds no wave to find. The frame line is a parameter so
  // that one clip can carry FRAME parameters. The generator runs on from clip to clip, so two
  // clips differ, but each is compared only with its own output.
  auto clip = [&](const std::string& frameLine, int frames) {
    std::string s = "YUV4MPEG2 W64 H48 F25:1 C420jpeg\n";
    for (int f = 0; f < frames; ++f) {
      s += frameLine + "\n";
      for (int i = 0; i < picture; ++i) s += static_cast<char>(120 + random() % 8);
    }
    return s;
  };
  const std::string plain = clip("FRAME", 4);
  struct Case {
    const char* name;
    std::string stream;
    std::string source;  // how INPUT is given
    int status;
    std::string said;  // empty: no "no interference found" at all
    // False for the clip with FRAME parameters: the pictures come back as they were, but the FRAME
    // lines lose their parameters.
    bool same;         // the output is the input byte for byte
  } cases[] = {
      {"a clean file", plain, "@IN", 0, "every picture is written as it came", true},
      {"FRAME parameters dropped", clip("FRAME Ixyz", 4), "@IN", 0, "every picture is written as it came",
       false},
      {"a clean pipe", plain, "- < @IN", 0, "every picture is written as it came", true},
      {"the last frame cut short", plain.substr(0, plain.size() - 100), "- < @IN", 1, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFileBytes(dir + "/clip.y4m", c.stream);
    const RunResult r = RunShell(std::string(ZELKOR_COMMAND) + " subtract --no-progress " +
                                     Expand(c.source, {{"@IN", dir + "/clip.y4m"}}) + " " + output,
                                 dir);
    EXPECT_EQ(r.status, c.status) << r.err;
    if (c.said.empty()) {
      // The input broke off 100 bytes before its end, so the command cannot speak for the whole
      // clip and must not claim that it found nothing.
      EXPECT_EQ(r.err.find("no interference found"), std::string::npos) << r.err;
    } else {
      EXPECT_NE(r.err.find("zelkor: no interference found in "), std::string::npos) << r.err;
      EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
      EXPECT_EQ(r.err.find("byte for byte"), std::string::npos) << r.err;
      // Compares the answer with the expected one, so the row with dropped parameters also fails
      // if the output does equal the input.
      EXPECT_EQ(ReadFileBytes(output) == c.stream, c.same);
    }
  }
}

}  // namespace
}  // namespace zelkor
