// What the user asked of a cleaning run, as parsed from the command line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "io/encoder_choice.h"

namespace zelkor {

struct FrameRange {
  int64_t first = 0;
  std::optional<int64_t> last;  // inclusive; empty means to the end
};

struct PngSnapshot {
  int64_t frame = 0;
  std::string path;
};

// What every filtering command takes besides its filter's own settings.
struct FileRunRequest {
  std::string input;
  std::string output;
  int threads = 0;  // 0: one per core (less one above 4 cores)
  FrameRange frames;
  std::vector<PngSnapshot> snapshots;
  std::optional<bool> progress;  // empty: on when stderr is a terminal
  bool wisdom = true;
  EncoderChoice encoder;  // of a container OUTPUT
};

struct CleanOptions : FileRunRequest {
  std::vector<std::pair<std::string, std::string>> filterArguments;  // NAME=VALUE, in order
  std::string pluginPath;                                            // empty: the installed plug-in
};

// "FIRST:LAST", "FIRST:" or ":LAST"; throws std::invalid_argument with a message.
FrameRange ParseFrameRange(const std::string& text);
// "FRAME:FILE".
PngSnapshot ParsePngSnapshot(const std::string& text);
// A plane as the command's options name it: y, u or v in either case, or its number 0, 1
// or 2; throws std::invalid_argument naming `option` for anything else.
int ParseCommandPlane(const std::string& option, const std::string& text);
// "NAME=VALUE" with a non-empty name.
std::pair<std::string, std::string> ParseFilterArgument(const std::string& text);

}  // namespace zelkor
