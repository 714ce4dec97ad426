// A frame server with nothing to do: reads Y4M into frames, pushes each through three
// instances of a filter that passes them on, in the command's frame engine, and writes what
// comes back. The pass-through
// tests compare its output with its input.
//   y4m_passthrough [--planar-422] INPUT OUTPUT      (- for the standard streams)
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "cli/clip_files.h"
#include "engine/frame_engine.h"
#include "frameserver/environment.h"
#include "core/frame.h"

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
    FilterSpec spec;
    spec.name = "PassThrough";
    spec.create = [](const std::vector<PClip>& sources, const VideoInfo&) { return sources; };
    spec.environment = [&env]() -> IScriptEnvironment* { return &env; };
    EngineOptions options;
    options.instances = 3;
    FrameEngine engine(spec, vi, options,
                       [&](int64_t, const PVideoFrame& frame) { writer.WriteFrame(*frame); });
    std::exception_ptr readFailure;
    try {
      for (;;) {
        PVideoFrame frame = AllocateFrame(vi);
        if (!reader.ReadFrame(*frame) || !engine.Submit(std::move(frame))) break;
      }
    } catch (...) {
      readFailure = std::current_exception();  // the frames before it are still written
    }
    const EngineResult result = engine.Finish(readFailure);
    if (result.failure) std::rethrow_exception(result.failure);
    writer.Close();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "y4m_passthrough: %s\n", e.what());
    return 1;
  }
  return 0;
}
