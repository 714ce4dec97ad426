// What a real pipeline throws at the elements: sizes a subsampled format cannot have, tags
// and repeated stream headers between the frames, a broken buffer after frames are held,
// reused output memory whose rows are padded.
#include <chrono>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "tests/gst/gst_test_support.h"
#include "tests/plugin/whole_output_cases.h"

namespace zelkor {
namespace {

using gst_test::Harness;

FrameBytes Picture(int width, int height, int frame) {
  return whole_output::Picture(false, width, height, frame);
}

// Noise, a moving off-grid wave and rolling hum bars on luma, which the search finds and
// removes; both depend on the frames around each frame.
FrameBytes WavyPicture(int width, int height, int frame) {
  FrameBytes f = Picture(width, height, frame);
  const double pi = std::acos(-1.0);
  uint32_t state = 11 + static_cast<uint32_t>(frame) * 37;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      state = state * 1664525u + 1013904223u;
      const double noise = static_cast<double>((state >> 16) % 9) - 4.0;
      const double wave = 12 * std::cos(2 * pi * (10.3 * x / width + 6.6 * y / height + 0.2 * frame));
      const double hum = 8 * std::cos(2 * pi * (1.5 * y / height + 0.03 * frame));
      f.y[static_cast<size_t>(y) * width + x] = static_cast<uint8_t>(std::lround(120 + noise + wave + hum));
    }
  return f;
}

bool Same(const std::vector<FrameBytes>& a, const std::vector<FrameBytes>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i].y != b[i].y || a[i].u != b[i].u || a[i].v != b[i].v) return false;
  return true;
}

// Caps the frames of a format cannot have are refused in negotiation, with one element error
// that says why, and the host goes on.
TEST(StreamHazards, ASizeTheFormatCannotHaveIsRefusedWithItsReason) {
  const struct {
    const char* element;
    const char* caps;
    const char* reason;
  } cases[] = {
      {"zelkorsubtract", "format=I420,width=853,height=480", "4:2:0 needs an even width and height"},
      {"zelkorsubtract", "format=I420,width=852,height=481", "4:2:0 needs an even width and height"},
      {"zelkorsubtract", "format=Y41B,width=6,height=4", "4:1:1 needs a width that is a multiple of 4"},
      {"zelkorsubtract", "format=I422_10LE,width=65,height=48", "4:2:2 needs an even width"},
      {"zelkor", "format=YUY2,width=5,height=4", "YUY2 needs an even width"},
      {"zelkor", "format=I420,width=853,height=480", "4:2:0 needs an even width and height"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.element) + " " + c.caps);
    Harness h(c.element, {});
    gst_harness_set_src_caps(h.Raw(), gst_caps_from_string((std::string("video/x-raw,framerate=25/1,") + c.caps).c_str()));
    EXPECT_NE(gst_harness_push(h.Raw(), gst_buffer_new_allocate(nullptr, 853 * 481 * 2, nullptr)), GST_FLOW_OK);
    const std::vector<std::string> errors = h.Errors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find(c.reason), std::string::npos) << errors[0];
    EXPECT_EQ(errors[0].rfind("zelkor: ", 0), 0u) << errors[0];
    EXPECT_EQ(h.Pull().size(), 0u);
  }
}

// The same odd size through videoconvert: the element takes it as Y444, which has no
// subsampling, and filters every frame.
TEST(StreamHazards, AnOddSizeBehindVideoconvertIsTakenInAFormatThatHasIt) {
  const gst_test::PipelineRun run = gst_test::RunPipeline(
      "videotestsrc num-buffers=20 pattern=ball ! video/x-raw,format=I420,width=85,height=49 ! videoconvert ! "
      "zelkorsubtract threads=2 ! fakesink");
  EXPECT_TRUE(run.reachedEos);
  EXPECT_TRUE(run.errors.empty()) << (run.errors.empty() ? "" : run.errors[0].second);
}

TEST(StreamHazards, AlternateFieldsAreRefusedSayingWhy) {
  Harness h("zelkorsubtract", {});
  gst_harness_set_src_caps(h.Raw(), gst_caps_from_string("video/x-raw(format:Interlaced),format=I420,width=64,"
                                                         "height=48,framerate=25/1,interlace-mode=alternate"));
  EXPECT_NE(gst_harness_push(h.Raw(), gst_buffer_new_allocate(nullptr, 64 * 24 * 3 / 2, nullptr)), GST_FLOW_OK);
  const std::vector<std::string> errors = h.Errors();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("alternate fields"), std::string::npos) << errors[0];
}

// Events that keep the format between the frames: the engine goes on across them, so the
// frames are those of a stream without them, and each event comes out where it went in.
TEST(StreamHazards, TagsSegmentsAndARepeatedStreamStartKeepTheEngineAndTheirPlace) {
  const GstVideoInfo info = gst_test::InfoOf(GST_VIDEO_FORMAT_I420, 96, 64);
  std::vector<FrameBytes> frames;
  for (int i = 0; i < 60; ++i) frames.push_back(WavyPicture(96, 64, i));
  for (const char* element : {"zelkorsubtract", "zelkor"}) {
    SCOPED_TRACE(element);
    const gst_test::Properties p = {{"threads", "2"}, {"measure", "false"}, {"fx", "15"}, {"fy", "10"}};
    const gst_test::Properties props =
        std::string(element) == "zelkor" ? p : gst_test::Properties{{"threads", "2"}};
    const std::vector<FrameBytes> plain = gst_test::RunFrames(element, props, info, frames);
    Harness h(element, props);
    h.Caps(info);
    GstSegment segment;
    gst_segment_init(&segment, GST_FORMAT_TIME);
    // What an h264 stream behind decodebin sends every few frames.
    std::vector<int> eventAt;
    for (int i = 0; i < 60; ++i) {
      if (i % 7 == 3) {
        GstTagList* tags = gst_tag_list_new(GST_TAG_BITRATE, static_cast<guint>(1000 + i), nullptr);
        ASSERT_TRUE(gst_harness_push_event(h.Raw(), gst_event_new_tag(tags)));
        eventAt.push_back(i);
      }
      if (i == 12) {
        // The stream's headers again, as a parser sends them: the same caps and segment.
        ASSERT_TRUE(gst_harness_push_event(h.Raw(), gst_event_new_stream_start("again")));
        ASSERT_TRUE(gst_harness_push_event(h.Raw(), gst_event_new_caps(gst_video_info_to_caps(&info))));
        ASSERT_TRUE(gst_harness_push_event(h.Raw(), gst_event_new_segment(&segment)));
      }
      ASSERT_EQ(h.Push(frames[i], i), GST_FLOW_OK);
    }
    ASSERT_TRUE(h.Eos());
    EXPECT_TRUE(h.Errors().empty());
    EXPECT_TRUE(Same(h.PullBytes(info), plain));
    if (std::string(element) == "zelkorsubtract") {
      EXPECT_FALSE(Same(plain, frames));  // a wave was found
    }
    // The tags come out in order, each after the frames that went in before it.
    std::vector<guint> bitrates;
    while (GstEvent* e = gst_harness_try_pull_event(h.Raw())) {
      if (GST_EVENT_TYPE(e) == GST_EVENT_TAG) {
        GstTagList* tags = nullptr;
        gst_event_parse_tag(e, &tags);
        guint rate = 0;
        if (gst_tag_list_get_uint(tags, GST_TAG_BITRATE, &rate)) bitrates.push_back(rate);
      }
      gst_event_unref(e);
    }
    std::vector<guint> sent;
    for (int i : eventAt) sent.push_back(static_cast<guint>(1000 + i));
    EXPECT_EQ(bitrates, sent);
  }
}

// The frames held when a broken buffer arrives are made and pushed before the one error, as
// the command writes the complete frames before a broken one.
TEST(StreamHazards, TheFramesHeldBeforeABrokenBufferGoDownstreamBeforeTheError) {
  const GstVideoInfo info = gst_test::InfoOf(GST_VIDEO_FORMAT_I420, 96, 64);
  std::vector<FrameBytes> frames;
  for (int i = 0; i < 12; ++i) frames.push_back(Picture(96, 64, i));
  for (const gst_test::Properties& props :
       {gst_test::Properties{{"threads", "2"}}, gst_test::Properties{{"threads", "2"}, {"waves", "10.3:6.6"}}}) {
    SCOPED_TRACE(props.back().first);
    const std::vector<FrameBytes> whole = gst_test::RunFrames("zelkorsubtract", props, info, frames);
    Harness h("zelkorsubtract", props);
    h.Caps(info);
    for (int i = 0; i < 12; ++i) ASSERT_EQ(h.Push(frames[i], i), GST_FLOW_OK);
    EXPECT_EQ(gst_harness_push(h.Raw(), gst_buffer_new_allocate(nullptr, 100, nullptr)), GST_FLOW_ERROR);
    const std::vector<std::string> errors = h.Errors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("does not hold a picture"), std::string::npos) << errors[0];
    EXPECT_TRUE(Same(h.PullBytes(info), whole));
  }
}

// Rows whose bytes are not a multiple of 4 are padded in GStreamer's layout; an output buffer
// reused from the element's pool holds zeros there, never what the memory held before.
TEST(StreamHazards, ThePaddingOfReusedOutputBuffersIsZero) {
  for (const char* element : {"zelkorsubtract", "zelkor"}) {
    SCOPED_TRACE(element);
    const GstVideoInfo info = gst_test::InfoOf(GST_VIDEO_FORMAT_I420, 70, 38);
    ASSERT_GT(GST_VIDEO_INFO_PLANE_STRIDE(&info, 1), 35);  // the chroma rows are padded
    Harness h(element, {{"threads", "1"}, {"measure", "false"}});
    h.Caps(info);
    std::vector<std::vector<uint8_t>> whole;
    // More frames than the element holds, so that buffers come back to its pool.
    for (int i = 0; i < 80; ++i) {
      ASSERT_EQ(h.Push(Picture(70, 38, i), i), GST_FLOW_OK);
      for (GstBuffer* b : h.Pull()) {
        GstMapInfo map;
        ASSERT_TRUE(gst_buffer_map(b, &map, GST_MAP_READWRITE));
        whole.emplace_back(map.data, map.data + map.size);
        // Dirty it before it goes back to the pool.
        std::memset(map.data, 0xab, map.size);
        gst_buffer_unmap(b, &map);
        gst_buffer_unref(b);
      }
    }
    ASSERT_TRUE(h.Eos());
    for (GstBuffer* b : h.Pull()) gst_buffer_unref(b);
    ASSERT_GT(whole.size(), 10u);
    for (size_t n = 0; n < whole.size(); ++n) {
      for (int plane = 0; plane < 3; ++plane) {
        const int stride = GST_VIDEO_INFO_PLANE_STRIDE(&info, plane);
        const int row = GST_VIDEO_INFO_COMP_WIDTH(&info, plane), rows = GST_VIDEO_INFO_COMP_HEIGHT(&info, plane);
        for (int r = 0; r + 1 < rows; ++r)
          for (int x = row; x < stride; ++x)
            ASSERT_EQ(whole[n][GST_VIDEO_INFO_PLANE_OFFSET(&info, plane) + r * stride + x], 0)
                << "frame " << n << " plane " << plane << " row " << r;
      }
    }
  }
}

// The measuring planner takes many seconds at an awkward size on a cold cache and cannot be
// interrupted; a pipeline stopped meanwhile does not wait for it: the frame's push returns
// as flushing, and no error is posted.
TEST(StreamHazards, StoppingWhileTheFilterPlansDoesNotWaitForThePlans) {
  const GstVideoInfo info = gst_test::InfoOf(GST_VIDEO_FORMAT_I420, 4094, 2048);
  Harness h("zelkor", {{"threads", "1"}, {"wisdom", "false"}, {"fx", "15"}, {"fy", "10"}});
  GstBuffer* frame = gst_test::BufferOf(info, Picture(4094, 2048, 0), 0);
  GstFlowReturn pushed = GST_FLOW_OK;
  // The instances are made (and plan) when the caps arrive.
  std::thread streaming([&] {
    h.Caps(info);
    pushed = gst_harness_push(h.Raw(), frame);
  });
  // Long enough for the push to be planning (it plans for many seconds from here).
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(gst_element_set_state(h.Element(), GST_STATE_NULL), GST_STATE_CHANGE_SUCCESS);
  streaming.join();
  EXPECT_EQ(pushed, GST_FLOW_FLUSHING);
  EXPECT_TRUE(h.Errors().empty());
}

}  // namespace
}  // namespace zelkor
