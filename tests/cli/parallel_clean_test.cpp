// scripts/parallel-clean on this machine and across real ssh hosts (network namespaces on
// this machine, each with its own OpenSSH server): chunks joined equal one run for both
// filters and every format, whatever the names; hosts that refuse or die; no join when a
// chunk is missing.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <utility>

#include <string>
#include <vector>

#include "cli/demo_sample.h"
#include "tests/cli/command_runner.h"
#include "tests/cli/wave_clips.h"

namespace zelkor {
namespace {

using test_support::AddedWave;
using test_support::Exists;
using test_support::ReadFileBytes;
using test_support::RunResult;
using test_support::RunShell;

const std::string kScript = std::string(ZELKOR_SOURCE_DIR) + "/scripts/parallel-clean";
const std::string kHosts = std::string(ZELKOR_SOURCE_DIR) + "/tests/cli/ssh_test_hosts";

// A bash word that stands for exactly these bytes.
std::string Quoted(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// Two files' bytes, compared without printing them.
::testing::AssertionResult SameBytes(const std::string& a, const std::string& b) {
  const std::string x = ReadFileBytes(a), y = ReadFileBytes(b);
  if (x == y) return ::testing::AssertionSuccess();
  size_t at = 0;
  while (at < x.size() && at < y.size() && x[at] == y[at]) ++at;
  return ::testing::AssertionFailure() << a << " (" << x.size() << " bytes) and " << b << " (" << y.size()
                                       << " bytes) differ from byte " << at;
}

// Every run is bounded, so a host that hangs cannot hold the suite.
std::string Bounded(const std::string& line) { return "timeout -k 5 120 " + line; }

// 128x96, 10 frames, with an interference the spectral filter's defaults remove.
void WriteDamagedClip(const std::string& path) {
  DemoClipSpec spec;
  spec.width = 128;
  spec.height = 96;
  spec.frames = 10;
  spec.interference[0] = {6, -5, 10.0};
  spec.interferenceCount = 1;
  WriteDemoSample(spec, path);
}

class ParallelCleanTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::system("command -v parallel >/dev/null 2>&1") != 0)
      GTEST_SKIP() << "GNU parallel is not installed";
  }
  // The script with `prefix` (hosts' settings) before it; GNU parallel's own files go to
  // this test's folder, which must hold none of them afterwards.
  RunResult Script(const std::string& arguments, const std::string& prefix = "") {
    return RunShell(
        prefix + Bounded("env TMPDIR=" + dir + " ZELKOR=" + ZELKOR_COMMAND + " " + kScript + " " + arguments),
        dir);
  }
  // `command` is "" for the spectral filter, or "subtract".
  RunResult Zelkor(const std::string& command, const std::string& arguments) {
    return RunShell(std::string(ZELKOR_COMMAND) + " " + command + " --no-progress " + arguments, dir);
  }
  // A clip of ffmpeg's testsrc2 in that format with a wave subtract finds.
  std::string WavyClip(const std::string& pixFmt, int frames = 10, const std::string& size = "96x64") {
    const std::string clean = dir + "/clean-" + pixFmt + ".y4m", damaged = dir + "/" + pixFmt + ".y4m";
    EXPECT_TRUE(test_support::MakeLavfiClip(
        "testsrc2=size=" + size + ":rate=25,gblur=sigma=0.8,noise=alls=6:allf=t", pixFmt, frames, clean));
    const double amplitude = pixFmt.find("10") != std::string::npos   ? 48
                             : pixFmt.find("16") != std::string::npos ? 3000
                             : pixFmt.find("12") != std::string::npos ? 190
                                                                      : 12;
    test_support::AddWaves(clean, damaged, {{10.5, -7.25, amplitude}});
    return damaged;
  }
  // The one run and the chunked one of `command` ("" or "subtract") on input, compared.
  void ExpectChunksEqualOneRun(const std::string& command, const std::string& input, const std::string& chunk,
                               const std::string& arguments, const std::string& scriptOptions = "",
                               const std::string& prefix = "") {
    const std::string whole = dir + "/whole.y4m", split = dir + "/split.y4m";
    std::remove(split.c_str());
    const RunResult one = Zelkor(command, Quoted(input) + " " + whole + " " + arguments);
    ASSERT_EQ(one.status, 0) << one.err;
    ASSERT_FALSE(SameBytes(whole, input)) << "nothing was removed, so nothing is compared";
    const RunResult r = Script(scriptOptions + (command.empty() ? "" : " --subtract") + " -- " +
                                   Quoted(input) + " " + split + " " + chunk + " " + arguments,
                               prefix);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(SameBytes(split, whole));
    EXPECT_EQ(RunShell("ls -a " + dir + " | grep -q -e '^par' -e '^\\.zelkor-chunks'", dir).status, 1)
        << "GNU parallel's files or the chunks were left behind";
  }
  test_support::TempDir scratch;
  std::string dir = scratch.Path();
};

TEST_F(ParallelCleanTest, ChunksJoinedEqualOneRunForBothFiltersAndEveryFormat) {
  if (!test_support::HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
  const std::string damaged = dir + "/damaged.y4m";
  WriteDamagedClip(damaged);
  {
    SCOPED_TRACE("spectral, 8-bit 4:2:0");
    ExpectChunksEqualOneRun("", damaged, "3", "measure=false");
  }
  {
    SCOPED_TRACE("spectral, 8-bit 4:2:2 (read as YUY2)");
    const std::string yuy2 = dir + "/damaged422.y4m";
    ASSERT_EQ(RunShell("ffmpeg -v error -i " + damaged + " -pix_fmt yuv422p -strict -1 " + yuy2, dir).status,
              0);
    ExpectChunksEqualOneRun("", yuy2, "4", "measure=false");
  }
  // The frame count for every format comes from the command; chunks of 3 over 10 frames
  // end on a short one.
  for (const char* pixFmt : {"yuv420p", "yuv422p10le", "yuv444p16le", "gray", "yuv420p12le", "yuv411p"}) {
    SCOPED_TRACE(std::string("subtract, ") + pixFmt);
    ExpectChunksEqualOneRun("subtract", WavyClip(pixFmt), "3", "--plane y");
  }
}

// Every chunk wrote the same --log and --removed: the log mangled, the removed clip one
// chunk's, and exit 0. Each chunk writes its own now and the script joins them.
TEST_F(ParallelCleanTest, SideFilesOfTheChunksAreJoinedIntoWhatOneRunWrites) {
  if (!test_support::HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
  const std::string wavy = WavyClip("yuv420p", 10);
  ASSERT_EQ(Zelkor("subtract", wavy + " " + dir + "/whole.y4m --plane y --log " + dir +
                                   "/whole.log --removed " + dir + "/whole-removed.y4m")
                .status,
            0);
  ASSERT_NE(ReadFileBytes(dir + "/whole.log").find("\"verdict\":\"removed\""), std::string::npos);
  for (const char* form : {"--log @L --removed @R", "--log=@L --removed=@R"}) {
    SCOPED_TRACE(form);
    std::string options = form;
    options.replace(options.find("@L"), 2, dir + "/split.log");
    options.replace(options.find("@R"), 2, dir + "/split-removed.y4m");
    const RunResult r = Script("--subtract " + wavy + " " + dir + "/split.y4m 3 --plane y " + options);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(SameBytes(dir + "/split.y4m", dir + "/whole.y4m"));
    EXPECT_TRUE(SameBytes(dir + "/split.log", dir + "/whole.log"));
    EXPECT_TRUE(SameBytes(dir + "/split-removed.y4m", dir + "/whole-removed.y4m"));
  }
}

// Replaced while the chunks read it, INPUT gave a joined output of two clips, exit 0.
TEST_F(ParallelCleanTest, AnInputReplacedDuringTheRunJoinsNothing) {
  const std::string input = dir + "/in.y4m", other = dir + "/other.y4m", output = dir + "/out.y4m";
  WriteDamagedClip(other);
  struct Case {
    const char* name;
    std::string change;  // what the chunk from frame 3 does to INPUT before it starts
  } cases[] = {
      {"renamed over", "cp -- @OTHER @IN.new && mv -- @IN.new @IN"},
      {"written in place", "sleep 0.02 && cat -- @OTHER > @IN"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteDamagedClip(input);
    std::string change = c.change;
    for (const auto& [word, value] :
         {std::pair<std::string, std::string>{"@OTHER", Quoted(other)}, {"@IN", Quoted(input)}})
      for (size_t at; (at = change.find(word)) != std::string::npos;) change.replace(at, word.size(), value);
    // A command that changes INPUT as one chunk starts, then runs the real one.
    test_support::WriteFileBytes(dir + "/changing-zelkor",
                                 "#!/bin/bash\ncase \" $* \" in *' --frames 3:'*) " + change +
                                     ";; esac\nexec " + ZELKOR_COMMAND + " \"$@\"\n");
    ASSERT_EQ(chmod((dir + "/changing-zelkor").c_str(), 0755), 0);
    const RunResult r = RunShell(Bounded("env TMPDIR=" + dir + " ZELKOR=" + dir + "/changing-zelkor " +
                                         kScript + " " + input + " " + output + " 3 measure=false"),
                                 dir);
    EXPECT_EQ(r.status, 1) << r.err;
    // Written in place while another chunk reads it, INPUT may also end that chunk first
    // (its file shrank): either way the run says why and joins nothing.
    EXPECT_TRUE(r.err.find("was replaced or written to during the run") != std::string::npos ||
                (std::string(c.name) == "written in place" &&
                 r.err.find("was not written; nothing was joined") != std::string::npos))
        << r.err;
    EXPECT_FALSE(Exists(output)) << "a joined output was left";
  }
}

// A container is cut by frame number and joined back into one container, its other
// streams copied once: the same file, stream for stream, as a single run writes.
TEST_F(ParallelCleanTest, AContainerIsCutByFrameAndJoinedIntoOneWithItsStreamsCopiedOnce) {
  if (!test_support::HaveFfmpeg()) GTEST_SKIP() << "ffmpeg not installed";
  const std::string input = dir + "/tape.mkv", whole = dir + "/whole.mkv", split = dir + "/split.mkv";
  ASSERT_EQ(RunShell("ffmpeg -nostdin -v error -y -f lavfi -i \"testsrc2=size=64x48:rate=25:d=0.4,format=yuv420p,"
                     "geq=lum='lum(X,Y)+14*sin(2*PI*(X*9/W+Y*5/H))':cb='cb(X,Y)':cr='cr(X,Y)'\" -f lavfi -i "
                     "sine=r=48000:d=0.4 -c:v libx264 -bf 2 -c:a aac " + input,
                     dir).status,
            0);
  const RunResult one = Zelkor("subtract", input + " " + whole);
  ASSERT_EQ(one.status, 0) << one.err;
  const RunResult chunked = Script("--subtract " + input + " " + split + " 3");
  ASSERT_EQ(chunked.status, 0) << chunked.err;
  // Every stream's packets, times and sizes, as ffmpeg reads them.
  const auto streams = [&](const std::string& file) {
    const std::string hashes = dir + "/hashes.txt";
    EXPECT_EQ(RunShell("ffmpeg -nostdin -v error -i " + file + " -map 0 -c copy -f framemd5 - | grep -v '^#' > " +
                           hashes, dir).status, 0);
    return ReadFileBytes(hashes);
  };
  EXPECT_TRUE(streams(split) == streams(whole)) << "the joined container differs from one run's";
  EXPECT_FALSE(streams(whole).empty());
  // And the encoder is the join's: the chunks are Y4M.
  const RunResult lossy = Script("--subtract " + input + " " + dir + "/x264.mkv 3 --encoder libx264");
  EXPECT_EQ(lossy.status, 0) << lossy.err;
  const RunResult y4m = Script("--subtract " + input + " " + dir + "/out.y4m 3 --encoder libx264");
  EXPECT_EQ(y4m.status, 2);
  EXPECT_NE(y4m.err.find("--encoder and --encoder-option are for a container OUTPUT"), std::string::npos) << y4m.err;
}

TEST_F(ParallelCleanTest, ShowsProgressOnlyOnATerminal) {
  const std::string input = dir + "/in.y4m";
  WriteDamagedClip(input);
  // script(1) gives the run a terminal; without one stderr is a file.
  const RunResult onTerminal = RunShell("script -qec " +
                                            Quoted("ZELKOR=" + std::string(ZELKOR_COMMAND) + " " + kScript +
                                                   " " + input + " " + dir + "/a.y4m 5 measure=false") +
                                            " /dev/null > " + dir + "/terminal.txt",
                                        dir);
  ASSERT_EQ(onTerminal.status, 0) << onTerminal.err;
  EXPECT_NE(ReadFileBytes(dir + "/terminal.txt").find("100%"), std::string::npos) << "no progress bar";
  const RunResult inFile = Script(input + " " + dir + "/b.y4m 5 measure=false");
  ASSERT_EQ(inFile.status, 0) << inFile.err;
  EXPECT_EQ(inFile.err.find("100%"), std::string::npos) << inFile.err;
}

TEST_F(ParallelCleanTest, NamesAndArgumentsAreNeverRunAsShellCode) {
  const std::string plain = dir + "/plain.y4m", whole = dir + "/whole.y4m";
  WriteDamagedClip(plain);
  ASSERT_EQ(Zelkor("", plain + " " + whole + " measure=false").status, 0);
  struct Case {
    const char* name;
    std::string inputName, outputFolder, outputName;
  } cases[] = {
      {"spaces", "in put.y4m", "out folder", "out put.y4m"},
      {"quotes", "it's \"in\".y4m", "o'k \"dir\"", "\"out's\".y4m"},
      {"command substitution", "a$(touch PWNED).y4m", "$(touch PWNED)", "`touch PWNED`.y4m"},
      {"semicolons", "a;touch PWNED;.y4m", "b;touch PWNED", "c;touch PWNED;.y4m"},
      {"newlines", "a\nb.y4m", "dir\n", "\nout.y4m\n"},
      {"leading dash", "-in.y4m", "-dir", "-out.y4m"},
      {"GNU parallel's replacement strings", "{}{1}{#}.y4m", "{2}", "{=1=}{%}.y4m"},
  };
  int serial = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case in a folder of its own, entered by the shell and named relatively.
    const std::string place = dir + "/case" + std::to_string(++serial);
    ASSERT_EQ(RunShell("mkdir -p " + Quoted(place + "/" + c.outputFolder) + " && cp " + plain + " " +
                           Quoted(place + "/" + c.inputName),
                       dir)
                  .status,
              0);
    const std::string output = c.outputFolder + "/" + c.outputName;
    const RunResult r = Script("-- " + Quoted(c.inputName) + " " + Quoted(output) + " 3 measure=false",
                               "cd " + Quoted(place) + " && ");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(SameBytes(place + "/" + output, whole));
  }
  // Arguments reach the command as they are, to be refused there as a whole.
  for (const char* argument : {"fx=12;touch PWNED", "fx=$(touch PWNED)", "fx=12 fy=`touch PWNED`"}) {
    SCOPED_TRACE(argument);
    const RunResult r = Script(plain + " " + dir + "/out.y4m 3 " + Quoted(argument));
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_FALSE(Exists(dir + "/out.y4m"));
  }
  const RunResult r =
      Script("--subtract " + plain + " " + dir + "/out.y4m 3 --wave " + Quoted("3:2;touch PWNED"));
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_NE(r.err.find("--wave 3:2;touch PWNED: \"2;touch PWNED\" is not a number of cycles"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(RunShell("find " + dir + " -name PWNED | grep -q .", dir).status, 1)
      << "a name or an argument was run as code";
}

TEST_F(ParallelCleanTest, RefusesWhatCannotBeChunkedAndJoinsNothingOnFailure) {
  const std::string input = dir + "/in.y4m", output = dir + "/out.y4m";
  WriteDamagedClip(input);
  struct Case {
    const char* name;
    std::string arguments;
    int status;
    std::string message;
  } cases[] = {
      {"a truncated last frame, as a single run", dir + "/truncated.y4m " + output + " 3 measure=false", 1,
       "zelkor: input truncated in frame 9"},
      {"no frames", dir + "/empty.y4m " + output + " 3", 1, "parallel-clean: the input holds no frames"},
      {"a bad chunk size", input + " " + output + " 0", 2, "CHUNK must be a positive frame count"},
      {"a pipe", "- " + output + " 3", 2, "INPUT and OUTPUT must be files"},
      {"OUTPUT is INPUT", input + " " + dir + "/./in.y4m 3", 2, "OUTPUT is INPUT"},
      {"no output folder", input + " " + dir + "/missing/out.y4m 3", 1,
       "the output folder \"" + dir + "/missing\" does not exist"},
      {"a remote folder GNU parallel would not quote",
       "--transfer -S 1/host1 --remote-dir 'a b' " + input + " " + output + " 3", 2,
       "--remote-dir must be a plain path"},
      {"--remote-dir without --transfer", "--remote-dir x " + input + " " + output + " 3", 2,
       "--remote-dir needs --transfer"},
      {"an unknown option", "--chunks 3 " + input + " " + output + " 3", 2, "unknown option --chunks"},
      {"--frames of its own", input + " " + output + " 3 --frames 0:1", 2, "--frames cannot be given"},
      {"a bad argument, found by the run that measures the plans", input + " " + output + " 3 fx=101", 2,
       "Zelkor: fx,fx2,fx3,fx4 must be from 0.0 to 100.0% !"},
      {"a bad argument in every chunk", "--subtract " + input + " " + output + " 3 --wave 0.0:0", 1,
       "parallel-clean: the chunk from frame 0 was not written; nothing was joined"},
      // It was accepted and written as FOLDER/joined.y4m, which could be INPUT.
      {"a folder as OUTPUT", input + " " + dir + "/folder 3", 2,
       "parallel-clean: OUTPUT \"" + dir + "/folder\" is a folder: name the file to write"},
      {"a FIFO as OUTPUT, which the join would replace", input + " " + dir + "/fifo 3", 2,
       "parallel-clean: OUTPUT \"" + dir + "/fifo\" is not a regular file"},
      // A FIFO held every chunk for good; /dev/stdin is each chunk's own.
      {"a FIFO as INPUT", dir + "/fifo " + output + " 3", 2,
       "parallel-clean: INPUT \"" + dir + "/fifo\" is not a regular file"},
      {"a pipe as /dev/stdin", "/dev/stdin " + output + " 3 < <(cat " + input + ")", 2,
       "parallel-clean: INPUT \"/dev/stdin\" is not a regular file"},
      {"--timeline, which no chunk can draw",
       "--subtract " + input + " " + output + " 3 --timeline " + dir + "/t.png", 2,
       "parallel-clean: --timeline cannot be given: each chunk sees only its own frames"},
      {"--log to standard output", "--subtract " + input + " " + output + " 3 --log -", 2,
       "parallel-clean: --log must name a file"},
      {"--log over INPUT", "--subtract " + input + " " + output + " 3 --log " + dir + "/./in.y4m", 2,
       "parallel-clean: --log is INPUT"},
      {"--removed over OUTPUT",
       "--subtract " + input + " " + output + " 3 --removed " + dir + "/../" +
           dir.substr(dir.rfind('/') + 1) + "/out.y4m",
       2, "/out.y4m\" is the same file as OUTPUT"},
      // GNU parallel takes "." and "..." as work folders of its own kind, and failed in its words.
      {"--remote-dir .", "--transfer -S 1/host1 --remote-dir . " + input + " " + output + " 3", 2,
       "parallel-clean: --remote-dir must name a folder without . .. or ... in it"},
      {"--remote-dir ...", "--transfer -S 1/host1 --remote-dir ... " + input + " " + output + " 3", 2,
       "parallel-clean: --remote-dir must name a folder without . .. or ... in it"},
      {"--remote-dir a/../b", "--transfer -S 1/host1 --remote-dir a/../b " + input + " " + output + " 3", 2,
       "parallel-clean: --remote-dir must name a folder without . .. or ... in it"},
  };
  ASSERT_EQ(mkdir((dir + "/folder").c_str(), 0755), 0);
  ASSERT_EQ(mkfifo((dir + "/fifo").c_str(), 0644), 0);
  const std::string bytes = ReadFileBytes(input);
  test_support::WriteFileBytes(dir + "/truncated.y4m", bytes.substr(0, bytes.size() - 100));
  test_support::WriteFileBytes(dir + "/empty.y4m", bytes.substr(0, bytes.find('\n') + 1));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RunResult r = Script(c.arguments);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_FALSE(Exists(output)) << "an output was left";
    EXPECT_FALSE(Exists(dir + "/folder/joined.y4m")) << "an output was left in the folder";
  }
  EXPECT_TRUE(ReadFileBytes(input) == bytes) << "the input was changed";
  struct stat st {};
  EXPECT_TRUE(stat((dir + "/fifo").c_str(), &st) == 0 && S_ISFIFO(st.st_mode)) << "the FIFO was replaced";
}

// Hosts host1 ... hostN in network namespaces, reached with real ssh and a key and known
// hosts made for the test; everything is stopped and deleted in TearDown, also on failure.
class SshHostsTest : public ParallelCleanTest {
 protected:
  void SetUp() override {
    ParallelCleanTest::SetUp();
    if (IsSkipped()) return;
    const std::string probe = "zk-probe-" + std::to_string(getpid());
    if (RunShell("ip netns add " + probe + " && ip netns del " + probe, dir).status != 0)
      GTEST_SKIP() << "network namespaces cannot be made here (they need root or CAP_NET_ADMIN), so "
                      "parallel-clean is not tried over real ssh";
    ASSERT_EQ(RunShell("test -x /usr/sbin/sshd && command -v ssh rsync >/dev/null", dir).status, 0)
        << "OpenSSH's server and client and rsync are needed: run scripts/install-deps";
  }
  void TearDown() override {
    if (started_) RunShell(Bounded(kHosts + " down " + net_), dir);
  }
  void StartHosts(int count, const std::string& hidden = "") {
    static int serial = 0;
    started_ = true;
    const std::string tag = std::to_string(getpid()) + "-" + std::to_string(++serial);
    const RunResult r = RunShell(
        Bounded(kHosts + " up " + net_ + " " + tag + " " + std::to_string(count) + " " + Quoted(hidden)),
        dir);
    ASSERT_EQ(r.status, 0) << r.err;
  }
  // Before the script: where the hosts are reached, ssh with the test's configuration.
  std::string Client() const {
    return kHosts + " client " + net_ + " env PARALLEL_SSH='ssh -F " + net_ + "/ssh_config' ";
  }
  RunResult Hosts(const std::string& arguments) { return RunShell(Bounded(kHosts + " " + arguments), dir); }
  // One chunk at a time on each: GNU parallel then need not ask the hosts for their cores.
  const std::string threeHosts = "-S 1/host1,1/host2,1/host3";
  std::string net_ = dir + "/net";
  bool started_ = false;
};

TEST_F(SshHostsTest, ChunksOnThreeHostsJoinedEqualOneRun) {
  StartHosts(3);
  const std::string damaged = dir + "/damaged.y4m";
  WriteDamagedClip(damaged);
  {
    SCOPED_TRACE("spectral, 8-bit 4:2:0");
    ExpectChunksEqualOneRun("", damaged, "2", "measure=false", threeHosts, Client());
  }
  if (!test_support::HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
  const std::string wavy = WavyClip("yuv422p10le");
  for (const char* chunk : {"1", "3", "25"}) {  // more chunks than hosts, and one chunk larger than the clip
    SCOPED_TRACE(std::string("subtract, 10-bit 4:2:2, chunks of ") + chunk);
    ExpectChunksEqualOneRun("subtract", wavy, chunk, "--plane y", threeHosts, Client());
  }
}

TEST_F(SshHostsTest, WithoutSharedStorageTheInputTravelsAndTheChunksComeBack) {
  // The hosts see the folder of the input and the output empty, and each has its own home.
  const std::string local = dir + "/local";
  ASSERT_EQ(RunShell("mkdir -p " + local, dir).status, 0);
  StartHosts(3, local);
  const std::string input = local + "/it's a $(clip).y4m";
  WriteDamagedClip(input);
  ExpectChunksEqualOneRun("", input, "3", "measure=false", "--transfer " + threeHosts, Client());
  EXPECT_EQ(
      RunShell("ls -A " + net_ + "/home1 " + net_ + "/home2 " + net_ + "/home3 | grep -v -e '^$' -e ':$'",
               dir)
          .status,
      1)
      << "files were left on the hosts";
  // In a folder of the hosts' own choosing, which is made and kept (GNU parallel's cleanup
  // removed it, and every empty folder above it).
  ExpectChunksEqualOneRun("", input, "4", "measure=false",
                          "--transfer --remote-dir scratch/zelkor " + threeHosts, Client());
  EXPECT_EQ(RunShell("find " + net_ + "/home1 " + net_ + "/home2 " + net_ + "/home3 -type f | grep -q .", dir)
                .status,
            1)
      << "files were left on the hosts";
  for (const char* home : {"/home1", "/home2", "/home3"})
    EXPECT_TRUE(test_support::Exists(net_ + home + "/scratch/zelkor")) << home << ": the folder was removed";
  // The chunks' side files travel back too and are joined.
  if (!test_support::HaveFfmpeg()) return;
  const std::string wavy = WavyClip("yuv420p", 10);
  ASSERT_EQ(Zelkor("subtract", Quoted(wavy) + " " + dir + "/whole.y4m --plane y --log " + dir +
                                   "/whole.log --removed " + dir + "/whole-removed.y4m")
                .status,
            0);
  const RunResult r =
      Script("--transfer --subtract " + threeHosts + " " + wavy + " " + dir +
                 "/split.y4m 3 --plane y --log " + dir + "/split.log --removed " + dir + "/split-removed.y4m",
             Client());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(SameBytes(dir + "/split.y4m", dir + "/whole.y4m"));
  EXPECT_TRUE(SameBytes(dir + "/split.log", dir + "/whole.log"));
  EXPECT_TRUE(SameBytes(dir + "/split-removed.y4m", dir + "/whole-removed.y4m"));
  EXPECT_EQ(RunShell("find " + net_ + "/home1 " + net_ + "/home2 " + net_ + "/home3 -type f | grep -q .", dir)
                .status,
            1)
      << "files were left on the hosts";
}

TEST_F(SshHostsTest, ChunksOfAHostThatRefusesOrDiesAreMadeElsewhere) {
  if (!test_support::HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
  StartHosts(3);
  const std::string wavy = WavyClip("yuv422p10le", 12, "320x240");
  {
    SCOPED_TRACE("host2 refuses the login");
    ASSERT_EQ(Hosts("refuse " + net_ + " 2").status, 0);
    ExpectChunksEqualOneRun("subtract", wavy, "2", "--plane y", threeHosts, Client());
  }
  {
    SCOPED_TRACE("host3 dies while it makes a chunk (killed with all it runs once a job has logged in)");
    const std::string split = dir + "/died.y4m";
    const RunResult r =
        RunShell(Bounded(Client() + "ZELKOR=" + ZELKOR_COMMAND + " TMPDIR=" + dir + " " + kScript +
                         " --subtract " + threeHosts + " " + wavy + " " + split + " 2 --plane y & run=$!; " +
                         kHosts + " stop-when-busy " + net_ + " 3; caught=$?; wait $run && exit $caught"),
                 dir);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(SameBytes(split, dir + "/whole.y4m"));
  }
}

TEST_F(SshHostsTest, AChunkNoHostCanMakeIsNamedAndNothingIsJoined) {
  StartHosts(2);
  const std::string input = dir + "/in.y4m", output = dir + "/out.y4m";
  WriteDamagedClip(input);
  ASSERT_EQ(Hosts("refuse " + net_ + " 1").status, 0);
  ASSERT_EQ(Hosts("stop " + net_ + " 2").status, 0);
  const RunResult r = Script("-S 1/host1,1/host2 " + input + " " + output + " 3", Client());
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_NE(r.err.find("parallel-clean: the chunk from frame 0 was not written; nothing was joined"),
            std::string::npos)
      << r.err;
  EXPECT_FALSE(Exists(output));
}

}  // namespace
}  // namespace zelkor
