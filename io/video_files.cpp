#include "io/video_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string_view>

#include "io/container_module.h"
#include "io/container_name.h"
#include "io/y4m_reader.h"
#include "io/y4m_writer.h"

namespace zelkor {

namespace {

// A regular file that does not start like a Y4M stream goes to libavformat; everything
// else (standard input, pipes, devices, empty or cut-short files, anything that cannot be
// opened) to the Y4M reader, which says what is wrong with it. One read of nine bytes.
bool IsContainerFile(const std::string& path) {
  // Only a regular file is opened here: opening a FIFO, even for a moment, would let its
  // writer in and leave it writing to no reader.
  struct stat st;
  if (path == "-" || stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  constexpr std::string_view kSignature = "YUV4MPEG2";
  char start[9];
  const ssize_t got = pread(fd, start, sizeof start, 0);
  close(fd);
  if (got <= 0) return false;
  return std::string_view(start, static_cast<size_t>(got)) != kSignature.substr(0, static_cast<size_t>(got));
}

}  // namespace

std::unique_ptr<VideoReader> OpenVideoReader(const std::string& path) {
  if (IsContainerFile(path)) return LoadContainerModule().openReader(path);
  return std::make_unique<Y4mReader>(path);
}

std::unique_ptr<VideoReader> OpenVideoReader(FILE* stream) { return std::make_unique<Y4mReader>(stream); }

std::unique_ptr<VideoWriter> CreateVideoWriter(const std::string& path, const Y4mHeader& header) {
  return std::make_unique<Y4mWriter>(path, header);
}

std::unique_ptr<VideoWriter> CreateVideoWriter(const std::string& path, const Y4mHeader& header,
                                               const ContainerSource* source, const EncoderChoice& encoder) {
  if (WritesContainer(path)) return LoadContainerModule().createWriter(path, header, source, encoder);
  if (!encoder.name.empty() || !encoder.options.empty())
    throw OutputChoiceError("--encoder and --encoder-option are for a container OUTPUT (.mkv, .mp4, .mov, .avi, .dv, "
                         ".nut); \"" + path + "\" is written as Y4M");
  return std::make_unique<Y4mWriter>(path, header);
}

bool WritesContainer(const std::string& path) { return path != "-" && IsContainerName(path); }

std::unique_ptr<VideoWriter> CreateVideoWriter(int fd, const Y4mHeader& header) {
  return std::make_unique<Y4mWriter>(fd, header);
}

}  // namespace zelkor
