// What `zelkor subtract` writes beside OUTPUT: --log (JSON Lines of every frame's decisions),
// --removed (the signal removed from each frame, a Y4M clip of the input's format) and
// --timeline (a PNG drawn when the run ends). The wave filter hands each frame's lines and
// removed signal over in frame order as its instances make them; they wait here until that
// frame is in OUTPUT and are written then, in step with it, so that each file holds the
// frames OUTPUT holds, and a stalled reader of any of them gives way to a stop signal.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "cli/filter_run.h"
#include "filters/wave/wave_filter.h"
#include "io/text_writer.h"
#include "io/video_writer.h"

namespace zelkor {

struct SubtractOutputPaths {
  std::string log, removed, timeline;  // empty: not written; "-" (log, removed): standard output
};

class SubtractOutputs : public SideOutputs {
 public:
  SubtractOutputs(SubtractOutputPaths paths, int64_t firstFrame);

  // Asks the filter for what the files need; before the filter is made.
  void Connect(WaveFilterOptions& options);
  // The filter whose report the timeline draws; before the run.
  void DrawFrom(const WaveFilter& filter) { filter_ = &filter; }

  std::vector<File> Files() const override;
  void Open(const Y4mHeader& header, const OutputWait& wait) override;
  void FrameWritten(int64_t index) override;
  void Finish(int64_t frames) override;

 private:
  struct Made {
    std::string lines;
    PVideoFrame removed;
    bool linesIn = false;
  };

  SubtractOutputPaths paths_;
  int64_t firstFrame_;
  const WaveFilter* filter_ = nullptr;
  OutputWait wait_;
  std::mutex mutex_;
  std::map<int64_t, Made> made_;  // handed over, not yet in OUTPUT
  std::unique_ptr<TextWriter> log_;
  std::unique_ptr<VideoWriter> removed_;
};

}  // namespace zelkor
