// The command against bad input of every kind not covered in command_test.cpp: inputs it
// cannot read, frames that break off, refused arguments, plug-ins that cannot serve,
// outputs it cannot write, the input given again as output through a standard stream,
// and a damaged wisdom cache. Each row checks the exit status, the stable part of the
// one-line message, and that no output is left that could pass for a result.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "tests/cli/command_runner.h"

namespace zelkor {
namespace {

using namespace test_support;

// Runs the command on one bad case after another and checks how it fails. Most tests are tables: a
// row supplies a stream, arguments or a plug-in, a loop runs the command, and the exit status and
// message are compared. Status 2 marks a refused command line, status 1 a failure on data, files
// or resources. ExpectRefused serves the tables where a single line is printed and no output may
// appear; the others check by hand because they expect two lines or a partial output. Rows share
// one output path, so a leftover file must be removed before the next row.
class BadInputTest : public SmallInputCommandTest {
 protected:
  // The status, the message on one line, and no output file.
  void ExpectRefused(const RunResult& r, int status, const std::string& message) {
    EXPECT_EQ(r.status, status) << r.err;
    // Only a part of the text is compared, so a row can leave out wording that may differ between
    // systems.
    EXPECT_NE(r.err.find(message), std::string::npos) << r.err;
    // The first newline must also be the last character. Empty output would pass this line, since
    // npos equals 0 - 1, but it fails the search for the message above.
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "not one line: " << r.err;
    EXPECT_FALSE(Exists(output)) << "an output was left behind";
    // Removed even after a failure, so that one bad row does not make the following rows fail as
    // well.
    std::remove(output.c_str());
  }
};

TEST_F(BadInputTest, UnreadableInputsFailBeforeAnyOutput) {
  // PatternY4m takes the header, the bytes of one picture and the number of frames. The sizes fit
  // the header where it gives a full format: 15x8 in 10-bit 4:2:2 has 240 samples of two bytes,
  // 480 in all. The header is then the one thing wrong with the stream.
  struct Case {
    const char* name;
    std::string stream;         // written to bad.y4m
    std::string inputArgument;  // bad.y4m when empty
    std::string message;
  } cases[] = {
      {"missing file", "", dir + "/none.y4m",
       "zelkor: cannot open input \"" + dir + "/none.y4m\": No such file or directory"},
      {"a directory", "", dir, "zelkor: cannot open input \"" + dir + "\": Is a directory"},
      {"empty standard input", "", "- </dev/null", "zelkor: input is empty (no Y4M header)"},
      {"header without its newline", "YUV4MPEG2 W16 H8", "", "zelkor: input ends inside the Y4M header"},
      {"header too long", "YUV4MPEG2 W16 H8 X" + std::string(5000, 'a') + "\n", "",
       "zelkor: Y4M header too long (more than 4096 bytes)"},
      {"duplicated tag", PatternY4m("YUV4MPEG2 W16 H8 W16", k420Picture, 1), "",
       "zelkor: duplicate tag \"W16\" in Y4M header"},
      {"bad frame rate", PatternY4m("YUV4MPEG2 W16 H8 F25:0", k420Picture, 1), "",
       "zelkor: bad frame rate \"F25:0\""},
      {"no width", PatternY4m("YUV4MPEG2 H8", 0, 1), "", "zelkor: Y4M header has no width (W tag)"},
      {"size not a number", PatternY4m("YUV4MPEG2 W16 Hx", 0, 1), "", "zelkor: bad height \"Hx\""},
      {"depth the C tag and XYSCSS disagree on",
       PatternY4m("YUV4MPEG2 W16 H8 C420p10 XYSCSS=420P12", 2 * k420Picture, 1), "",
       "zelkor: bit depth disagrees: \"C420p10\" is 10 bits, \"XYSCSS=420P12\" is 12 bits"},
      {"sampling the C tag and XYSCSS disagree on",
       PatternY4m("YUV4MPEG2 W16 H8 C420jpeg XYSCSS=422", k420Picture, 1), "",
       "zelkor: sampling disagrees: \"C420jpeg\" is 4:2:0, \"XYSCSS=422\" is 4:2:2"},
      {"sampling of a deep C tag and XYSCSS disagree on",
       PatternY4m("YUV4MPEG2 W16 H8 C444p10 XYSCSS=420P10", 2 * 16 * 8 * 3, 1), "",
       "zelkor: sampling disagrees: \"C444p10\" is 4:4:4, \"XYSCSS=420P10\" is 4:2:0"},
      {"odd width in 10-bit 4:2:2", PatternY4m("YUV4MPEG2 W15 H8 C422p10", 480, 1), "",
       "zelkor: odd width 15 (Y4M 4:2:0 and 4:2:2 need an even width)"},
      {"odd height in 16-bit 4:2:0", PatternY4m("YUV4MPEG2 W16 H7 C420p16", 336, 1), "",
       "zelkor: odd height 7 (4:2:0 needs an even height)"},
      {"4:4:4 with alpha", PatternY4m("YUV4MPEG2 W16 H8 C444alpha", 512, 1), "",
       "zelkor: unsupported colour space \"C444alpha\" (supported: C420, C420jpeg"},
      // Unknown tags are copied into the output header, so their bytes must be harmless.
      {"a carriage return in an unknown tag", PatternY4m(std::string(k420Header) + " XA\r", k420Picture, 1),
       "",
       "zelkor: byte 0x0d in Y4M header tag \"XA\\x0d\" (a header holds printable ASCII and spaces only)"},
      {"a NUL in an unknown tag",
       PatternY4m(std::string(k420Header) + " X" + std::string(1, '\0') + "B", k420Picture, 1), "",
       "zelkor: byte 0x00 in Y4M header tag \"X\\x00B\""},
      {"an escape in an unknown tag", PatternY4m(std::string(k420Header) + " X\x1b[2J", k420Picture, 1), "",
       "zelkor: byte 0x1b in Y4M header tag \"X\\x1b[2J\""},
      {"a byte beyond ASCII in an unknown tag",
       PatternY4m(std::string(k420Header) + " X\xc3\xa9", k420Picture, 1), "",
       "zelkor: byte 0xc3 in Y4M header tag \"X\\xc3\\xa9\""},
      {"a DEL in an unknown tag", PatternY4m(std::string(k420Header) + " X\x7f", k420Picture, 1), "",
       "zelkor: byte 0x7f in Y4M header tag \"X\\x7f\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Written for each row, also where inputArgument points elsewhere, so no row can see the
    // stream of the row before.
    WriteFileBytes(dir + "/bad.y4m", c.stream);
    const std::string in = c.inputArgument.empty() ? dir + "/bad.y4m" : c.inputArgument;
    ExpectRefused(Run(in + " " + output), 1, c.message);
  }
}

TEST_F(BadInputTest, FramesThatBreakOffKeepTheCompleteOnesAndFail) {
  // Two complete frames, numbered 0 and 1, so the fault in each tail is reported in frame 2.
  const std::string good = PatternY4m(k420Header, k420Picture, 2);
  struct Case {
    const char* name;
    std::string tail;
    const char* message;
  } cases[] = {
      {"not a frame line", "FRAMX\n" + std::string(k420Picture, 'x'),
       "zelkor: bad frame header in frame 2 (expected FRAME)"},
      {"ends inside the frame line", "FRA",
       "zelkor: input truncated in frame 2 (the stream ends inside its FRAME line)"},
      {"frame line too long", "FRAME " + std::string(5000, 'x') + "\n",
       "zelkor: frame header too long in frame 2 (more than 4096 bytes)"},
      {"a second header", std::string(k420Header) + "\n", "zelkor: bad frame header in frame 2"},
  };
  // One reader thread, and workers reading by position where the file size allows it.
  for (const char* threads : {"-j 2", "-j 6"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + " " + threads);
      // The tail follows directly on the last complete frame, where the next FRAME line is
      // expected.
      WriteFileBytes(dir + "/bad.y4m", good + c.tail);
      // fx=0 fy=0 leaves no peak active, so frames pass unchanged and the output can be compared
      // with the input byte for byte.
      const RunResult r = Run(dir + "/bad.y4m " + output + " " + threads + " fx=0 fy=0");
      EXPECT_EQ(r.status, 1);
      EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
      // Unlike a refusal, a stream that breaks off later leaves its finished part behind. The
      // exact comparison also shows that no piece of the broken frame was written, whichever
      // thread met the fault.
      EXPECT_EQ(ReadFileBytes(output), good) << "exactly the complete frames, unchanged";
    }
  }
}

TEST_F(BadInputTest, RefusedArgumentsLeaveNoOutput) {
  // Packed 4:2:2 has two bytes per pixel, hence 16 * 8 * 2 per picture. The clip is used after the
  // table, where the filter words its plane message differently.
  WriteFileBytes(dir + "/packed.y4m", PatternY4m("YUV4MPEG2 W16 H8 C422", 16 * 8 * 2, 2));
  // Messages that begin with "Zelkor:" come from the filter, those with "zelkor:" from the
  // command. Both kinds have to end with status 2.
  struct Case {
    const char* arguments;
    const char* message;
  } cases[] = {
      {"fx=", "Zelkor: argument FX has an empty value"},
      {"fx=1e39", "Zelkor: argument FX expects a float in single-precision range, got \"1e39\""},
      {"fx=0x10", "Zelkor: argument FX expects a float, got \"0x10\""},
      {"fx=inf", "Zelkor: fx,fx2,fx3,fx4 must be from 0.0 to 100.0% !"},
      {"fy3=nan", "Zelkor: fy,fy2,fy3,f4 must be from -100.0 to 100.0% !"},
      {"dx=50.5", "Zelkor: dx,dx2,dx3,dx4 must be from 0.0 to 50.0% !"},
      {"cutx=-1", "Zelkor: cutx must be from 0.0 to 300.0% !"},
      {"cuty=-inf", "Zelkor: cuty must be from 0.0 to 300.0% !"},
      {"show=99999999999", "Zelkor: argument SHOW expects an int in 32-bit range, got \"99999999999\""},
      {"plane=-1", "Zelkor: plane must be 0,1,2"},
      {"info=yes", "Zelkor: argument INFO expects a bool (true, false, 1 or 0), got \"yes\""},
      {"Sharp=1 SHARP=2", "Zelkor: argument SHARP given twice"},
      {"=5", "zelkor: filter arguments are NAME=VALUE, got \"=5\""},
      {"--bogus", "zelkor: The following argument was not expected: --bogus"},
      {"-j 0", "zelkor: --threads: Value 0 not in range 1 to 256"},
      {"--frames 5:2", "zelkor: --frames 5:2: LAST is before FIRST"},
      {"--frames 1:x", "zelkor: --frames: \"x\" is not a frame number"},
      {"--png x", "zelkor: --png wants FRAME:FILE, got \"x\""},
      {"--progress --no-progress", "zelkor: --progress and --no-progress exclude each other"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    // A refusal by the filter can print two lines, as the packed clip below shows, so the one-line
    // check of ExpectRefused is not used here.
    const RunResult r = Run(input + " " + output + " " + c.arguments);
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_FALSE(Exists(output));
    std::remove(output.c_str());
  }
  {
    // The filter's message, then the command's line naming the argument.
    SCOPED_TRACE("plane of a packed clip");
    const RunResult r = Run(dir + "/packed.y4m " + output + " plane=3");
    EXPECT_EQ(r.status, 2);
    // Compared as a whole, which fixes the order of the two lines and rules out a third.
    EXPECT_EQ(
        r.err,
        "Zelkor: plane must be 0(for Y),1(for U) or 2(for V)\nzelkor: the argument that fails is plane=3\n");
    EXPECT_FALSE(Exists(output));
  }
  {
    SCOPED_TRACE("no OUTPUT");
    // The input is good, so the missing OUTPUT is the only thing to complain about.
    const RunResult r = Run(input);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("zelkor: OUTPUT is required"), std::string::npos) << r.err;
  }
}

TEST_F(BadInputTest, PluginsThatCannotServeFailBeforeAnyOutput) {
  // The file exists and can be read, so it fails as a library and not as a missing path.
  WriteFileBytes(dir + "/text.so", "not a library\n");
  struct Case {
    const char* name;
    std::string plugin;
    std::string message;
  } cases[] = {
      {"not a library", dir + "/text.so", "zelkor: cannot load plug-in \"" + dir + "/text.so\""},
      {"a directory", dir, "zelkor: cannot load plug-in \"" + dir + "\""},
      {"a bare name", "libzelkor.so",
       "zelkor: plug-in path \"libzelkor.so\" has no directory part; write \"./libzelkor.so\""},
      {"no entry", NO_ENTRY_PLUGIN, "has no entry AvisynthPluginInit2"},
      {"an entry that throws", THROWING_PLUGIN, "failed to initialise"},
      {"no Zelkor function", ECHO_PLUGIN, std::string("does not provide Zelkor")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The input and output are good in every row, so a failure can come only from the plug-in.
    const RunResult r = Run(input + " " + output + " --plugin " + c.plugin);
    ExpectRefused(r, 1, c.message);
    // The last three rows look for a fragment from the middle of the message. This makes sure that
    // it still begins as the command's own.
    EXPECT_EQ(r.err.rfind("zelkor: ", 0), 0u) << r.err;
  }
}

// Only the filter's refusal of its arguments is a usage error; what it cannot get while
// its instances are made is a run-time failure. Neither leaves an output.
TEST_F(BadInputTest, InstancesThatCannotBeMadeFailWithTheirStatus) {
  struct Case {
    const char* name;
    // Passed on as the argument mode=, which tells the failing plug-in how to fail.
    const char* mode;
    int status;
    std::string message;
  } cases[] = {
      {"out of memory", "0", 1, "zelkor: out of memory"},
      {"no workspace", "1", 1, "Zelkor: not enough memory for the spectrum workspace"},
      {"a later instance", "2", 1, "Zelkor: instance 2 could not be made"},
      {"arguments refused", "3", 2, "Zelkor: mode 3 is refused"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The third row needs a run with more than one instance, since its failure comes from instance
    // 2 after an earlier one was made.
    const RunResult r =
        Run(input + " " + output + " mode=" + c.mode + " -j 2 --plugin " + FAILING_ZELKOR_PLUGIN);
    // The check for a leftover output matters most for the later instance, where part of the
    // set-up has already succeeded.
    ExpectRefused(r, c.status, c.message);
  }
  // The plug-in itself works: an instance it accepts cleans.
  EXPECT_EQ(Run(input + " " + output + " mode=9 --plugin " + FAILING_ZELKOR_PLUGIN).status, 0);
}

TEST_F(BadInputTest, UnwritableOutputsAreReportedAndNeverPassForAResult) {
  {
    SCOPED_TRACE("a directory");
    // ExpectRefused does not fit here, as it looks at the usual output path and this run names the
    // directory itself.
    const RunResult r = Run(input + " " + dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("zelkor: cannot open output \"" + dir + "\": Is a directory"), std::string::npos)
        << r.err;
  }
  {
    SCOPED_TRACE("a missing folder");
    const std::string missing = dir + "/none/out.y4m";
    const RunResult r = Run(input + " " + missing);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("zelkor: cannot open output \"" + missing + "\": No such file or directory"),
              std::string::npos)
        << r.err;
    // The command must not create the missing folder on its way to failing.
    EXPECT_FALSE(Exists(dir + "/none"));
  }
  {
    // The limit is in blocks of 1024 bytes: one block holds the header and 5 frames.
    SCOPED_TRACE("over the file size limit");
    // Twelve frames replace the fixture's input, so that the clip is larger than the limit.
    WriteFileBytes(input, PatternY4m(k420Header, k420Picture, 12));
    // The limit is set in the shell that starts the command and is inherited by it. By default,
    // going over it raises SIGXFSZ and ends the process; the expected status and message need the
    // write to return an error instead. Frames count from 0, so after five whole frames the error
    // is in frame 5.
    const RunResult r = RunShell("ulimit -f 1; " + Zelkor() + " " + input + " " + output + " fx=0 fy=0", dir);
    EXPECT_EQ(r.status, 1) << "killed by SIGXFSZ instead of reporting? " << r.err;
    EXPECT_NE(r.err.find("zelkor: write error in frame 5: File too large"), std::string::npos) << r.err;
    // With no peak active a finished output would be as long as the input, so a shorter file
    // cannot be taken for a complete one.
    EXPECT_LT(ReadFileBytes(output).size(), ReadFileBytes(input).size());
  }
  {
    SCOPED_TRACE("a snapshot into a missing folder");
    // The video goes to /dev/null, which leaves the snapshot as the one output that can fail.
    const RunResult r = Run(input + " /dev/null --png 0:" + dir + "/none/x.png");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("zelkor: cannot write PNG \"" + dir + "/none/x.png\""), std::string::npos) << r.err;
  }
}

TEST_F(BadInputTest, InputAsOutputIsRefusedThroughEveryPath) {
  // Kept to show after each row that the input was neither truncated nor added to.
  const std::string before = ReadFileBytes(input);
  // Two other names for the same file. Comparing the paths as text would miss both, so the command
  // has to compare the files themselves.
  ASSERT_EQ(symlink(input.c_str(), (dir + "/link.y4m").c_str()), 0);
  ASSERT_EQ(link(input.c_str(), (dir + "/hard.y4m").c_str()), 0);
  struct Case {
    const char* name;
    // Redirections are part of the text and are carried out by the shell. Output is appended with
    // >> because a plain > would empty the input before the command even starts.
    std::string arguments;
    std::string message;
  } cases[] = {
      {"a symbolic link", input + " " + dir + "/link.y4m", "is the same file as INPUT"},
      {"a hard link", input + " " + dir + "/hard.y4m", "is the same file as INPUT"},
      {"input from standard input", "- " + input + " <" + input,
       "zelkor: OUTPUT " + input + " is the same file as INPUT - (standard input)"},
      {"output appended to standard output", input + " - >>" + input,
       "zelkor: OUTPUT - (standard output) is the same file as INPUT"},
      {"both standard streams", "- - <" + input + " >>" + input,
       "zelkor: OUTPUT - (standard output) is the same file as INPUT - (standard input)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The shell accepts arguments after a redirection, so fx=0 fy=0 still reaches the command in
    // the rows that end with one.
    const RunResult r = Run(c.arguments + " fx=0 fy=0");
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    // A refusal that came only after the output was opened for writing would show here as a
    // shortened file.
    EXPECT_EQ(ReadFileBytes(input), before) << "the input was changed";
  }
}

TEST_F(BadInputTest, DamagedWisdomIsIgnoredWithAWarningAndReplaced) {
  const std::string cache = dir + "/cache";
  const std::string wisdom = cache + "/zelkor/wisdom";
  // The folder has to exist before the damaged file can be placed in it.
  ASSERT_EQ(RunShell("mkdir -p " + cache + "/zelkor", dir).status, 0);
  // It opens like a wisdom file and then breaks off into text that cannot be parsed.
  WriteFileBytes(wisdom, "(fftw-3.3.10 fftwf_wisdom #x1234 garbage");
  // XDG_CACHE_HOME points the command at a cache inside the test's directory, so the user's own is
  // neither read nor replaced. Progress is switched off because standard error is compared in full
  // below.
  const std::string command = "XDG_CACHE_HOME=" + cache + " " + ZELKOR_COMMAND + " --no-progress ";
  // Only measuring runs use the cache; with no peak active the frames pass unchanged,
  // whatever plan the planner picks.
  const RunResult damaged = RunShell(command + input + " " + output + " fx=0 fy=0", dir);
  EXPECT_EQ(damaged.status, 0) << damaged.err;
  // Equality, not a search: the warning has to be the only thing printed.
  EXPECT_EQ(damaged.err, "zelkor: warning: ignoring damaged FFTW wisdom file " + wisdom + "\n");
  EXPECT_EQ(ReadFileBytes(output), ReadFileBytes(input));

  // The same command again. It can stay silent only if the first run left a file that loads.
  const RunResult again = RunShell(command + input + " " + output + " fx=0 fy=0", dir);
  EXPECT_EQ(again.status, 0);
  EXPECT_EQ(again.err, "") << "the damaged file should have been replaced";

  // A cache that cannot be written costs a warning, not the run.
  WriteFileBytes(dir + "/file", "");
  // The cache path leads through a regular file, so no folder can be created below it and saving
  // has to fail.
  const RunResult unwritable = RunShell("XDG_CACHE_HOME=" + dir + "/file " + ZELKOR_COMMAND +
                                            " --no-progress " + input + " " + output + " fx=0 fy=0",
                                        dir);
  // The frames are already dealt with by their own rules, so a failed save must not turn into a
  // failed run.
  EXPECT_EQ(unwritable.status, 0);
  EXPECT_NE(
      unwritable.err.find("zelkor: warning: could not save FFTW wisdom to " + dir + "/file/zelkor/wisdom"),
      std::string::npos)
      << unwritable.err;
}

}  // namespace
}  // namespace zelkor
