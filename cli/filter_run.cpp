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

#include "cli/clip_files.h"
#include "cli/command_error.h"
#include "cli/file_identity.h"
#include "cli/held_input.h"
#include "cli/interrupt.h"
#include "cli/progress.h"
#include "engine/frame_engine.h"
#include "core/video_only_clip.h"
#include "io/io_error.h"
#include "io/video_files.h"
#include "io/png_writer.h"

namespace zelkor {

namespace {

// Writing one file over another would destroy it, the input before it is read; a
// standard stream may be redirected to any of them (- file.y4m < file.y4m).
void RefuseSharedFiles(const FilterRunOptions& options) {
  std::vector<CommandFile> written = {{"OUTPUT ", options.output, STDOUT_FILENO}};
  for (const PngSnapshot& s : options.snapshots)
    written.push_back({"--png " + std::to_string(s.frame) + ":", s.path});
  const size_t snapshots = written.size();
  const std::vector<SideOutputs::File> side =
      options.side ? options.side->Files() : std::vector<SideOutputs::File>();
  for (const SideOutputs::File& f : side) written.push_back(f.file);
  RefuseSharedFiles({{"INPUT ", options.input, STDIN_FILENO}}, written);
  // A snapshot or a side file that cannot be written would fail once OUTPUT is truncated.
  RefuseUnwritablePaths({written.begin() + 1, written.begin() + static_cast<ptrdiff_t>(snapshots)}, "PNG");
  for (const SideOutputs::File& f : side) RefuseUnwritablePaths({f.file}, f.what);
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

std::optional<int64_t> FramesToProcess(const VideoReader& reader, const FrameRange& range) {
  // A container's count follows from its duration: good for a progress line.
  std::optional<int64_t> total = reader.EstimatedFrameCount();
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
// the writer's waits for the output let them in as well (see VideoWriter::GiveUpOnStall).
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
    } catch (const IoError& e) {
      if (InterruptRequested().load()) {
        engine.Cancel();
      } else if (context) {
        // Past LAST the frames are only looked at: a damaged one ends them, and the range is
        // still made.
        std::fprintf(stderr, "zelkor: %s, after --frames: the frames looked at around the range end there\n",
                     e.what());
      } else {
        reading.failure = std::current_exception();
      }
      return;
    }
    if (!engine.Submit(std::move(frame), context)) return;
  }
}

// One run, in the order its steps must come: everything that can fail before the output is
// opened, then the output, the frames, and what the run says at its end.
class FilterRun {
 public:
  FilterRun(const FilterRunOptions& options, const FilterSpec& spec)
      : options_(options),
        spec_(spec),
        layout_(spec.yuy2For422 ? Frames422::kYuy2 : Frames422::kPlanar),
        first_(options.frames.first),
        last_(options.frames.last) {}

  int Run() {
    RefuseSharedFiles(options_);
    RefuseSnapshotsOutsideTheRange(options_);
    OnInterruptBeforeOutput([&] { Open(); });
    MakeInstances();
    OnInterruptBeforeOutput([&] { ReadLeadingFrames(); });
    sigemptyset(&stopSignals_);
    AddStopSignals(&stopSignals_);
    OnInterruptBeforeOutput([&] {
      if (InterruptRequested().load()) throw IoError("interrupted");
      writer_ = CreateOutput();
      if (options_.side) options_.side->Open(reader_->Header(), OutputWait(&InterruptRequested(), stopSignals_));
    });
    progress_.emplace(options_.progress.value_or(isatty(STDERR_FILENO) == 1),
                      FramesToProcess(*reader_, options_.frames));
    writer_->GiveUpOnStall(&InterruptRequested(), stopSignals_);
    Reading reading;
    const EngineResult result = engine_ ? Feed(reading) : EngineResult{};
    return Conclude(result, reading);
  }

 private:
  // A signal breaks off a blocking open or read (a FIFO, a waiting pipe).
  template <typename Step>
  static void OnInterruptBeforeOutput(const Step& step) {
    try {
      step();
    } catch (const IoError&) {
      if (InterruptRequested().load()) InterruptedBeforeOutput();
      throw;
    }
  }

  // The input's header, the filter's acceptance and plan; the frames before the context of
  // FIRST skipped, and FIRST read when it has no context.
  void Open() {
    reader_ = OpenClipReader(options_.input, layout_);
    vi_ = reader_->ReadHeader();
    RefusePartsIntoContainers();
    const Y4mHeader& header = reader_->Header();
    const ClipFormat clip{vi_, header.FormatName(), options_.input,
                          header.interlacing == 't' || header.interlacing == 'b'};
    if (spec_.accept) spec_.accept(clip, Say);
    input_ = std::make_unique<HeldInput>(*reader_, vi_);
    if (spec_.plan) {
      const ReportLine say = Say;
      PlanContext context{clip, *input_, InterruptRequested(), say};
      spec_.plan(context);
    }
    contextFirst_ = std::max<int64_t>(0, first_ - DependsOn(spec_).before);
    for (int64_t i = 0; i < contextFirst_; ++i)
      if (!input_->Skip()) NoFrame(i, first_);
    if (!HasLeadingContext()) firstFrame_ = ReadFirst();
  }

  bool HasLeadingContext() const { return contextFirst_ < first_; }

  // A choice of encoder the encoder does not take is the user's to change.
  std::unique_ptr<VideoWriter> CreateOutput() {
    try {
      return CreateClipWriter(options_.output, reader_->Header(), layout_, reader_->Container(), options_.encoder);
    } catch (const OutputChoiceError& e) {
      throw CommandError(FailureKind::kUsage, e.what());
    }
  }

  // The other streams of a container do not break at a frame: a part of the clip written
  // into a container would cut an audio packet at each end or take it whole into two
  // chunks, so the joined parts could not equal a whole run.
  void RefusePartsIntoContainers() const {
    if (!reader_->Container() || !WritesContainer(options_.output)) return;
    if (first_ == 0 && !last_) return;
    throw CommandError(FailureKind::kUsage,
                       "--frames with a container INPUT and OUTPUT: the other streams' packets do not end where a "
                       "frame does, so a part cannot carry them exactly; write the part as Y4M (OUTPUT.y4m), or "
                       "the whole clip");
  }

  // Null when the input has no frame at all and FIRST is 0.
  PVideoFrame ReadFirst() {
    PVideoFrame frame;
    if (!input_->Next(frame) && first_ > 0) NoFrame(first_, first_);
    return frame;
  }

  // The context frames before FIRST go to the engine as they are read, which holds raw only
  // those the filter reads raw, and then FIRST is read: all before the output is opened.
  void ReadLeadingFrames() {
    if (!engine_ || !HasLeadingContext()) return;
    for (int64_t i = contextFirst_; i < first_; ++i) {
      PVideoFrame frame;
      if (!input_->Next(frame)) NoFrame(i, first_);
      if (!engine_->Submit(std::move(frame), true)) {
        const EngineResult result = engine_->Finish();
        if (result.outcome == EngineOutcome::kFailed) RaiseRunFailure(result.failure);
        InterruptedBeforeOutput();
      }
    }
    firstFrame_ = ReadFirst();
  }

  // No frame, no workers and no frames in flight: one instance, so that the filter still
  // refuses what it refuses, and nothing else.
  void MakeInstances() {
    if (!HasLeadingContext() && !firstFrame_) {
      idle_ = spec_.create({PClip(new NoFrames(vi_))}, vi_);
      return;
    }
    EngineOptions engine;
    engine.instances = options_.threads;
    engine.firstIndex = contextFirst_;
    engine.frameBytes = reader_->Header().FrameBytes();
    engine.stop = &InterruptRequested();
    engine.onThreadStart = BlockStopSignals;
    const pthread_t reading = pthread_self();
    engine.wakeHost = [reading] { pthread_kill(reading, SIGINT); };
    engine.say = Say;
    engine_ = std::make_unique<FrameEngine>(
        spec_, vi_, engine, [this](int64_t index, const PVideoFrame& frame) { Deliver(index, frame); });
  }

  // The sink, on the engine's thread.
  void Deliver(int64_t index, const PVideoFrame& frame) {
    if (!frame)
      throw CommandError(FailureKind::kRuntime,
                         "the plug-in's filter returned no picture for frame " + std::to_string(index));
    writer_->WriteFrame(*frame);
    for (const PngSnapshot& s : options_.snapshots)
      if (s.frame == index) WritePngRgb(s.path, *frame, vi_, OutputWait(&InterruptRequested(), stopSignals_));
    if (options_.side) options_.side->FrameWritten(index);
    progress_->FrameDone();
  }

  EngineResult Feed(Reading& reading) {
    if (!HasLeadingContext() && !input_->Holds() && reader_->ReadsByPosition() && engine_->PullsFaster()) {
      // A file of plain frames: the workers read their own frames by position.
      PVideoFrame firstFrame = std::move(firstFrame_);
      std::atomic<bool> ended{false};
      EngineResult result = engine_->Pull([&](int64_t index) {
        if (last_ && index > *last_) return PVideoFrame();
        if (index == first_) return std::move(firstFrame);
        PVideoFrame frame = NewFrame(vi_);
        if (reader_->ReadFrameAt(index, *frame)) return frame;
        ended = true;
        return PVideoFrame();
      });
      reading.inputEnded = ended.load();
      return result;
    }
    if (engine_->Submit(std::move(firstFrame_)))
      PushTheRest(*engine_, *input_, first_, last_, DependsOn(spec_).after, reading);
    return engine_->Finish(reading.failure);
  }

  int Conclude(const EngineResult& result, const Reading& reading) {
    bool interrupted = result.outcome == EngineOutcome::kCancelled;
    std::string note = MessageOf(result.sinkGaveUp);
    std::exception_ptr closeFailure;
    if (result.outcome != EngineOutcome::kFailed) {
      try {
        if (interrupted)
          writer_->CloseIncomplete();
        else
          writer_->Close();
      } catch (const IoError& e) {
        // A stalled output given up after a stop signal is part of the interrupt.
        if (InterruptRequested().load()) {
          interrupted = true;
          note = e.what();
        } else {
          closeFailure = std::current_exception();
        }
      }
    }
    progress_->Finish();
    if (result.outcome == EngineOutcome::kFailed) RaiseRunFailure(result.failure);
    if (closeFailure) RaiseRunFailure(closeFailure);
    // An interrupt counts the frames that reached OUTPUT whole, not those still buffered
    // when its reader stalled.
    const int64_t frames =
        interrupted ? std::min(result.framesDone, writer_->FramesOut()) : result.framesDone;
    if (options_.side) {
      try {
        options_.side->Finish(frames);
      } catch (const IoError& e) {
        if (!interrupted) throw;
        note += std::string(note.empty() ? "" : "; ") + e.what();
      }
    }
    // An interrupt is said as one, whichever snapshot it left unwritten.
    for (const PngSnapshot& s : options_.snapshots)
      if (!interrupted && (s.frame < first_ || s.frame >= first_ + result.framesDone))
        throw CommandError(FailureKind::kRuntime,
                           "--png: the output has no frame " + std::to_string(s.frame));
    if (interrupted) {
      if (spec_.report) spec_.report(Say);
      throw CommandError(FailureKind::kInterrupted, "interrupted after " + std::to_string(frames) +
                                                        " frames" + (note.empty() ? "" : "; ") + note);
    }
    if (last_ && reading.inputEnded)
      std::fprintf(stderr,
                   "zelkor: the input ends after frame %lld, before frame %lld of --frames: wrote frames "
                   "%lld to %lld\n",
                   static_cast<long long>(first_ + result.framesDone - 1), static_cast<long long>(*last_),
                   static_cast<long long>(first_), static_cast<long long>(first_ + result.framesDone - 1));
    if (spec_.report) spec_.report(Say);
    return 0;
  }

  static std::string MessageOf(std::exception_ptr failure) {
    if (!failure) return std::string();
    try {
      std::rethrow_exception(failure);
    } catch (const std::exception& e) {
      return e.what();
    } catch (...) {
      return "unknown failure";
    }
  }

  const FilterRunOptions& options_;
  const FilterSpec& spec_;
  const Frames422 layout_;
  const int64_t first_;
  const std::optional<int64_t> last_;
  int64_t contextFirst_ = 0;
  VideoInfo vi_;
  std::unique_ptr<VideoReader> reader_;
  std::unique_ptr<HeldInput> input_;
  PVideoFrame firstFrame_;
  std::unique_ptr<VideoWriter> writer_;
  sigset_t stopSignals_{};  // what the waits for a stalled output let in
  std::optional<ProgressLine> progress_;
  // The instances: an engine's, or the idle one of an input without frames; alive until the
  // report. Declared last, so that they go first.
  std::vector<PClip> idle_;
  std::unique_ptr<FrameEngine> engine_;
};

}  // namespace

int RunFilterCommand(const FilterRunOptions& options, const FilterSpec& spec) {
  FilterRun run(options, spec);
  return run.Run();
}

}  // namespace zelkor
