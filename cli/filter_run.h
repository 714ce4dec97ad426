// One run of a filter command over Y4M: the input read once, the filter in parallel
// instances through the frame pipeline, the output and --png snapshots written in order,
// progress, interrupts and the exit status. Each filter command says only how its
// instances are made.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "cli/clean_options.h"
#include "cli/frame_pipeline.h"
#include "frameserver/yuy2_packing.h"
#include "interface/plugin_interface.h"
#include "io/y4m_header.h"

namespace zelkor {

class VideoReader;

struct FramesReadAhead {
  std::vector<PVideoFrame> frames;
  // A failure of the input met after them (a truncated frame): the run raises it once
  // they are written, as if it had read that far itself.
  std::string error;
};

struct FilterRunOptions {
  std::string input;   // "-" is standard input
  std::string output;  // "-" is standard output
  int threads = 0;     // 0: one instance per core
  FrameRange frames;
  std::vector<PngSnapshot> snapshots;
  std::optional<bool> progress;  // empty: on when stderr is a terminal
  // How 8-bit 4:2:2 is read: YUY2 rows for the plug-in, planes for the built-in functions.
  Frames422 frames422 = Frames422::kYuy2;
};

// How a filter command makes its instances. Every hook but `create` and `environment` may
// be left empty. The hooks are called in this order, on the caller's thread.
struct InstanceFactory {
  // Once the stream header is read: refuses what the filter cannot take (CommandError)
  // and may warn about the arguments for this clip.
  std::function<void(const Y4mHeader& header, const VideoInfo& vi)> checkInput;
  // Before the instances, with the reader before the first frame of the stream: may read
  // frames ahead (the first frames of a pipe, for a decision about the whole clip) and
  // return them; they are the first frames of the run, in order.
  std::function<FramesReadAhead(VideoReader& reader, const VideoInfo& vi)> readAhead;
  // The most instances that may work side by side; 0 is no limit. 1 for a filter that
  // needs every frame in order.
  std::function<int()> maxInstances;
  // The memory one instance takes for its workspaces, to fit the instances into the
  // memory available.
  std::function<uint64_t(const VideoInfo& vi)> instanceBytes;
  // Before the first instance and after the last one is made (the planner's wisdom).
  std::function<void()> beforeInstances;
  std::function<void()> afterInstances;
  // One instance over its own feed clip; a CommandError carries its status.
  std::function<PipelineWorker(const VideoInfo& vi)> create;
  // The environment the instances run in.
  std::function<IScriptEnvironment*()> environment;
  // Once the instances are made and before the output is opened: warnings about the run.
  std::function<void(const VideoInfo& vi)> beforeFirstFrame;
};

// Returns the exit status; throws CommandError (and whatever else fails) with the message.
// Call it through ReportFailures.
int RunFilterCommand(const FilterRunOptions& options, const InstanceFactory& factory);

}  // namespace zelkor
