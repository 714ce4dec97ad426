// One run of a filter command over Y4M: the input read once, the filter in parallel
// instances through the frame engine, the output and --png snapshots written in order,
// progress, interrupts. The filter says through its declaration what it takes and how its
// instances are made.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli/clean_options.h"
#include "core/filter_spec.h"
#include "cli/file_identity.h"
#include "io/output_wait.h"
#include "io/y4m_header.h"

namespace zelkor {

// Files a command writes beside OUTPUT, in step with it (subtract's --log, --removed,
// --timeline): checked with OUTPUT before anything is opened, opened right after it, given
// each frame once that frame is in OUTPUT, and finished when the run ends.
class SideOutputs {
 public:
  virtual ~SideOutputs() = default;
  // Each file with the words that name it, for the checks against INPUT, OUTPUT, the
  // snapshots and each other; `what` names it in "cannot write WHAT "PATH": ...".
  struct File {
    CommandFile file;
    std::string what;
  };
  virtual std::vector<File> Files() const = 0;
  // Right after OUTPUT, on the run's thread, where a stop signal breaks off the open of a
  // FIFO (IoError). `wait` is for the writes that follow, on the sink's thread. Throws
  // IoError naming the file.
  virtual void Open(const Y4mHeader& header, const OutputWait& wait) = 0;
  // Frame `index` is in OUTPUT: its part of each file, on the sink's thread. Throws
  // IoError naming the file.
  virtual void FrameWritten(int64_t index) = 0;
  // The run has ended without failure, or was interrupted, with `frames` frames from FIRST
  // in OUTPUT: what is left, and the files closed. Throws IoError naming the file.
  virtual void Finish(int64_t frames) = 0;
};

struct FilterRunOptions {
  std::string input;   // "-" is standard input
  std::string output;  // "-" is standard output
  int threads = 0;     // 0: one instance per core
  FrameRange frames;
  std::vector<PngSnapshot> snapshots;
  std::optional<bool> progress;  // empty: on when stderr is a terminal
  SideOutputs* side = nullptr;   // the command's own files beside OUTPUT; may be null
  EncoderChoice encoder;         // of a container OUTPUT
};

// Returns 0; throws Failure (and whatever else fails) with the message, an interrupt as
// Failure kInterrupted. Call it through ReportFailures. `spec` is read again after its
// accept hook has taken the clip.
int RunFilterCommand(const FilterRunOptions& options, const FilterSpec& spec);

}  // namespace zelkor
