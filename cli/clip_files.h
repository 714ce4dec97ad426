// The clip's files as a filter takes their frames: the file layer's reader and writer, with
// 8-bit 4:2:2 packed into YUY2 rows on the way in and unpacked on the way out when the
// filter takes YUY2 (the plug-in); every other format, and 4:2:2 for a filter that takes
// planes, passes as the file holds it.
#pragma once

#include <memory>
#include <string>

#include "frameserver/yuy2_packing.h"
#include "io/container_source.h"
#include "io/encoder_choice.h"
#include "io/video_reader.h"
#include "io/video_writer.h"
#include "io/y4m_header.h"

namespace zelkor {

// A reader or a writer of planes in the frames' layout: kYuy2 packs (or unpacks) 8-bit
// 4:2:2, which then is read in order only; anything else is returned as it is.
std::unique_ptr<VideoReader> InFramesLayout(std::unique_ptr<VideoReader> planes, Frames422 frames);
std::unique_ptr<VideoWriter> InFramesLayout(std::unique_ptr<VideoWriter> planes, const Y4mHeader& header,
                                            Frames422 frames);

// Throws IoError when the input cannot be opened.
std::unique_ptr<VideoReader> OpenClipReader(const std::string& path, Frames422 frames);
// A container OUTPUT takes the other streams and the times from `source` (null for none).
std::unique_ptr<VideoWriter> CreateClipWriter(const std::string& path, const Y4mHeader& header,
                                              Frames422 frames, const ContainerSource* source = nullptr,
                                              const EncoderChoice& encoder = {});

}  // namespace zelkor
