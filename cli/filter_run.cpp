#include "cli/filter_run.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <new>
#include <optional>

#include "cli/command_error.h"
#include "cli/file_identity.h"
#include "cli/held_input.h"
#include "cli/interrupt.h"
#include "cli/progress.h"
#include "engine/frame_engine.h"
#include "frameserver/video_only_clip.h"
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
}

// A snapshot outside --frames could only fail once the whole range is written.
void RefuseSnapshotsOutsideTheRange(const FilterRunOptions& options) {
  const FrameRange& range = options.frames;
  for (const PngSnapshot& s : options.snapshots)
    if (s.frame < range.first || (range.last && s.frame > *range.last))
      throw CommandError(FailureKind::kUsage, "--png " + std::to_string(s.frame) + ":" + s.path + ": frame " +
                                                  std::to_string(s.frame) + " is outside --frames " +
                                                  std::to_string(range.first) + ":" +
                                                  (range.last ? std::to_string(*range.last) : std::string()));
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

[[noreturn]] void NoFrame(int64_t had, int64_t first) {
  throw CommandError(FailureKind::kRuntime, "--frames: the input has " + Plural(had, "frame") +
                                                ", so it has no frame " + std::to_string(first));
}

[[noreturn]] void InterruptedBeforeOutput() {
  throw CommandError(FailureKind::kInterrupted, "interrupted before the first frame; nothing was written");
}

void Say(const std::string& line) { std::fprintf(stderr, "zelkor: %s\n", line.c_str()); }

// The stop signals reach the command's reading thread alone, so that a blocked read returns;
// the writer's waits for the output let them in as well (see Y4mWriter::GiveUpOnStall).
void BlockStopSignals() {
  sigset_t set;
  sigemptyset(&set);
  AddStopSignals(&set);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

// A failure of the run as the command reports it: typed failures as they are, memory by name,
// the rest (the input, the output, the filter's own messages) as run-time failures.
[[noreturn]] void RaiseRunFailure(std::exception_ptr failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const Failure&) {
    throw;
  } catch (const std::bad_alloc&) {
    throw CommandError(FailureKind::kRuntime, "out of memory while filtering");
  } catch (const std::exception& e) {
    throw CommandError(FailureKind::kRuntime, e.what());
  }
}

// The frames up to the first one to make, read before the output is opened: the context
// frames the filter's window reaches before FIRST, then FIRST itself. Empty when the input
// has no frame at all and FIRST is 0.
std::vector<PVideoFrame> ReadLeadingFrames(HeldInput& input, int64_t first, int64_t contextFirst) {
  for (int64_t i = 0; i < contextFirst; ++i)
    if (!input.Skip()) NoFrame(i, first);
  std::vector<PVideoFrame> leading;
  for (int64_t i = contextFirst; i <= first; ++i) {
    PVideoFrame frame;
    if (!input.Next(frame)) {
      if (first > 0) NoFrame(i, first);
      return {};
    }
    leading.push_back(std::move(frame));
  }
  return leading;
}

// The source of the instance an empty input still makes; it is never asked for a frame.
class NoFrames : public VideoOnlyClip {
 public:
  explicit NoFrames(const VideoInfo& vi) : VideoOnlyClip(vi) {}
  PVideoFrame GetFrame(int n, IScriptEnvironment* env) override {
    env->ThrowError("zelkor: frame %d was requested from an input without frames", n);
    return PVideoFrame();
  }
};

struct Reading {
  bool inputEnded = false;  // before LAST
  std::exception_ptr failure;
};

// Frames after FIRST in order, then the context frames after LAST that the window reaches.
void PushTheRest(FrameEngine& engine, HeldInput& input, int64_t first, std::optional<int64_t> last, int after,
                 Reading& reading) {
  for (int64_t n = first + 1;; ++n) {
    const bool context = last && n > *last;
    if (context && n > *last + after) return;
    PVideoFrame frame;
    try {
      if (!input.Next(frame)) {
        if (!context) reading.inputEnded = true;
        return;
      }
    } catch (const IoError&) {
      if (InterruptRequested().load())
        engine.Cancel();
      else
        reading.failure = std::current_exception();
      return;
    }
    if (!engine.Submit(std::move(frame), context)) return;
  }
}

}  // namespace

int RunFilterCommand(const FilterRunOptions& options, const FilterSpec& spec) {
  RefuseSharedFiles(options);
  RefuseSnapshotsOutsideTheRange(options);
  const Y4m422Frames layout = spec.yuy2For422 ? Y4m422Frames::kYuy2 : Y4m422Frames::kPlanar;
  const ReportLine say = Say;
  std::unique_ptr<Y4mReader> readerOwner;
  std::unique_ptr<HeldInput> inputOwner;
  std::vector<PVideoFrame> leading;
  VideoInfo vi;
  const int64_t first = options.frames.first;
  const std::optional<int64_t> last = options.frames.last;
  int64_t contextFirst = first;
  // Everything up to the open output: the input's header, the filter's plan and the frames up
  // to FIRST read whole, the instances made, and only then the output created or truncated,
  // so that a run failing here leaves every file as it was.
  try {
    readerOwner = std::make_unique<Y4mReader>(options.input);
    vi = readerOwner->ReadHeader(layout);
    const Y4mHeader& header = readerOwner->Header();
    const ClipFormat clip{vi, header.FormatName(), options.input,
                          header.interlacing == 't' || header.interlacing == 'b'};
    if (spec.accept) spec.accept(clip, say);
    inputOwner = std::make_unique<HeldInput>(*readerOwner, options.input, vi, layout);
    if (spec.plan) {
      PlanContext context{clip, *inputOwner, InterruptRequested(), say};
      spec.plan(context);
    }
    contextFirst = std::max<int64_t>(0, first - spec.window.before);
    leading = ReadLeadingFrames(*inputOwner, first, contextFirst);
  } catch (const IoError&) {
    // A signal breaks off a blocking open or read (a FIFO, a waiting pipe).
    if (InterruptRequested().load()) InterruptedBeforeOutput();
    throw;
  }
  Y4mReader& reader = *readerOwner;
  HeldInput& input = *inputOwner;

  std::unique_ptr<Y4mWriter> writer;
  const bool showProgress = options.progress.value_or(isatty(STDERR_FILENO) == 1);
  std::optional<ProgressLine> progress;
  auto sink = [&](int64_t index, const PVideoFrame& frame) {
    if (!frame)
      throw CommandError(FailureKind::kRuntime,
                         "the plug-in's filter returned no picture for frame " + std::to_string(index));
    writer->WriteFrame(*frame);
    for (const PngSnapshot& s : options.snapshots)
      if (s.frame == index) WritePngRgb(s.path, *frame, vi);
    progress->FrameDone();
  };
  // No frame, no workers and no frames in flight: one instance, so that the filter still
  // refuses what it refuses, and nothing else.
  std::unique_ptr<FrameEngine> engine;
  std::vector<PClip> idle;  // alive until the report, like an engine's
  if (leading.empty()) {
    idle = spec.create({PClip(new NoFrames(vi))}, vi);
  } else {
    EngineOptions engineOptions;
    engineOptions.instances = options.threads;
    engineOptions.firstIndex = contextFirst;
    engineOptions.frameBytes = reader.Header().FrameBytes();
    engineOptions.stop = &InterruptRequested();
    engineOptions.onThreadStart = BlockStopSignals;
    const pthread_t reading = pthread_self();
    engineOptions.wakeHost = [reading] { pthread_kill(reading, SIGINT); };
    engineOptions.say = say;
    engine = std::make_unique<FrameEngine>(spec, vi, engineOptions, sink);
  }
  try {
    if (InterruptRequested().load()) throw IoError("interrupted");
    writer = std::make_unique<Y4mWriter>(options.output, reader.Header(), layout);
  } catch (const IoError&) {
    if (InterruptRequested().load()) InterruptedBeforeOutput();
    throw;
  }
  progress.emplace(showProgress, FramesToProcess(reader, options.frames));
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  AddStopSignals(&stopSignals);
  writer->GiveUpOnStall(&InterruptRequested(), stopSignals);

  EngineResult result;
  Reading reading;
  if (engine) {
    const bool alone = leading.size() == 1 && !input.Holds();
    if (alone && reader.ReadsByPosition() && engine->PullsFaster()) {
      // A file of plain frames: the workers read their own frames by position.
      PVideoFrame firstFrame = std::move(leading.front());
      std::atomic<bool> ended{false};
      result = engine->Pull([&](int64_t index) {
        if (last && index > *last) return PVideoFrame();
        if (index == first) return std::move(firstFrame);
        PVideoFrame frame = NewFrame(vi);
        if (reader.ReadFrameAt(index, *frame)) return frame;
        ended = true;
        return PVideoFrame();
      });
      reading.inputEnded = ended.load();
    } else {
      bool taking = true;
      for (size_t k = 0; k < leading.size() && taking; ++k)
        taking = engine->Submit(std::move(leading[k]), contextFirst + static_cast<int64_t>(k) < first);
      if (taking) PushTheRest(*engine, input, first, last, spec.window.after, reading);
      result = engine->Finish(reading.failure);
    }
  }

  std::exception_ptr closeFailure;
  bool interrupted = result.outcome == EngineOutcome::kCancelled;
  std::string interruptNote;
  if (result.sinkGaveUp) {
    try {
      std::rethrow_exception(result.sinkGaveUp);
    } catch (const std::exception& e) {
      interruptNote = e.what();
    }
  }
  if (result.outcome != EngineOutcome::kFailed) {
    try {
      writer->Close();
    } catch (const IoError& e) {
      // A stalled output given up after a stop signal is part of the interrupt.
      if (InterruptRequested().load()) {
        interrupted = true;
        interruptNote = e.what();
      } else {
        closeFailure = std::current_exception();
      }
    }
  }
  progress->Finish();
  if (result.outcome == EngineOutcome::kFailed) RaiseRunFailure(result.failure);
  if (closeFailure) RaiseRunFailure(closeFailure);
  for (const PngSnapshot& s : options.snapshots)
    if (s.frame < first || s.frame >= first + result.framesDone)
      throw CommandError(FailureKind::kRuntime, "--png: the output has no frame " + std::to_string(s.frame));
  if (interrupted) {
    if (spec.report) spec.report(say);
    throw CommandError(FailureKind::kInterrupted, "interrupted after " + std::to_string(result.framesDone) +
                                                      " frames" + (interruptNote.empty() ? "" : "; ") +
                                                      interruptNote);
  }
  if (last && reading.inputEnded)
    std::fprintf(
        stderr,
        "zelkor: the input ends after frame %lld, before frame %lld of --frames: wrote frames %lld to %lld\n",
        static_cast<long long>(first + result.framesDone - 1), static_cast<long long>(*last),
        static_cast<long long>(first), static_cast<long long>(first + result.framesDone - 1));
  if (spec.report) spec.report(say);
  return 0;
}

}  // namespace zelkor
