/*
 * Makes a Y4M reader or writer from the caller's path, stream or descriptor and returns it as an
 * owning pointer to the base class, so callers need not name a concrete type.
 */
#include "io/video_files.h"

#include "io/y4m_reader.h"
#include "io/y4m_writer.h"

namespace zelkor {

std::unique_ptr<VideoReader> OpenVideoReader(const std::string& path) {
  return std::make_unique<Y4mReader>(path);
}

std::unique_ptr<VideoReader> OpenVideoReader(FILE* stream) { return std::make_unique<Y4mReader>(stream); }

std::unique_ptr<VideoWriter> CreateVideoWriter(const std::string& path, const Y4mHeader& header) {
  return std::make_unique<Y4mWriter>(path, header);
}

std::unique_ptr<VideoWriter> CreateVideoWriter(int fd, const Y4mHeader& header) {
  return std::make_unique<Y4mWriter>(fd, header);
}

}  // namespace zelkor
