// Where a Y4M picture lies in a frame-server frame, checked before any byte moves.
#pragma once

#include "core/frame.h"
#include "interface/plugin_interface.h"
#include "io/y4m_header.h"

namespace zelkor {

// The planes of the stream's picture in frames.
FrameLayout Y4mFrameLayout(const Y4mHeader& header);

// Throws IoError unless the frame holds exactly the picture the layout describes: every
// plane's row size and height, and a pitch at least the row size.
void CheckFrameMatches(const VideoFrame& frame, const FrameLayout& layout, int width, int height);

}  // namespace zelkor
