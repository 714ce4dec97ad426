#include "cli/subtract_outputs.h"

#include <unistd.h>

#include "cli/timeline_plot.h"
#include "filters/wave/wave_run_report.h"
#include "io/io_error.h"
#include "io/video_files.h"

namespace zelkor {

namespace {

// An io failure of one of the files, named by its option and path.
template <typename Step>
void Named(const std::string& option, const std::string& path, const Step& step) {
  try {
    step();
  } catch (const IoError& e) {
    throw IoError(option + " " + path + ": " + e.what());
  }
}

}  // namespace

SubtractOutputs::SubtractOutputs(SubtractOutputPaths paths, int64_t firstFrame)
    : paths_(std::move(paths)), firstFrame_(firstFrame) {}

void SubtractOutputs::Connect(WaveFilterOptions& options) {
  options.firstFrame = firstFrame_;
  options.keepSeries = !paths_.timeline.empty();
  // On the filter's threads, in frame order.
  if (!paths_.log.empty())
    options.log = [this](int64_t frame, const std::string& lines) {
      std::lock_guard<std::mutex> lock(mutex_);
      Made& m = made_[frame];
      m.lines = lines;
      m.linesIn = true;
    };
  if (!paths_.removed.empty())
    options.removed = [this](int64_t frame, const PVideoFrame& removed, const VideoInfo&) {
      std::lock_guard<std::mutex> lock(mutex_);
      made_[frame].removed = removed;
    };
}

std::vector<SideOutputs::File> SubtractOutputs::Files() const {
  std::vector<File> files;
  if (!paths_.log.empty()) files.push_back({{"--log ", paths_.log, STDOUT_FILENO}, "--log"});
  if (!paths_.removed.empty()) files.push_back({{"--removed ", paths_.removed, STDOUT_FILENO}, "--removed"});
  if (!paths_.timeline.empty()) files.push_back({{"--timeline ", paths_.timeline}, "--timeline"});
  return files;
}

void SubtractOutputs::Open(const Y4mHeader& header, const OutputWait& wait) {
  wait_ = wait;
  if (!paths_.log.empty())
    Named("--log", paths_.log, [&] { log_ = std::make_unique<TextWriter>(paths_.log); });
  if (!paths_.removed.empty())
    Named("--removed", paths_.removed, [&] { removed_ = CreateVideoWriter(paths_.removed, header); });
  if (log_) log_->GiveUpOnStall(wait.Stop(), wait.LetIn());
  if (removed_) removed_->GiveUpOnStall(wait.Stop(), wait.LetIn());
}

void SubtractOutputs::FrameWritten(int64_t index) {
  if (!log_ && !removed_) return;
  Made made;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = made_.find(index);
    // The filter hands every frame over before the frame is returned to the run.
    if (it == made_.end() || (log_ && !it->second.linesIn) || (removed_ && !it->second.removed))
      throw IoError("frame " + std::to_string(index) + " reached OUTPUT before its record");
    made = std::move(it->second);
    made_.erase(it);
  }
  if (log_) Named("--log", paths_.log, [&] { log_->Write(made.lines); });
  if (removed_) Named("--removed", paths_.removed, [&] { removed_->WriteFrame(*made.removed); });
}

void SubtractOutputs::Finish(int64_t frames) {
  // Each file is finished whatever befell another, and all that failed is said.
  std::string failures;
  auto finish = [&](const std::string& option, const std::string& path, const auto& step) {
    try {
      Named(option, path, step);
    } catch (const IoError& e) {
      failures += (failures.empty() ? "" : "; ") + std::string(e.what());
    }
  };
  if (log_) finish("--log", paths_.log, [&] { log_->Close(); });
  if (removed_) finish("--removed", paths_.removed, [&] { removed_->Close(); });
  const WaveRunReport* report = filter_ ? filter_->RunReport() : nullptr;
  // An interrupted run draws the frames it wrote; a FIFO without a reader is then not
  // waited for (the stop is set already).
  if (!paths_.timeline.empty() && report)
    finish("--timeline", paths_.timeline, [&] {
      WriteTimelinePng(paths_.timeline, report->Waves(), report->Hums(), firstFrame_, frames, wait_);
    });
  if (!failures.empty()) throw IoError(failures);
}

}  // namespace zelkor
