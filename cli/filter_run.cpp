#include "cli/filter_run.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <deque>
#include <memory>
#include <new>
#include <optional>
#include <thread>

#include "cli/command_error.h"
#include "cli/file_identity.h"
#include "cli/interrupt.h"
#include "cli/memory_budget.h"
#include "cli/progress.h"
#include "frameserver/frame.h"
#include "io/io_error.h"
#include "io/png_writer.h"
#include "io/y4m_reader.h"
#include "io/y4m_writer.h"

namespace zelkor {

namespace {

// Writing one file over another would destroy it, the input before it is read; a
// standard stream may be redirected to any of them (- file.y4m < file.y4m).
void RefuseSharedFiles(const FilterRunOptions& options) {
  std::vector<CommandFile> written = {{"OUTPUT ", options.output, STDOUT_FILENO}};
  for (const PngSnapshot& s : options.snapshots)
    written.push_back({"--png " + std::to_string(s.frame) + ":", s.path});
  RefuseSharedFiles({{"INPUT ", options.input, STDIN_FILENO}}, written);
  // A snapshot that cannot be written would fail once OUTPUT is truncated.
  RefuseUnwritablePaths({written.begin() + 1, written.end()}, "PNG");
}

// A snapshot outside --frames could only fail once the whole range is written.
void RefuseSnapshotsOutsideTheRange(const FilterRunOptions& options) {
  const FrameRange& range = options.frames;
  for (const PngSnapshot& s : options.snapshots)
    if (s.frame < range.first || (range.last && s.frame > *range.last))
      throw CommandError(kExitUsage, "--png " + std::to_string(s.frame) + ":" + s.path + ": frame " +
                                         std::to_string(s.frame) + " is outside --frames " +
                                         std::to_string(range.first) + ":" +
                                         (range.last ? std::to_string(*range.last) : std::string()));
}

int WantedInstances(const FilterRunOptions& options, const InstanceFactory& factory) {
  const int most = factory.maxInstances ? factory.maxInstances() : 0;
  int count = options.threads;
  if (count <= 0) {
    // Above 4 cores one is left to the writer (and the reader): with a worker on every
    // core the writer waits behind them, and 14 instances on 15 cores ran 4 to 9 % faster
    // than 15 (720x576 and 1080p, best of 6). An explicit -j is taken as given.
    const int cores = static_cast<int>(std::thread::hardware_concurrency());
    count = cores > 4 ? cores - 1 : std::max(cores, 1);
  }
  return most > 0 ? std::min(count, most) : count;
}

std::string Gib(uint64_t bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f GiB", static_cast<double>(bytes) / (1024.0 * 1024.0 * 1024.0));
  return text;
}

// As many instances as asked for, or as fit into the memory available: each has its
// workspaces and keeps about two frames in flight.
int InstanceCount(const FilterRunOptions& options, const InstanceFactory& factory, const VideoInfo& vi,
                  uint64_t frameBytes) {
  const int wanted = WantedInstances(options, factory);
  const std::optional<uint64_t> available = AvailableMemoryBytes();
  if (!factory.instanceBytes || !available) return wanted;
  const uint64_t each = factory.instanceBytes(vi) + 2 * frameBytes;
  const int count = InstancesThatFit(wanted, each, 2 * frameBytes, *available);
  if (count < wanted)
    std::fprintf(stderr,
                 "zelkor: running %d filter instances, not %d: each needs about %s for %dx%d frames, "
                 "and %s are available\n",
                 count, wanted, Gib(each).c_str(), vi.width, vi.height, Gib(*available).c_str());
  return count;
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

std::string Plural(int64_t n, const char* word) {
  return std::to_string(n) + " " + word + (n == 1 ? "" : "s");
}

PVideoFrame NewFrame(const VideoInfo& vi) {
  try {
    return AllocateFrame(vi);
  } catch (const std::bad_alloc&) {
    throw CommandError(kExitRuntime, "out of memory for a frame of " + std::to_string(vi.width) + "x" +
                                         std::to_string(vi.height));
  }
}

// What a signal ended before the output was opened; nothing has been written.
int InterruptedBeforeOutput() {
  std::fprintf(stderr, "zelkor: interrupted before the first frame; nothing was written\n");
  return InterruptExitStatus();
}

struct OpenedRun {
  std::unique_ptr<Y4mReader> reader;
  VideoInfo vi;
  PVideoFrame firstFrame;  // empty when the input has no frame at FIRST
  // Frames the factory read ahead and the run has not yet used, and the failure met after them.
  std::deque<PVideoFrame> ahead;
  std::string aheadError;
  std::vector<PipelineWorker> workers;
  std::unique_ptr<Y4mWriter> writer;
};

// Everything up to the open output: the input's header and its first frame read whole, the
// instances made, and only then the output created or truncated, so that a run failing
// here leaves every file as it was.
void Open(const FilterRunOptions& options, const InstanceFactory& factory, OpenedRun& run) {
  RefuseSharedFiles(options);
  RefuseSnapshotsOutsideTheRange(options);
  run.reader = std::make_unique<Y4mReader>(options.input);
  Y4mReader& reader = *run.reader;
  run.vi = reader.ReadHeader(options.frames422);
  if (factory.checkInput) factory.checkInput(reader.Header(), run.vi);
  if (factory.readAhead) {
    FramesReadAhead read = factory.readAhead(reader, run.vi);
    for (PVideoFrame& f : read.frames) run.ahead.push_back(std::move(f));
    run.aheadError = read.error;
  }
  // The next frame of the input: a held one first, then the failure met after them.
  auto next = [&](bool skip, VideoFrame* into) {
    if (!run.ahead.empty()) {
      run.ahead.pop_front();
      return true;
    }
    if (!run.aheadError.empty()) throw IoError(run.aheadError);
    return skip ? reader.SkipFrame() : reader.ReadFrame(*into);
  };

  const int64_t first = options.frames.first;
  for (int64_t i = 0; i < first; ++i)
    if (!next(true, nullptr))
      throw CommandError(kExitRuntime, "--frames: the input has " + Plural(i, "frame") +
                                           ", so it has no frame " + std::to_string(first));
  PVideoFrame frame = NewFrame(run.vi);
  if (!run.ahead.empty()) {
    run.firstFrame = std::move(run.ahead.front());
    run.ahead.pop_front();
  } else if (next(false, frame.get())) {
    run.firstFrame = std::move(frame);
  } else if (first > 0) {
    throw CommandError(kExitRuntime, "--frames: the input has " + Plural(first, "frame") +
                                         ", so it has no frame " + std::to_string(first));
  }

  const uint64_t frameBytes = reader.Header().FrameBytes();
  const int count = InstanceCount(options, factory, run.vi, frameBytes);
  if (factory.beforeInstances) factory.beforeInstances();
  // Instances are made here, on one thread: the FFT planner is not thread safe.
  for (int i = 0; i < count; ++i) run.workers.push_back(factory.create(run.vi));
  if (factory.afterInstances) factory.afterInstances();
  if (InterruptRequested().load()) return;
  if (factory.beforeFirstFrame) factory.beforeFirstFrame(run.vi);

  run.writer = std::make_unique<Y4mWriter>(options.output, reader.Header(), options.frames422);
}

}  // namespace

int RunFilterCommand(const FilterRunOptions& options, const InstanceFactory& factory) {
  OpenedRun run;
  try {
    Open(options, factory, run);
  } catch (const IoError&) {
    // A signal breaks off a blocking open or read (a FIFO, a waiting pipe).
    if (InterruptRequested().load()) return InterruptedBeforeOutput();
    throw;
  }
  if (!run.writer) return InterruptedBeforeOutput();
  Y4mReader& reader = *run.reader;
  Y4mWriter& writer = *run.writer;
  const VideoInfo vi = run.vi;

  const bool showProgress = options.progress.value_or(isatty(STDERR_FILENO) == 1);
  ProgressLine progress(showProgress, FramesToProcess(reader, options.frames));
  const int64_t first = options.frames.first;
  const std::optional<int64_t> last = options.frames.last;
  std::atomic<bool> inputEnded{false};  // set by the reading workers too

  PipelineCallbacks callbacks;
  callbacks.allocate = [&] { return NewFrame(vi); };
  // Nothing past LAST is read, and the frame at FIRST was read before the output was opened:
  // the answer for those, or none when the input must be read.
  auto endOrFirst = [&](int64_t index, PVideoFrame& frame) -> std::optional<bool> {
    if (last && index > *last) return false;
    if (index != first) return std::nullopt;
    if (!run.firstFrame) return false;
    frame = std::move(run.firstFrame);
    return true;
  };
  callbacks.read = [&](int64_t index, PVideoFrame& frame) {
    if (const std::optional<bool> known = endOrFirst(index, frame)) return *known;
    if (!run.ahead.empty()) {
      frame = std::move(run.ahead.front());
      run.ahead.pop_front();
      return true;
    }
    if (!run.aheadError.empty()) throw IoError(run.aheadError);
    if (reader.ReadFrame(*frame)) return true;
    inputEnded = true;
    return false;
  };
  if (reader.ReadsByPosition()) {
    // A file of plain frames: read by position, from the workers when there are many.
    callbacks.readAt = [&](int64_t index, PVideoFrame& frame) {
      if (const std::optional<bool> known = endOrFirst(index, frame)) return *known;
      if (reader.ReadFrameAt(index, *frame)) return true;
      inputEnded = true;
      return false;
    };
  }
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  AddStopSignals(&stopSignals);
  writer.GiveUpOnStall(&InterruptRequested(), stopSignals);
  callbacks.write = [&](int64_t index, const PVideoFrame& frame) {
    if (!frame)
      throw CommandError(kExitRuntime,
                         "the plug-in's filter returned no picture for frame " + std::to_string(index));
    writer.WriteFrame(*frame);
    for (const PngSnapshot& s : options.snapshots)
      if (s.frame == index) WritePngRgb(s.path, *frame, vi, OutputWait(&InterruptRequested(), stopSignals));
    progress.FrameDone();
  };

  PipelineResult result =
      RunPipeline(run.workers, factory.environment(), first, callbacks, InterruptRequested());
  run.workers.clear();
  if (result.error.empty()) {
    try {
      writer.Close();
    } catch (const IoError& e) {
      // A stalled output given up after a stop signal is part of the interrupt.
      if (InterruptRequested().load()) {
        result.interrupted = true;
        result.interruptNote = e.what();
      } else {
        result.error = e.what();
      }
    }
  }
  progress.Finish();

  if (result.error == std::bad_alloc().what()) result.error = "out of memory while filtering";
  if (!result.error.empty()) throw CommandError(kExitRuntime, result.error);
  // An interrupt is said as one, whichever snapshot it left unwritten.
  if (!result.interrupted)
    for (const PngSnapshot& s : options.snapshots)
      if (s.frame < first || s.frame >= first + result.framesWritten)
        throw CommandError(kExitRuntime, "--png: the output has no frame " + std::to_string(s.frame));
  if (result.interrupted) {
    std::fprintf(stderr, "zelkor: interrupted after %lld frames%s%s\n",
                 static_cast<long long>(result.framesWritten), result.interruptNote.empty() ? "" : "; ",
                 result.interruptNote.c_str());
    return InterruptExitStatus();
  }
  if (last && inputEnded)
    std::fprintf(
        stderr,
        "zelkor: the input ends after frame %lld, before frame %lld of --frames: wrote frames %lld to %lld\n",
        static_cast<long long>(first + result.framesWritten - 1), static_cast<long long>(*last),
        static_cast<long long>(first), static_cast<long long>(first + result.framesWritten - 1));
  return 0;
}

}  // namespace zelkor
