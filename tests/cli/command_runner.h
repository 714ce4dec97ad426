// Runs the built command (or any shell line) for the integration tests and collects its
// exit status and standard error.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

namespace zelkor::test_support {

struct RunResult {
  int status = -1;  // exit status, or 128 + signal
  std::string err;
};

// Runs the line with bash, its standard error kept in dir. The command's FFTW wisdom goes
// to dir too unless the line names its own cache, so no test writes into the user's.
inline RunResult RunShell(const std::string& line, const std::string& dir) {
  const std::string errPath = dir + "/stderr.txt", script = dir + "/command.sh";
  WriteFileBytes(script, "export XDG_CACHE_HOME='" + dir + "/cache'\n" + line + "\n");
  const int raw = std::system(("bash " + script + " 2>" + errPath).c_str());
  RunResult r;
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
  r.err = ReadFileBytes(errPath);
  return r;
}

inline std::string Zelkor() { return std::string(ZELKOR_COMMAND) + " --no-wisdom --no-progress"; }

inline bool HaveFfmpeg() { return std::system("command -v ffmpeg >/dev/null 2>&1") == 0; }

// The line with every `from` replaced by `to`.
inline std::string Replaced(std::string line, const std::string& from, const std::string& to) {
  for (size_t at = 0; (at = line.find(from, at)) != std::string::npos; at += to.size())
    line.replace(at, from.size(), to);
  return line;
}

// What ffprobe says of `entries` (-show_entries) of the file, as CSV without keys.
inline std::string ProbeEntries(const std::string& entries, const std::string& file, const std::string& dir) {
  RunShell("ffprobe -v error -show_entries " + entries + " -of csv=p=0 " + file + " > " + dir + "/probe.txt", dir);
  return ReadFileBytes(dir + "/probe.txt");
}

// A Y4M stream of `frames` pictures whose bytes follow a simple pattern.
inline std::string PatternY4m(const std::string& header, int pictureBytes, int frames) {
  std::string s = header + "\n";
  for (int f = 0; f < frames; ++f) {
    s += "FRAME\n";
    for (int i = 0; i < pictureBytes; ++i) s += static_cast<char>((i * 7 + f * 13) & 0xFF);
  }
  return s;
}

// The smallest 4:2:0 stream the command takes: 16x8 pictures.
constexpr const char* k420Header = "YUV4MPEG2 W16 H8 F25:1 C420jpeg";
constexpr int k420Picture = 16 * 8 * 3 / 2;
constexpr int kFrameWithLine = 6 + k420Picture;  // "FRAME\n" and the picture

inline bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// A scratch folder holding a three-frame 16x8 input, the output path beside it, and the
// command run there.
class SmallInputCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    input = dir + "/in.y4m";
    output = dir + "/out.y4m";
    WriteFileBytes(input, PatternY4m(k420Header, k420Picture, 3));
  }
  RunResult Run(const std::string& arguments) { return RunShell(Zelkor() + " " + arguments, dir); }
  TempDir scratch;
  std::string dir = scratch.Path(), input, output;
};

}  // namespace zelkor::test_support
