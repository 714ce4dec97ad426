// The one place that chooses the reader of an input and the writer of an output by what
// they are: an input by its content (a Y4M stream, else a container file), an output by
// its name.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "io/container_source.h"
#include "io/encoder_choice.h"
#include "io/video_reader.h"
#include "io/video_writer.h"
#include "io/y4m_header.h"

namespace zelkor {

// A file, or standard input for "-"; throws IoError when it cannot be opened.
std::unique_ptr<VideoReader> OpenVideoReader(const std::string& path);
// A stream that stays the caller's to close.
std::unique_ptr<VideoReader> OpenVideoReader(FILE* stream);

// Creates or truncates the file, or writes to standard output for "-"; the description
// goes out first. Frames hold the planes as the stream stores them.
std::unique_ptr<VideoWriter> CreateVideoWriter(const std::string& path, const Y4mHeader& header);
// A name ending in .mkv, .mp4, .mov, .avi, .dv or .nut is a container, written with the
// encoder chosen and, from `source` (null for none), the other streams and the frames'
// times; anything else is Y4M, for which `encoder` must be empty (OutputChoiceError).
std::unique_ptr<VideoWriter> CreateVideoWriter(const std::string& path, const Y4mHeader& header,
                                               const ContainerSource* source, const EncoderChoice& encoder);
// Whether CreateVideoWriter writes a container under this name.
bool WritesContainer(const std::string& path);
// A descriptor that stays the caller's to close.
std::unique_ptr<VideoWriter> CreateVideoWriter(int fd, const Y4mHeader& header);

}  // namespace zelkor
