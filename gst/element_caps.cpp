/*
 * Turns a list of video formats into caps, and a stream's refused caps into a message. Each
 * format's chroma subsampling sets the step of its width and height ranges, first in plain
 * structures, then in alternate-field ones. The message comes from the same pixel format
 * description, asked about the stream's size.
 */
#include "gst/element_caps.h"

#include <optional>

#include "core/pixel_format.h"
#include "gst/gst_frames.h"

namespace zelkor {

namespace {

// Sizes from `step` to the largest int that is a multiple of it, in steps of it.
void SetSizeRange(GstStructure* s, const char* field, int step) {
  GValue range = G_VALUE_INIT;
  g_value_init(&range, GST_TYPE_INT_RANGE);
  // Both ends of a stepped range must be multiples of the step, so the top is rounded down: for
  // step 4, 2147483647 becomes 2147483644.
  gst_value_set_int_range_step(&range, step, G_MAXINT / step * step, step);
  gst_structure_set_value(s, field, &range);
  g_value_unset(&range);
}

GstStructure* FormatStructure(GstVideoFormat format) {
  // Both lookups are dereferenced unchecked, so a listed format must be one that
  // PixelTypeOfGstFormat maps.
  const std::optional<PixelFormat> pixel = DescribePixelType(*PixelTypeOfGstFormat(format));
  GstStructure* s = gst_structure_new("video/x-raw", "format", G_TYPE_STRING, gst_video_format_to_string(format),
                                      "framerate", GST_TYPE_FRACTION_RANGE, 0, 1, G_MAXINT, 1, nullptr);
  SetSizeRange(s, "width", 1 << pixel->ChromaShiftX());
  SetSizeRange(s, "height", 1 << pixel->ChromaShiftY());
  return s;
}

}  // namespace

GstCaps* ElementCaps(std::initializer_list<GstVideoFormat> formats) {
  GstCaps* caps = gst_caps_new_empty();
  for (GstVideoFormat f : formats) gst_caps_append_structure(caps, FormatStructure(f));
  for (GstVideoFormat f : formats) {
    // The caps own the structures appended above, so these are built anew; GStreamer expects the
    // interlaced feature beside the alternate mode.
    GstStructure* s = FormatStructure(f);
    gst_structure_set(s, "interlace-mode", G_TYPE_STRING, "alternate", nullptr);
    gst_caps_append_structure_full(caps, s, gst_caps_features_new(GST_CAPS_FEATURE_FORMAT_INTERLACED, nullptr));
  }
  return caps;
}

std::string CapsRefusal(const GstCaps* caps, const GstCaps* accepted) {
  if (!caps || gst_caps_is_empty(caps) || gst_caps_can_intersect(caps, accepted)) return "";
  GstVideoInfo info;
  if (!gst_video_info_from_caps(&info, caps)) return "";
  const std::optional<int> type = PixelTypeOfGstFormat(GST_VIDEO_INFO_FORMAT(&info));
  if (!type) return "";
  const std::optional<PixelFormat> pixel = DescribePixelType(*type);
  const int width = GST_VIDEO_INFO_WIDTH(&info), height = GST_VIDEO_INFO_HEIGHT(&info);
  const std::string problem = pixel->SizeProblem(width, height);
  if (problem.empty()) return "";
  // Y444 has no subsampling to restrict its size, so converting to it is advised only where the
  // element takes it.
  GstCaps* full = gst_caps_from_string("video/x-raw,format=Y444");
  const bool takesFull = gst_caps_can_intersect(full, accepted);
  gst_caps_unref(full);
  return std::string("zelkor: ") + gst_video_format_to_string(GST_VIDEO_INFO_FORMAT(&info)) + " at " +
         std::to_string(width) + "x" + std::to_string(height) + " cannot be filtered: " + problem +
         (takesFull ? "; convert it to a format without subsampling first (videoconvert ! video/x-raw,format=Y444)"
                    : "; crop or scale it to such a size first (videocrop, videoscale)");
}

}  // namespace zelkor
