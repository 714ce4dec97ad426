// The plug-in's whole life in one process, meant to run under valgrind memcheck (or as
// it is in a sanitized build): load it, create filters over in-memory clips in several
// modes, serve a few frames from each, refuse a bad call, release everything, unload.
// Exits 0 when every step did what it should; memcheck adds its own verdict.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "frameserver/environment.h"
#include "frameserver/memory_clip.h"
#include "frameserver/plugin_loader.h"
#include "tests/support/video_info.h"

namespace {

using zelkor::FrameBytes;
using zelkor::NamedText;

// Tiny frames keep the run fast under valgrind; the pattern gives the search a spectrum.
PClip SourceClip(int pixelType, int width, int height, int frames) {
  const VideoInfo vi = zelkor::test_support::MakeInfo(pixelType, width, height, frames);
  std::vector<FrameBytes> pictures(static_cast<size_t>(frames));
  for (int f = 0; f < frames; ++f) {
    FrameBytes& b = pictures[static_cast<size_t>(f)];
    const bool planar = pixelType != CS_YUY2;
    b.y.resize(static_cast<size_t>(planar ? width : 2 * width) * height);
    for (size_t i = 0; i < b.y.size(); ++i) b.y[i] = static_cast<uint8_t>((i * 29 + f * 7) % 251);
    if (planar) {
      b.u.assign(static_cast<size_t>(width / 2) * (height / 2), static_cast<uint8_t>(100 + f));
      b.v.assign(b.u.size(), static_cast<uint8_t>(160 - f));
    }
  }
  return zelkor::MakeMemoryClip(vi, pictures);
}

struct Mode {
  const char* name;
  int pixelType;
  std::vector<NamedText> arguments;
};

bool Serve(zelkor::ScriptEnvironment& env, const Mode& mode) {
  const PClip source = SourceClip(mode.pixelType, 24, 16, 3);
  std::vector<NamedText> arguments = mode.arguments;
  arguments.emplace_back("measure", "false");
  const PClip filter = env.Invoke("Zelkor", {AVSValue(source)}, arguments).AsClip();
  if (!filter) return false;
  const VideoInfo& vi = filter->GetVideoInfo();
  for (int n = 0; n < 3; ++n) {
    const PVideoFrame frame = filter->GetFrame(n, &env);
    if (!frame || frame->GetHeight() != vi.height) return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s PLUGIN\n", argv[0]);
    return 2;
  }
  const std::vector<Mode> modes = {
      {"clean with a cut",
       CS_YV12,
       {{"fx", "20"}, {"fy", "25"}, {"sharp", "0"}, {"cutx", "50"}, {"cuty", "50"}}},
      {"spectrum with the report", CS_I420, {{"show", "1"}, {"info", "true"}, {"plane", "1"}}},
      {"running average of packed chroma", CS_YUY2, {{"show", "2"}, {"plane", "2"}}},
      {"clean packed luma", CS_YUY2, {{"sharp", "-1"}}},
  };
  try {
    zelkor::ScriptEnvironment env;
    zelkor::Plugin plugin(argv[1], env);
    for (const Mode& mode : modes) {
      if (!Serve(env, mode)) {
        std::fprintf(stderr, "%s: the filter served no proper frame\n", mode.name);
        return 1;
      }
    }
    // A refused call must leave nothing behind either.
    try {
      Serve(env, {"refused", CS_YV12, {{"fx", "101"}}});
      std::fprintf(stderr, "fx=101 was accepted\n");
      return 1;
    } catch (const zelkor::ScriptError&) {}
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  std::puts("load, create, serve and release: done");
  return 0;
}
