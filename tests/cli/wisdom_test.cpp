// The FFTW wisdom cache against damage, planted files and concurrent runs, and an
// interrupt while the planner measures. Each test runs the built command with
// XDG_CACHE_HOME in its own scratch folder.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <set>
#include <string>

#include "cli/demo_sample.h"
#include "spectrum/wisdom.h"
#include "tests/cli/command_runner.h"

namespace zelkor {
namespace {

using namespace test_support;

constexpr const char* kDamagedWarning = "zelkor: warning: ignoring damaged FFTW wisdom file ";

bool Exists(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0;
}

bool IsRegular(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The sample clip, whose measured plans are known to differ from run to run.
void WriteDemoClip(const std::string& path, int frames) {
  DemoClipSpec spec;
  spec.frames = frames;
  WriteDemoSample(spec, path);
}

class WisdomTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/zelkor-wisdom-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir = pattern;
    cache = dir + "/cache";
    folder = cache + "/zelkor";
    wisdom = folder + "/wisdom";
    input = dir + "/in.y4m";
    output = dir + "/out.y4m";
    WriteFileBytes(input, PatternY4m("YUV4MPEG2 W64 H48 F25:1 C420jpeg", 64 * 48 * 3 / 2, 3));
  }
  void TearDown() override { RunShell("chmod -R u+w " + dir + "; rm -rf " + dir, "/"); }

  // A measuring run (the only kind that uses the cache). With no peak active the frames
  // pass unchanged, whatever plan the planner picks.
  std::string Command(const std::string& arguments = "fx=0 fy=0") const {
    return "XDG_CACHE_HOME=" + cache + " timeout -s KILL 60 " + ZELKOR_COMMAND + " --no-progress " + input +
           " " + output + " " + arguments;
  }
  RunResult Run() { return RunShell(Command(), dir); }
  // The file a clean run saves.
  std::string Fresh() {
    RunShell("rm -rf " + cache, dir);
    EXPECT_EQ(Run().status, 0);
    return ReadFileBytes(wisdom);
  }
  void ExpectSealed() {
    std::string text;
    EXPECT_TRUE(UnsealWisdom(ReadFileBytes(wisdom), text)) << "the cache was not replaced by a whole file";
    EXPECT_NE(text.find("fftwf_wisdom"), std::string::npos);
  }

  std::string dir, cache, folder, wisdom, input, output;
};

TEST(WisdomSealTest, EveryChangedByteBreaksTheSeal) {
  const std::string text =
      "(fftw-3.3.10 fftwf_wisdom #x1 #x2 #x3 #x4\n  (fftwf_codelet_r2cf_4 0 #x10bdd #x10bdd)\n)\n";
  const std::string sealed = SealWisdom(text);
  std::string back;
  ASSERT_TRUE(UnsealWisdom(sealed, back));
  EXPECT_EQ(back, text);
  EXPECT_EQ(sealed.compare(0, 17, "zelkor-wisdom v1 "), 0) << sealed;
  for (size_t i = 0; i < sealed.size(); ++i) {
    for (const int delta : {1, 0x20}) {
      std::string edited = sealed;
      edited[i] = static_cast<char>(edited[i] ^ delta);
      EXPECT_FALSE(UnsealWisdom(edited, back)) << "byte " << i << " changed by " << delta;
    }
  }
  for (const std::string& cut : {sealed.substr(0, sealed.size() - 1), sealed + "\n", text, std::string()}) {
    EXPECT_FALSE(UnsealWisdom(cut, back)) << cut;
  }
}

TEST_F(WisdomTest, DamagedWisdomIsIgnoredWithOneWarningAndReplaced) {
  const std::string fresh = Fresh();
  std::string text;
  ASSERT_TRUE(UnsealWisdom(fresh, text)) << fresh;
  const size_t flags = fresh.find(" #x1", fresh.find("\n  ("));
  ASSERT_NE(flags, std::string::npos) << fresh;
  std::string editedField = fresh;
  editedField.replace(flags, 4, " #x0");  // the planner flags of one entry, the seal kept
  struct Case {
    const char* name;
    std::string content;
  } cases[] = {
      {"one field edited", editedField},
      {"the seal edited", std::string(fresh).replace(17, 1, fresh[17] == '0' ? "1" : "0")},
      {"cut short", fresh.substr(0, fresh.size() / 2)},
      {"no seal (FFTW's own text, as older builds saved it)", text},
      {"garbage", "(fftw-3.3.10 fftwf_wisdom #x1234 garbage"},
      {"empty", ""},
      {"NUL bytes in sealed text", SealWisdom(std::string("(fftw-3.3.10\0 fftwf_wisdom", 26))},
      {"a sealed text FFTW refuses", SealWisdom("(fftw-3.3.10 fftwf_wisdom #x1 #x2 #x3 #x4 (nonsense))")},
      {"far too large", std::string(17 << 20, ' ')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFileBytes(wisdom, c.content);
    const RunResult damaged = Run();
    EXPECT_EQ(damaged.status, 0) << damaged.err;
    EXPECT_EQ(damaged.err, kDamagedWarning + wisdom + "\n");
    EXPECT_EQ(ReadFileBytes(output), ReadFileBytes(input));
    ExpectSealed();
    const RunResult again = Run();
    EXPECT_EQ(again.status, 0);
    EXPECT_EQ(again.err, "") << "the damaged file should have been replaced";
  }
}

TEST_F(WisdomTest, PlantedFilesAreNeitherFollowedNorWaitedOn) {
  const std::string victim = dir + "/victim", kept = "precious\n";
  struct Case {
    const char* name;
    std::string plant;  // a shell line that plants something in the cache folder
    std::string warning;
  } cases[] = {
      {"a symbolic link as the wisdom", "ln -s " + victim + " " + wisdom,
       "zelkor: warning: ignoring FFTW wisdom file " + wisdom + ": not a regular file\n"},
      {"a FIFO as the wisdom", "mkfifo " + wisdom,
       "zelkor: warning: ignoring FFTW wisdom file " + wisdom + ": not a regular file\n"},
      {"a link to a device as the wisdom", "ln -s /dev/zero " + wisdom,
       "zelkor: warning: ignoring FFTW wisdom file " + wisdom + ": not a regular file\n"},
      // The temporary names of older builds, wisdom.tmp.<pid>, planted below for the pids to come.
      {"links at predictable temporary names", "true", ""},
      {"a symbolic link as the lock", "ln -s " + victim + " " + folder + "/wisdom.lock",
       "zelkor: warning: not using the FFTW wisdom cache in " + folder + ": cannot open its lock " + folder +
           "/wisdom.lock: Too many levels of symbolic links\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunShell("rm -rf " + cache + " && mkdir -p " + folder, dir);
    WriteFileBytes(victim, kept);
    ASSERT_EQ(RunShell(c.plant, dir).status, 0);
    if (c.plant == "true") {
      const long last = std::stol(ReadFileBytes("/proc/sys/kernel/ns_last_pid"));
      for (long pid = last + 1; pid <= last + 2000; ++pid)
        ASSERT_EQ(symlink(victim.c_str(), (wisdom + ".tmp." + std::to_string(pid)).c_str()), 0);
    }
    const RunResult r = Run();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, c.warning);
    EXPECT_EQ(ReadFileBytes(victim), kept) << "a planted link was followed";
    EXPECT_EQ(ReadFileBytes(output), ReadFileBytes(input));
    if (c.warning.find("lock") == std::string::npos) {
      EXPECT_TRUE(IsRegular(wisdom)) << "the planted file should have been replaced";
      ExpectSealed();
    }
  }
}

TEST_F(WisdomTest, ACacheFolderThatIsNotOursIsNotUsed) {
  struct Case {
    const char* name;
    std::string change;  // a shell line run on the folder after a run has filled it
    std::string reason;
  } cases[] = {
      {"writable by others", "chmod 0777 " + folder, "others may write into it"},
      {"writable by the group", "chmod 0770 " + folder, "others may write into it"},
      {"owned by another user", "chown 65534 " + folder, "it belongs to another user"},
      // Whoever may write the base could point the folder anywhere.
      {"a symbolic link", "mv " + folder + " " + folder + ".real && ln -s " + folder + ".real " + folder,
       "it is a symbolic link"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (geteuid() != 0 && std::string(c.name) == "owned by another user") continue;  // needs root to set up
    Fresh();
    ASSERT_EQ(RunShell(c.change, dir).status, 0);
    // A plan that the run would otherwise read, and a file it would otherwise replace.
    WriteFileBytes(wisdom, "planted");
    const RunResult r = Run();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err,
              "zelkor: warning: not using the FFTW wisdom cache in " + folder + ": " + c.reason + "\n");
    EXPECT_EQ(ReadFileBytes(wisdom), "planted") << "the cache was used";
    EXPECT_EQ(ReadFileBytes(output), ReadFileBytes(input));
  }
}

TEST_F(WisdomTest, ARelativeHomeOrCacheFolderIsNotUsed) {
  for (const std::string environment :
       {"env -u XDG_CACHE_HOME HOME=home", "XDG_CACHE_HOME=cache HOME=home"}) {
    SCOPED_TRACE(environment);
    const RunResult r = RunShell("cd " + dir + " && " + environment + " " + ZELKOR_COMMAND +
                                     " --no-progress " + input + " " + output + " fx=0 fy=0",
                                 dir);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_FALSE(Exists(dir + "/home")) << "a cache was made under a relative HOME";
    EXPECT_FALSE(Exists(dir + "/cache")) << "a cache was made under a relative XDG_CACHE_HOME";
  }
}

TEST_F(WisdomTest, ConcurrentRunsOnAColdCacheGiveTheSameBytes) {
  // Each run measuring its own plans gave up to six different outputs of ten on this clip.
  WriteDemoClip(input, 2);
  constexpr int kRuns = 8;
  std::string line;
  for (int i = 0; i < kRuns; ++i)
    line += "XDG_CACHE_HOME=" + cache + " " + ZELKOR_COMMAND + " --no-progress -j 1 " + input + " " + dir +
            "/run" + std::to_string(i) + ".y4m fx2=25 fy2=15 & ";
  const RunResult r = RunShell(line + "wait", dir);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  std::set<std::string> outputs;
  for (int i = 0; i < kRuns; ++i) outputs.insert(ReadFileBytes(dir + "/run" + std::to_string(i) + ".y4m"));
  EXPECT_EQ(outputs.size(), 1u) << "concurrent runs planned differently";
  EXPECT_NE(*outputs.begin(), ReadFileBytes(input)) << "the interference should have been removed";
  ExpectSealed();
}

// A lock held for good (by a zelkor stopped with Ctrl-Z, here by flock) used to block every
// measuring run: one whose plans are cached takes no lock, one that must plan waits a
// bounded time and plans without saving.
TEST_F(WisdomTest, AHeldLockBlocksNoRunForLong) {
  if (std::system("command -v flock >/dev/null 2>&1") != 0) GTEST_SKIP() << "flock is not installed";
  Fresh();
  const std::string saved = ReadFileBytes(wisdom), cold = dir + "/cold.y4m";
  WriteFileBytes(cold, PatternY4m("YUV4MPEG2 W80 H48 F25:1 C420jpeg", 80 * 48 * 3 / 2, 2));
  // The holder is the sleep itself (flock on an inherited descriptor, then exec), so the
  // kill ends the lock: a `flock FILE sleep` child would outlive it and keep ctest's output
  // pipe open for its whole minute.
  const std::string hold = "( exec 9>" + folder +
                           "/wisdom.lock; flock 9; exec sleep 60 ) >/dev/null 2>&1 & " +
                           "holder=$!; sleep 0.5; ";
  const std::string release = "; status=$?; kill $holder; exit $status";
  {
    SCOPED_TRACE("plans cached");
    const auto start = std::chrono::steady_clock::now();
    const RunResult r = RunShell(hold + Command() + release, dir);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_LT(seconds, 5.0) << "a run whose plans are cached waited for the lock";
    EXPECT_EQ(ReadFileBytes(output), ReadFileBytes(input));
  }
  {
    SCOPED_TRACE("plans to make");
    const std::string line = "XDG_CACHE_HOME=" + cache + " timeout -s KILL 60 " + ZELKOR_COMMAND +
                             " --no-progress " + cold + " " + output + " fx=0 fy=0";
    const RunResult r = RunShell(hold + line + release, dir);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err,
              "zelkor: warning: not saving to the FFTW wisdom cache in " + folder + ": its lock " + folder +
                  "/wisdom.lock is still held after 10 s (by a zelkor that is stopped?); planning without "
                  "waiting for it\n");
    EXPECT_EQ(ReadFileBytes(output), ReadFileBytes(cold));
    EXPECT_EQ(ReadFileBytes(wisdom), saved) << "the cache was written without its lock";
  }
}

TEST_F(WisdomTest, ParallelCleanEqualsOneRun) {
  if (std::system("command -v parallel >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "GNU parallel is not installed";
  WriteDemoClip(input, 6);
  // Stands in for ssh: drops the host and "--" and runs the command on this machine, which
  // then plays another host. Like sshd it gives the command a SHELL, which GNU parallel's
  // remote side runs the job with (without one, the job silently does nothing).
  WriteFileBytes(dir + "/fake-ssh", "shift 2\nexport SHELL=/bin/sh\nexec sh -c \"$*\"\n");
  struct Case {
    const char* name;
    std::string hosts, arguments;  // of the script
    std::string single;            // the arguments of the one run to compare with
    std::string note;              // on stderr
  } cases[] = {
      {"this machine, measured plans", "", "fx2=25 fy2=15", "fx2=25 fy2=15", ""},
      {"other hosts", "-S otherhost", "fx2=25 fy2=15 MEASURE=true", "fx2=25 fy2=15 measure=false",
       "MEASURE=true replaced by measure=false: hosts differ in their measured plans"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunShell("rm -rf " + cache, dir);
    const std::string environment = "XDG_CACHE_HOME=" + cache + " PARALLEL_SSH='bash " + dir + "/fake-ssh' ";
    const RunResult split = RunShell(environment + "ZELKOR=" + ZELKOR_COMMAND + " " + ZELKOR_SOURCE_DIR +
                                         "/scripts/parallel-clean " + c.hosts + " " + input + " " + dir +
                                         "/split.y4m 2 " + c.arguments,
                                     dir);
    ASSERT_EQ(split.status, 0) << split.err;
    EXPECT_EQ(c.note.empty(), split.err.find("replaced by measure=false") == std::string::npos) << split.err;
    EXPECT_NE(split.err.find(c.note), std::string::npos) << split.err;
    ASSERT_EQ(RunShell(Command(c.single), dir).status, 0);
    EXPECT_EQ(ReadFileBytes(dir + "/split.y4m"), ReadFileBytes(output));
  }
  // A host whose jobs never run: GNU parallel reports success, the script must not.
  WriteFileBytes(dir + "/fake-ssh", "shift 2\nunset SHELL\nexec sh -c \"$*\"\n");
  RunShell("rm -f " + dir + "/split.y4m", dir);
  const RunResult lost =
      RunShell("PARALLEL_SSH='bash " + dir + "/fake-ssh' ZELKOR=" + ZELKOR_COMMAND + " " + ZELKOR_SOURCE_DIR +
                   "/scripts/parallel-clean -S otherhost " + input + " " + dir + "/split.y4m 2 fx2=25 fy2=15",
               dir);
  EXPECT_EQ(lost.status, 1) << lost.err;
  EXPECT_NE(lost.err.find("the chunk from frame 0 was not written; nothing was joined"), std::string::npos)
      << lost.err;
  EXPECT_FALSE(Exists(dir + "/split.y4m")) << "a join of missing chunks was left as the output";
}

TEST_F(WisdomTest, InterruptWhileMeasuringEndsAtOnceWithoutOutput) {
  // Measuring the plans of this size takes about 15 s on a 2026 server core.
  constexpr int kWidth = 4094, kHeight = 2048;
  WriteFileBytes(input, PatternY4m("YUV4MPEG2 W4094 H2048 F25:1 C420jpeg", kWidth * kHeight * 3 / 2, 1));
  const RunResult r = RunShell("set -m; XDG_CACHE_HOME=" + cache + " " + ZELKOR_COMMAND +
                                   " --no-progress -j 1 " + input + " " + output +
                                   " & pid=$!; sleep 1; kill -INT $pid; "
                                   "( sleep 5; kill -KILL $pid ) >/dev/null 2>&1 & guard=$!; "
                                   "wait $pid; status=$?; kill $guard 2>/dev/null; exit $status",
                               dir);
  EXPECT_EQ(r.status, 130) << r.err;
  EXPECT_EQ(r.err, "zelkor: interrupted while planning the FFTs; nothing was written\n");
  EXPECT_FALSE(Exists(output)) << "an output was left behind";
  // Nothing half made in the cache: no temporary file, no wisdom yet.
  EXPECT_EQ(RunShell("ls " + folder + " | grep -v '^wisdom.lock$'", dir).status, 1);
}

}  // namespace
}  // namespace zelkor
