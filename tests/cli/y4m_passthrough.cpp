// A frame server with nothing to do: reads Y4M into frames, hands each to a clip on
// three workers of the command's pipeline and writes what comes back. The pass-through
// tests compare its output with its input.
//   y4m_passthrough [--planar-422] INPUT OUTPUT      (- for the standard streams)
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "cli/clip_files.h"
#include "cli/feed_clip.h"
#include "cli/frame_pipeline.h"
#include "frameserver/environment.h"
#include "frameserver/frame.h"

int main(int argc, char** argv) {
  using namespace zelkor;
  std::vector<std::string> paths;
  Frames422 layout = Frames422::kYuy2;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--planar-422") == 0) {
      layout = Frames422::kPlanar;
    } else {
      paths.push_back(argv[i]);
    }
  }
  if (paths.size() != 2) {
    std::fprintf(stderr, "usage: y4m_passthrough [--planar-422] INPUT OUTPUT\n");
    return 2;
  }
  std::signal(SIGPIPE, SIG_IGN);
  try {
    const std::unique_ptr<VideoReader> opened = OpenClipReader(paths[0], layout);
    VideoReader& reader = *opened;
    const VideoInfo vi = reader.ReadHeader();
    const std::unique_ptr<VideoWriter> created = CreateClipWriter(paths[1], reader.Header(), layout);
    VideoWriter& writer = *created;

    ScriptEnvironment env;
    std::vector<PipelineWorker> workers;
    for (int i = 0; i < 3; ++i) {
      FeedClip* feed = new FeedClip(vi);
      workers.push_back(PipelineWorker{feed, PClip(feed)});
    }
    PipelineCallbacks callbacks;
    callbacks.allocate = [&] { return AllocateFrame(vi); };
    callbacks.read = [&](int64_t, PVideoFrame& frame) { return reader.ReadFrame(*frame); };
    callbacks.write = [&](int64_t, const PVideoFrame& frame) { writer.WriteFrame(*frame); };
    const std::atomic<bool> stop{false};
    const PipelineResult result = RunPipeline(workers, &env, 0, callbacks, stop);
    workers.clear();
    if (!result.error.empty()) {
      std::fprintf(stderr, "y4m_passthrough: %s\n", result.error.c_str());
      return 1;
    }
    writer.Close();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "y4m_passthrough: %s\n", e.what());
    return 1;
  }
  return 0;
}
