// The element zelkor: the plug-in's spectral filter, byte for byte, on I420, YV12 and YUY2,
// its settings as properties, frames filtered by several instances at once.
#pragma once

#include <gst/video/gstvideofilter.h>

G_BEGIN_DECLS

#define GST_TYPE_ZELKOR (gst_zelkor_get_type())
G_DECLARE_FINAL_TYPE(GstZelkor, gst_zelkor, GST, ZELKOR, GstVideoFilter)

G_END_DECLS
