// The container reader and writer alone, for bench/compare-containers.sh to time against
// ffmpeg doing the same work:
//   zelkor_container_bench read CLIP        decodes every frame of CLIP into frames
//   zelkor_container_bench write CLIP.y4m OUT.mkv [ENCODER]
//                                           writes CLIP's frames with ENCODER (default FFV1)
// Prints the frames handled; the timing is the script's.
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <string>

#include "core/frame.h"
#include "io/video_files.h"

int main(int argc, char** argv) {
  try {
    if (argc >= 3 && std::strcmp(argv[1], "read") == 0) {
      const std::unique_ptr<zelkor::VideoReader> reader = zelkor::OpenVideoReader(argv[2]);
      const VideoInfo vi = reader->ReadHeader();
      PVideoFrame frame = zelkor::AllocateFrame(vi);
      long frames = 0;
      while (reader->ReadFrame(*frame)) ++frames;
      std::printf("%ld\n", frames);
      return 0;
    }
    if (argc >= 4 && std::strcmp(argv[1], "write") == 0) {
      const std::unique_ptr<zelkor::VideoReader> reader = zelkor::OpenVideoReader(argv[2]);
      const VideoInfo vi = reader->ReadHeader();
      zelkor::EncoderChoice encoder;
      if (argc >= 5) encoder.name = argv[4];
      const std::unique_ptr<zelkor::VideoWriter> writer =
          zelkor::CreateVideoWriter(argv[3], reader->Header(), reader->Container(), encoder);
      PVideoFrame frame = zelkor::AllocateFrame(vi);
      while (reader->ReadFrame(*frame)) writer->WriteFrame(*frame);
      writer->Close();
      std::printf("%lld\n", static_cast<long long>(writer->FramesWritten()));
      return 0;
    }
    std::fprintf(stderr, "usage: %s read CLIP | write CLIP OUT [ENCODER]\n", argv[0]);
    return 2;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "zelkor_container_bench: %s\n", e.what());
    return 1;
  }
}
