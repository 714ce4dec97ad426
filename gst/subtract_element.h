// The element zelkorsubtract: the wave remover on every planar format of 8 to 16 bits that
// GStreamer has, with the waves given or found on the first frames of the stream.
#pragma once

#include <gst/video/gstvideofilter.h>

G_BEGIN_DECLS

#define GST_TYPE_ZELKOR_SUBTRACT (gst_zelkor_subtract_get_type())
G_DECLARE_FINAL_TYPE(GstZelkorSubtract, gst_zelkor_subtract, GST, ZELKOR_SUBTRACT, GstVideoFilter)

#define GST_TYPE_ZELKOR_SUBTRACT_PLANE (gst_zelkor_subtract_plane_get_type())
GType gst_zelkor_subtract_plane_get_type(void);
#define GST_TYPE_ZELKOR_SUBTRACT_FIELDS (gst_zelkor_subtract_fields_get_type())
GType gst_zelkor_subtract_fields_get_type(void);

G_END_DECLS
