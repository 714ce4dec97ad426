// Shared pieces of the element tests: GStreamer started once, pictures between the frame
// server's tight bytes and GStreamer buffers, an element run through GstHarness, and a
// pipeline run to its end with the errors and element messages it posted.
#pragma once

#include <gst/check/gstharness.h>
#include <gst/gst.h>
#include <gst/video/video.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "frameserver/memory_clip.h"
#include "tests/support/fnv1a.h"

namespace zelkor::gst_test {

inline void InitGst() {
  static const bool started = [] {
    gst_init(nullptr, nullptr);
    return true;
  }();
  (void)started;
}

inline GstVideoInfo InfoOf(GstVideoFormat format, int width, int height, int fps = 25) {
  GstVideoInfo info;
  gst_video_info_set_format(&info, format, static_cast<guint>(width), static_cast<guint>(height));
  GST_VIDEO_INFO_FPS_N(&info) = fps;
  GST_VIDEO_INFO_FPS_D(&info) = 1;
  return info;
}

inline GstClockTime FrameTime(int index, int fps = 25) {
  return gst_util_uint64_scale_int(static_cast<guint64>(index) * GST_SECOND, 1, fps);
}

// Bytes of one row of component c: YUY2's one plane whole, else the component's samples.
inline int RowBytes(const GstVideoInfo& info, int c) {
  if (GST_VIDEO_INFO_FORMAT(&info) == GST_VIDEO_FORMAT_YUY2) return 2 * GST_VIDEO_INFO_WIDTH(&info);
  return GST_VIDEO_INFO_COMP_WIDTH(&info, c) * GST_VIDEO_INFO_COMP_PSTRIDE(&info, c);
}

inline int Components(const GstVideoInfo& info) {
  return GST_VIDEO_INFO_FORMAT(&info) == GST_VIDEO_FORMAT_YUY2
             ? 1
             : static_cast<int>(GST_VIDEO_INFO_N_COMPONENTS(&info));
}

inline std::vector<uint8_t>& PlaneOf(FrameBytes& f, int c) { return c == 0 ? f.y : c == 1 ? f.u : f.v; }

// A buffer of the picture (tight bytes: Y, U, V; YUY2 rows in y) with frame `index`'s time.
inline GstBuffer* BufferOf(const GstVideoInfo& info, FrameBytes bytes, int index) {
  GstBuffer* buffer = gst_buffer_new_allocate(nullptr, GST_VIDEO_INFO_SIZE(&info), nullptr);
  GstVideoFrame frame;
  EXPECT_TRUE(gst_video_frame_map(&frame, &info, buffer, GST_MAP_WRITE));
  for (int c = 0; c < Components(info); ++c) {
    const int rows = GST_VIDEO_INFO_COMP_HEIGHT(&info, c), row = RowBytes(info, c);
    const std::vector<uint8_t>& plane = PlaneOf(bytes, c);
    EXPECT_EQ(plane.size(), static_cast<size_t>(rows) * row);
    auto* dst = static_cast<uint8_t*>(GST_VIDEO_FRAME_COMP_DATA(&frame, c));
    for (int r = 0; r < rows; ++r)
      std::memcpy(dst + static_cast<ptrdiff_t>(r) * GST_VIDEO_FRAME_COMP_STRIDE(&frame, c),
                  plane.data() + static_cast<size_t>(r) * row, static_cast<size_t>(row));
  }
  gst_video_frame_unmap(&frame);
  const int fps = GST_VIDEO_INFO_FPS_N(&info) > 0 ? GST_VIDEO_INFO_FPS_N(&info) : 25;
  GST_BUFFER_PTS(buffer) = FrameTime(index, fps);
  GST_BUFFER_DURATION(buffer) = FrameTime(1, fps);
  return buffer;
}

inline FrameBytes BytesOf(GstBuffer* buffer, const GstVideoInfo& info) {
  FrameBytes bytes;
  GstVideoFrame frame;
  EXPECT_TRUE(gst_video_frame_map(&frame, &info, buffer, GST_MAP_READ));
  for (int c = 0; c < Components(info); ++c) {
    const int rows = GST_VIDEO_INFO_COMP_HEIGHT(&info, c), row = RowBytes(info, c);
    std::vector<uint8_t>& plane = PlaneOf(bytes, c);
    plane.resize(static_cast<size_t>(rows) * row);
    const auto* src = static_cast<const uint8_t*>(GST_VIDEO_FRAME_COMP_DATA(&frame, c));
    for (int r = 0; r < rows; ++r)
      std::memcpy(plane.data() + static_cast<size_t>(r) * row,
                  src + static_cast<ptrdiff_t>(r) * GST_VIDEO_FRAME_COMP_STRIDE(&frame, c),
                  static_cast<size_t>(row));
  }
  gst_video_frame_unmap(&frame);
  return bytes;
}

inline std::vector<uint64_t> Fingerprints(const FrameBytes& f, bool yuy2) {
  if (yuy2) return {test_support::Fnv1a64(f.y)};
  return {test_support::Fnv1a64(f.y), test_support::Fnv1a64(f.u), test_support::Fnv1a64(f.v)};
}

using Properties = std::vector<std::pair<std::string, std::string>>;

// An element in a harness, its properties set from text as gst-launch sets them. The bus
// collects what it posts.
class Harness {
 public:
  Harness(const char* element, const Properties& properties) {
    InitGst();
    h_ = gst_harness_new(element);
    bus_ = gst_bus_new();
    gst_element_set_bus(h_->element, bus_);
    for (const auto& [name, value] : properties) Set(name, value);
  }
  ~Harness() {
    gst_harness_teardown(h_);
    gst_object_unref(bus_);
  }
  Harness(const Harness&) = delete;
  Harness& operator=(const Harness&) = delete;

  void Set(const std::string& name, const std::string& value) {
    gst_util_set_object_arg(G_OBJECT(h_->element), name.c_str(), value.c_str());
  }
  void Caps(const GstVideoInfo& info) {
    info_ = info;
    gst_harness_set_src_caps(h_, gst_video_info_to_caps(&info));
  }
  GstFlowReturn Push(const FrameBytes& frame, int index) {
    return gst_harness_push(h_, BufferOf(info_, frame, index));
  }
  bool Eos() { return gst_harness_push_event(h_, gst_event_new_eos()) != FALSE; }
  // Every buffer that came out so far.
  std::vector<GstBuffer*> Pull() {
    std::vector<GstBuffer*> out;
    while (GstBuffer* b = gst_harness_try_pull(h_)) out.push_back(b);
    return out;
  }
  std::vector<FrameBytes> PullBytes(const GstVideoInfo& info) {
    std::vector<FrameBytes> out;
    for (GstBuffer* b : Pull()) {
      out.push_back(BytesOf(b, info));
      gst_buffer_unref(b);
    }
    return out;
  }
  // The error messages posted so far, their text.
  std::vector<std::string> Errors() {
    std::vector<std::string> texts;
    while (GstMessage* m = gst_bus_pop_filtered(bus_, GST_MESSAGE_ERROR)) {
      GError* error = nullptr;
      gst_message_parse_error(m, &error, nullptr);
      texts.emplace_back(error->message);
      g_error_free(error);
      gst_message_unref(m);
    }
    return texts;
  }
  // Element messages of the given name posted so far, as their structures' text.
  std::vector<std::string> Messages(const char* name) {
    while (GstMessage* m = gst_bus_pop_filtered(bus_, GST_MESSAGE_ELEMENT)) {
      const GstStructure* s = gst_message_get_structure(m);
      if (s) {
        const char* text = gst_structure_get_string(s, "text");
        seen_.emplace_back(gst_structure_get_name(s), text ? text : "");
      }
      gst_message_unref(m);
    }
    std::vector<std::string> found;
    for (const auto& [n, text] : seen_)
      if (n == name) found.push_back(text);
    return found;
  }
  GstHarness* Raw() { return h_; }
  GstElement* Element() { return h_->element; }

 private:
  GstHarness* h_;
  GstBus* bus_;
  GstVideoInfo info_{};
  std::vector<std::pair<std::string, std::string>> seen_;  // element messages: name, text
};

// All frames through an element to the end of the stream.
inline std::vector<FrameBytes> RunFrames(const char* element, const Properties& properties,
                                         const GstVideoInfo& info, const std::vector<FrameBytes>& frames) {
  Harness h(element, properties);
  h.Caps(info);
  for (size_t i = 0; i < frames.size(); ++i) EXPECT_EQ(h.Push(frames[i], static_cast<int>(i)), GST_FLOW_OK);
  EXPECT_TRUE(h.Eos());
  EXPECT_TRUE(h.Errors().empty());
  return h.PullBytes(info);
}

struct PipelineRun {
  std::vector<std::pair<std::string, std::string>> errors;  // element name, text
  int qosMessages = 0;
  bool reachedEos = false;
};

// Runs a gst-launch description to its end (EOS or the first error, or the timeout),
// redistributing latency when an element asks, as gst-launch does. With `keep`, the
// pipeline is handed over at its end, still in its state, for the caller to stop.
inline PipelineRun RunPipeline(const std::string& description, GstClockTime timeout = 20 * GST_SECOND,
                               GstElement** keep = nullptr) {
  InitGst();
  PipelineRun run;
  GError* parseError = nullptr;
  GstElement* pipeline = gst_parse_launch(description.c_str(), &parseError);
  if (parseError) {
    ADD_FAILURE() << parseError->message;
    g_error_free(parseError);
    if (pipeline) gst_object_unref(pipeline);
    return run;
  }
  GstBus* bus = gst_element_get_bus(pipeline);
  gst_element_set_state(pipeline, GST_STATE_PLAYING);
  for (;;) {
    GstMessage* m =
        gst_bus_timed_pop_filtered(bus, timeout,
                                   static_cast<GstMessageType>(GST_MESSAGE_ERROR | GST_MESSAGE_EOS |
                                                               GST_MESSAGE_QOS | GST_MESSAGE_LATENCY));
    if (!m) {
      ADD_FAILURE() << "the pipeline did not end: " << description;
      break;
    }
    const GstMessageType type = GST_MESSAGE_TYPE(m);
    if (type == GST_MESSAGE_LATENCY) {
      gst_bin_recalculate_latency(GST_BIN(pipeline));
    } else if (type == GST_MESSAGE_QOS) {
      ++run.qosMessages;
    } else if (type == GST_MESSAGE_EOS) {
      run.reachedEos = true;
    } else {
      GError* error = nullptr;
      gst_message_parse_error(m, &error, nullptr);
      run.errors.emplace_back(GST_OBJECT_NAME(GST_MESSAGE_SRC(m)), error->message);
      g_error_free(error);
    }
    gst_message_unref(m);
    if (type != GST_MESSAGE_QOS && type != GST_MESSAGE_LATENCY) break;
  }
  if (keep) {
    *keep = pipeline;
    gst_object_unref(bus);
    return run;
  }
  // Errors that follow the first (the source's own "streaming stopped") are collected too.
  gst_element_set_state(pipeline, GST_STATE_NULL);
  while (GstMessage* m = gst_bus_pop_filtered(bus, GST_MESSAGE_ERROR)) {
    GError* error = nullptr;
    gst_message_parse_error(m, &error, nullptr);
    run.errors.emplace_back(GST_OBJECT_NAME(GST_MESSAGE_SRC(m)), error->message);
    g_error_free(error);
    gst_message_unref(m);
  }
  gst_object_unref(bus);
  gst_object_unref(pipeline);
  return run;
}

}  // namespace zelkor::gst_test
