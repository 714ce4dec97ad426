#include "cli/filter_run.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <memory>
#include <thread>

#include "cli/command_error.h"
#include "cli/interrupt.h"
#include "cli/progress.h"
#include "frameserver/frame.h"
#include "io/io_error.h"
#include "io/png_writer.h"
#include "io/y4m_reader.h"
#include "io/y4m_writer.h"

namespace zelkor {

namespace {

// "-" stands for whatever file the standard stream is.
bool StatOf(const std::string& path, int standardFd, struct stat& st) {
  return path == "-" ? fstat(standardFd, &st) == 0 : stat(path.c_str(), &st) == 0;
}

// Writing the output over the input would destroy the frames before they are read, also
// when one of them comes through a redirected standard stream (- file.y4m < file.y4m).
void RefuseSameFile(const std::string& input, const std::string& output) {
  struct stat in {}, out {};
  if (!StatOf(input, STDIN_FILENO, in) || !StatOf(output, STDOUT_FILENO, out)) return;
  if (in.st_dev == out.st_dev && in.st_ino == out.st_ino && S_ISREG(in.st_mode))
    throw CommandError(kExitUsage, "OUTPUT " + (output == "-" ? "- (standard output)" : output) +
                                       " is the same file as INPUT " +
                                       (input == "-" ? "- (standard input)" : input));
}

int WorkerCount(const FilterRunOptions& options, const InstanceFactory& factory) {
  const int most = factory.maxInstances ? factory.maxInstances() : 0;
  int count = options.threads;
  if (count <= 0) {
    const unsigned cores = std::thread::hardware_concurrency();
    count = cores > 0 ? static_cast<int>(cores) : 1;
  }
  return most > 0 ? std::min(count, most) : count;
}

std::optional<int64_t> FramesToProcess(const Y4mReader& reader, const FrameRange& range) {
  std::optional<int64_t> total = reader.KnownFrameCount();
  if (total) {
    const int64_t end = range.last ? std::min(*total, *range.last + 1) : *total;
    return std::max<int64_t>(0, end - range.first);
  }
  if (range.last) return *range.last + 1 - range.first;
  return std::nullopt;
}

}  // namespace

int RunFilterCommand(const FilterRunOptions& options, const InstanceFactory& factory) {
  RefuseSameFile(options.input, options.output);
  auto reader = std::make_unique<Y4mReader>(options.input);
  const VideoInfo vi = reader->ReadHeader(options.frames422);
  if (factory.checkInput) factory.checkInput(reader->Header(), vi);
  std::deque<PVideoFrame> ahead;
  std::string aheadError;
  if (factory.readAhead) {
    FramesReadAhead read = factory.readAhead(*reader, vi);
    for (PVideoFrame& frame : read.frames) ahead.push_back(std::move(frame));
    aheadError = read.error;
  }

  if (factory.beforeInstances) factory.beforeInstances();
  // Instances are made here, on one thread: the FFT planner is not thread safe.
  std::vector<PipelineWorker> workers;
  const int count = WorkerCount(options, factory);
  for (int i = 0; i < count; ++i) workers.push_back(factory.create(vi));
  if (factory.afterInstances) factory.afterInstances();
  if (InterruptRequested().load()) {
    std::fprintf(stderr, "zelkor: interrupted before the first frame; nothing was written\n");
    return kExitInterrupted;
  }

  for (int64_t i = 0; i < options.frames.first; ++i) {
    if (!ahead.empty()) ahead.pop_front();
    else if (!reader->SkipFrame()) break;
  }

  // The output is opened only once everything before could be checked.
  auto writer = std::make_unique<Y4mWriter>(options.output, reader->Header(), options.frames422);

  const bool showProgress = options.progress.value_or(isatty(STDERR_FILENO) == 1);
  ProgressLine progress(showProgress, FramesToProcess(*reader, options.frames));
  const std::optional<int64_t> last = options.frames.last;

  PipelineCallbacks callbacks;
  callbacks.allocate = [&] { return AllocateFrame(vi); };
  callbacks.read = [&](int64_t index, PVideoFrame& frame) {
    if (last && index > *last) return false;
    if (!ahead.empty()) {
      frame = std::move(ahead.front());
      ahead.pop_front();
      return true;
    }
    if (!aheadError.empty()) throw IoError(aheadError);
    return reader->ReadFrame(*frame);
  };
  callbacks.write = [&](int64_t index, const PVideoFrame& frame) {
    writer->WriteFrame(*frame);
    for (const PngSnapshot& s : options.snapshots)
      if (s.frame == index) WritePngRgb(s.path, *frame, vi);
    progress.FrameDone();
  };

  PipelineResult result = RunPipeline(workers, factory.environment(), options.frames.first, callbacks,
                                      InterruptRequested());
  workers.clear();
  if (result.error.empty()) {
    try {
      writer->Close();
    } catch (const IoError& e) {
      result.error = e.what();
    }
  }
  progress.Finish();

  if (!result.error.empty()) throw CommandError(kExitRuntime, result.error);
  for (const PngSnapshot& s : options.snapshots)
    if (s.frame < options.frames.first || s.frame >= options.frames.first + result.framesWritten)
      throw CommandError(kExitRuntime, "--png: the output has no frame " + std::to_string(s.frame));
  if (result.interrupted) {
    std::fprintf(stderr, "zelkor: interrupted after %lld frames\n",
                 static_cast<long long>(result.framesWritten));
    return kExitInterrupted;
  }
  return 0;
}

}  // namespace zelkor
