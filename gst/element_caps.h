// The caps an element takes: its formats at exactly the sizes the frame server's frames of
// that format can have (4:2:0 even both ways, 4:2:2 and YUY2 an even width, 4:1:1 a width
// that is a multiple of 4), so that negotiation refuses the rest (a videoconvert before the
// element then picks a format that takes the size), and alternate-field streams, which are
// taken only to be refused with their reason.
#pragma once

#include <gst/video/video.h>

#include <initializer_list>
#include <string>

namespace zelkor {

GstCaps* ElementCaps(std::initializer_list<GstVideoFormat> formats);

// Why a stream of these caps, outside the element's `accepted` caps, cannot be filtered, when
// it is a format the element knows at a size it cannot take; else empty.
std::string CapsRefusal(const GstCaps* caps, const GstCaps* accepted);

}  // namespace zelkor
