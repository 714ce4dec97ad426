#include "cli/clean_command.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <thread>

#include "cli/command_error.h"
#include "cli/filter_arguments.h"
#include "cli/filter_host.h"
#include "cli/frame_pipeline.h"
#include "cli/interrupt.h"
#include "cli/interrupt_watch.h"
#include "cli/plugin_path.h"
#include "cli/progress.h"
#include "cli/spectral_formats.h"
#include "cli/wisdom.h"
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

int WorkerCount(const CleanOptions& options, const BoundFilterArguments& arguments) {
  if (arguments.AccumulatesOverFrames()) return 1;
  if (options.threads > 0) return options.threads;
  const unsigned cores = std::thread::hardware_concurrency();
  return cores > 0 ? static_cast<int>(cores) : 1;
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

// The filter's refusal of its arguments is a usage error.
std::unique_ptr<BoundFilterArguments> Bind(const FilterHost& host, const std::vector<NamedText>& arguments) {
  try {
    return std::make_unique<BoundFilterArguments>(host.FilterName(), host.FilterSignature(), arguments);
  } catch (const ScriptError& e) {
    throw CommandError(kExitUsage, e.what());
  }
}

// Instances are made here, on one thread: the FFT planner is not thread safe. A measuring
// planner may take minutes, and FFTW cannot stop it, so an interrupt ends the process from
// the watch; nothing has been written by then.
std::vector<PipelineWorker> CreateInstances(FilterHost& host, const VideoInfo& vi, const CleanOptions& options,
                                            const BoundFilterArguments& arguments) {
  std::vector<PipelineWorker> workers;
  std::optional<InterruptWatch> watch(std::in_place, "interrupted while planning the FFTs; nothing was written");
  const bool cached = options.wisdom && arguments.PlannerMeasures();
  WisdomCache wisdom(cached ? WisdomPath() : std::string());
  const int count = WorkerCount(options, arguments);
  for (int i = 0; i < count; ++i) workers.push_back(host.CreateInstance(vi, arguments.Values()));
  watch.reset();  // saving writes a temporary file, which an interrupt must not leave behind
  wisdom.Save();
  return workers;
}

int Run(const CleanOptions& options) {
  RefuseSameFile(options.input, options.output);
  auto reader = std::make_unique<Y4mReader>(options.input);
  const VideoInfo vi = reader->ReadHeader();
  RequireSpectralFormat(reader->Header());

  FilterHost host(options.pluginPath.empty() ? DefaultPluginPath() : options.pluginPath);
  const std::unique_ptr<BoundFilterArguments> arguments = Bind(host, options.filterArguments);
  std::vector<PipelineWorker> workers = CreateInstances(host, vi, options, *arguments);
  if (InterruptRequested().load()) {
    std::fprintf(stderr, "zelkor: interrupted before the first frame; nothing was written\n");
    return kExitInterrupted;
  }

  for (int64_t i = 0; i < options.frames.first; ++i)
    if (!reader->SkipFrame()) break;

  // The output is opened only once everything before could be checked.
  auto writer = std::make_unique<Y4mWriter>(options.output, reader->Header());

  const bool showProgress = options.progress.value_or(isatty(STDERR_FILENO) == 1);
  ProgressLine progress(showProgress, FramesToProcess(*reader, options.frames));
  const std::optional<int64_t> last = options.frames.last;

  PipelineCallbacks callbacks;
  callbacks.allocate = [&] { return AllocateFrame(vi); };
  callbacks.read = [&](int64_t index, PVideoFrame& frame) {
    if (last && index > *last) return false;
    return reader->ReadFrame(*frame);
  };
  if (reader->ReadsByPosition()) {
    callbacks.readAt = [&](int64_t index, PVideoFrame& frame) {
      if (last && index > *last) return false;
      return reader->ReadFrameAt(index, *frame);
    };
  }
  writer->GiveUpOnStall(&InterruptRequested());
  callbacks.write = [&](int64_t index, const PVideoFrame& frame) {
    writer->WriteFrame(*frame);
    for (const PngSnapshot& s : options.snapshots)
      if (s.frame == index) WritePngRgb(s.path, *frame, vi);
    progress.FrameDone();
  };

  PipelineResult result = RunPipeline(workers, &host.Environment(), options.frames.first, callbacks,
                                      InterruptRequested());
  workers.clear();
  if (result.error.empty()) {
    try {
      writer->Close();
    } catch (const IoError& e) {
      // A stalled output given up after an interrupt is part of the interrupt.
      if (InterruptRequested().load()) {
        result.interrupted = true;
        result.interruptNote = e.what();
      } else {
        result.error = e.what();
      }
    }
  }
  progress.Finish();

  if (!result.error.empty()) throw CommandError(kExitRuntime, result.error);
  for (const PngSnapshot& s : options.snapshots)
    if (s.frame < options.frames.first || s.frame >= options.frames.first + result.framesWritten)
      throw CommandError(kExitRuntime, "--png: the output has no frame " + std::to_string(s.frame));
  if (result.interrupted) {
    std::fprintf(stderr, "zelkor: interrupted after %lld frames%s%s\n",
                 static_cast<long long>(result.framesWritten),
                 result.interruptNote.empty() ? "" : "; ", result.interruptNote.c_str());
    return kExitInterrupted;
  }
  return 0;
}

}  // namespace

int RunClean(const CleanOptions& options) {
  return ReportFailures([&] { return Run(options); });
}

}  // namespace zelkor
