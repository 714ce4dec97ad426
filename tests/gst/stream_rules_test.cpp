// What both elements promise a pipeline: every frame out in order at the end of the
// stream, the frames held answered as latency, a flush that drops them, a new resolution
// mid-stream, and a live pipeline that loses no frame.
#include <string>
#include <vector>

#include "filters/wave/search/wave_window.h"
#include "tests/gst/gst_test_support.h"
#include "tests/plugin/whole_output_cases.h"

namespace zelkor {
namespace {

using gst_test::Harness;

FrameBytes Picture(int width, int height, int frame) {
  return whole_output::Picture(false, width, height, frame);
}

// The order of the buffers is kept, so comparing the result with Times checks order, count and
// gaps at once. The buffers are only read here and stay with the caller.
std::vector<GstClockTime> TimesOf(const std::vector<GstBuffer*>& buffers) {
  std::vector<GstClockTime> times;
  for (GstBuffer* b : buffers) times.push_back(GST_BUFFER_PTS(b));
  return times;
}

// The range is half open: Times(10, 13) gives the times of frames 10, 11 and 12.
std::vector<GstClockTime> Times(int from, int to) {
  std::vector<GstClockTime> times;
  for (int i = from; i < to; ++i) times.push_back(gst_test::FrameTime(i));
  return times;
}

// Gives back the reference held on each buffer. The pointers stay in the vector, so this has to
// come after the last read of the buffers.
void Unref(const std::vector<GstBuffer*>& buffers) {
  for (GstBuffer* b : buffers) gst_buffer_unref(b);
}

// One element with the properties that fix how many frames it holds. The tests compare that number
// with what comes out and with the latency answered.
struct Held {
  const char* element;
  gst_test::Properties properties;
  int frames;  // held before the first leaves
};

// The search of zelkorsubtract reads the frames around each frame; eight instances of zelkor
// hold eight at least.
const Held kHolding[] = {{"zelkorsubtract", {{"threads", "1"}}, kWaveReachAfter},
                         {"zelkor", {{"threads", "8"}, {"measure", "false"}}, 8}};

TEST(StreamRules, TheEndOfTheStreamReleasesEveryFrameInOrderWithItsTimes) {
  const GstVideoInfo info = gst_test::InfoOf(GST_VIDEO_FORMAT_I420, 64, 48);
  for (const Held& held : kHolding) {
    SCOPED_TRACE(held.element);
    Harness h(held.element, held.properties);
    h.Caps(info);
    for (int i = 0; i < 20; ++i) ASSERT_EQ(h.Push(Picture(64, 48, i), i), GST_FLOW_OK);
    // Taken before the end of the stream, so early holds just what the element let go on its own.
    // What it held back is pulled into late after Eos.
    std::vector<GstBuffer*> early = h.Pull();
    // Never more held than the latency it answers; a search holds all of them.
    gst_harness_set_upstream_latency(h.Raw(), 0);
    // The answer is a time; divided by the length of one frame it becomes a count of frames, so
    // eight times FrameTime(1) gives 8.
    const int said = static_cast<int>(gst_harness_query_latency(h.Raw()) / gst_test::FrameTime(1));
    if (held.frames >= 20) {
      EXPECT_EQ(early.size(), 0u);
    } else {
      // With a latency of 8 frames, at least 20 - 8 = 12 of the 20 must be out by now. A latency
      // above 20 makes the bound negative, and the cast of size() to int keeps that comparison
      // signed.
      EXPECT_GE(static_cast<int>(early.size()), 20 - said);
    }
    ASSERT_TRUE(h.Eos());
    std::vector<GstBuffer*> late = h.Pull();
    // Late frames are appended without sorting, so a frame released out of order at the end shows
    // in the comparison below.
    early.insert(early.end(), late.begin(), late.end());
    EXPECT_EQ(TimesOf(early), Times(0, 20));
    Unref(early);
    // The end of the stream follows the last frame.
    GstEvent* event = nullptr;
    bool sawEos = false;
    // Events such as the caps and the segment are queued ahead of the end of the stream, so the
    // queue is read until it gives null. Each event pulled is owned here and has to be released.
    while ((event = gst_harness_try_pull_event(h.Raw()))) {
      sawEos = sawEos || GST_EVENT_TYPE(event) == GST_EVENT_EOS;
      gst_event_unref(event);
    }
    EXPECT_TRUE(sawEos);
  }
}

// Whole frames, at least those the element holds itself, and never less than the wait of
// its first frame.
TEST(StreamRules, TheLatencyAnsweredCoversTheFramesHeld) {
  const GstVideoInfo info = gst_test::InfoOf(GST_VIDEO_FORMAT_I420, 64, 48);
  for (const Held& held : kHolding) {
    SCOPED_TRACE(held.element);
    Harness h(held.element, held.properties);
    // With nothing added from upstream, the answer is the element's own share.
    gst_harness_set_upstream_latency(h.Raw(), 0);
    h.Caps(info);
    // Asked before the first frame is pushed, so the answer has to follow from the caps and the
    // properties alone.
    const GstClockTime latency = gst_harness_query_latency(h.Raw());
    const int frames = static_cast<int>(latency / gst_test::FrameTime(1));
    // The division above rounds down, so multiplying back gives the same time only if the latency
    // is a whole number of frames.
    EXPECT_EQ(latency, gst_test::FrameTime(frames));
    EXPECT_GE(frames, held.frames);
    int pushed = 0;
    std::vector<GstBuffer*> out;
    // The bound ends the loop for an element that gives nothing out; the check after it then fails
    // instead of the test hanging.
    while (out.empty() && pushed < frames + 8) {
      ASSERT_EQ(h.Push(Picture(64, 48, pushed), pushed), GST_FLOW_OK);
      ++pushed;
      out = h.Pull();
    }
    ASSERT_FALSE(out.empty());
    // pushed includes the frame that brought the first one out, so the wait is one less. With a
    // latency of 8, the first frame may leave on the ninth push at the latest: 9 - 1 = 8.
    EXPECT_LE(pushed - 1, frames);
    Unref(out);
  }
}

// The hum search looks further ahead than the wave search, so turning it off shortens the
// latency; a value --hum would refuse fails the stream with one error.
TEST(StreamRules, TheHumPropertyTakesWhatTheCommandsHumOptionTakes) {
  const GstVideoInfo info = gst_test::InfoOf(GST_VIDEO_FORMAT_I420, 64, 48);
  // A new harness for each value, so that no setting or held frame carries over. The result is in
  // frames.
  const auto latencyWith = [&](const char* hum) {
    Harness h("zelkorsubtract", {{"threads", "1"}, {"hum", hum}});
    gst_harness_set_upstream_latency(h.Raw(), 0);
    h.Caps(info);
    return gst_harness_query_latency(h.Raw()) / gst_test::FrameTime(1);
  };
  EXPECT_LT(latencyWith("off"), latencyWith("auto"));
  // A hum given by its numbers has to look as far ahead as one that is searched for, so the two
  // latencies are the same.
  EXPECT_EQ(latencyWith("1.5:0.03"), latencyWith("auto"));
  Harness bad("zelkorsubtract", {{"hum", "sideways"}});
  bad.Caps(info);
  // The flow result is not looked at here: the test is about the error message, which is read from
  // the harness next.
  bad.Push(Picture(64, 48, 0), 0);
  const std::vector<std::string> errors = bad.Errors();
  ASSERT_EQ(errors.size(), 1u);
  // rfind with position 0 can match only at the start, so this asks for a prefix and leaves the
  // rest of the text open. The count is asserted first because errors[0] needs an entry.
  EXPECT_EQ(errors[0].rfind("zelkor: hum sideways: ", 0), 0u) << errors[0];
}

TEST(StreamRules, AFlushDropsTheFramesHeldAndTheStreamGoesOn) {
  const GstVideoInfo info = gst_test::InfoOf(GST_VIDEO_FORMAT_I420, 64, 48);
  Harness h("zelkorsubtract", {{"threads", "2"}});
  h.Caps(info);
  for (int i = 0; i < 5; ++i) ASSERT_EQ(h.Push(Picture(64, 48, i), i), GST_FLOW_OK);
  // Flush start and flush stop come as a pair. A flush also discards the segment on the pad, so a
  // new one is sent before the next buffer.
  ASSERT_TRUE(gst_harness_push_event(h.Raw(), gst_event_new_flush_start()));
  ASSERT_TRUE(gst_harness_push_event(h.Raw(), gst_event_new_flush_stop(TRUE)));
  GstSegment segment;
  gst_segment_init(&segment, GST_FORMAT_TIME);
  ASSERT_TRUE(gst_harness_push_event(h.Raw(), gst_event_new_segment(&segment)));
  // The numbers jump from 4 to 10, so a frame that outlived the flush would show by its time.
  // Nothing is pulled until the end, which makes the comparison cover both sides of the flush.
  for (int i = 10; i < 13; ++i) ASSERT_EQ(h.Push(Picture(64, 48, i), i), GST_FLOW_OK);
  ASSERT_TRUE(h.Eos());
  const std::vector<GstBuffer*> out = h.Pull();
  EXPECT_EQ(TimesOf(out), Times(10, 13));
  Unref(out);
}

TEST(StreamRules, ARenegotiationDownstreamKeepsTheFramesHeld) {
  const GstVideoInfo info = gst_test::InfoOf(GST_VIDEO_FORMAT_I420, 64, 48);
  Harness h("zelkorsubtract", {{"threads", "2"}});
  h.Caps(info);
  for (int i = 0; i < 10; ++i) ASSERT_EQ(h.Push(Picture(64, 48, i), i), GST_FLOW_OK);
  // The event enters at the element's source pad, as from a downstream neighbour, and asks for
  // negotiation to be done again. It falls between frames 9 and 10, with the input caps unchanged,
  // so the output must run from 0 to 19 without a gap.
  ASSERT_TRUE(gst_harness_push_upstream_event(h.Raw(), gst_event_new_reconfigure()));
  for (int i = 10; i < 20; ++i) ASSERT_EQ(h.Push(Picture(64, 48, i), i), GST_FLOW_OK);
  ASSERT_TRUE(h.Eos());
  const std::vector<GstBuffer*> out = h.Pull();
  EXPECT_EQ(TimesOf(out), Times(0, 20));
  Unref(out);
}

TEST(StreamRules, ANewResolutionMidStreamIsFilteredAsAStreamOfItsOwn) {
  const GstVideoInfo small = gst_test::InfoOf(GST_VIDEO_FORMAT_I420, 64, 48);
  const GstVideoInfo large = gst_test::InfoOf(GST_VIDEO_FORMAT_I420, 96, 64);
  const gst_test::Properties p = {{"threads", "4"}, {"measure", "false"}, {"fx", "15"},
                                  {"fy", "-12"},    {"dx", "6"},          {"dy", "6"}};
  std::vector<FrameBytes> first, second;
  for (int i = 0; i < 3; ++i) first.push_back(Picture(64, 48, i));
  // The large pictures are made from the numbers 3 to 5, the same ones that give them their times
  // when they are pushed below.
  for (int i = 3; i < 6; ++i) second.push_back(Picture(96, 64, i));
  Harness h("zelkor", p);
  h.Caps(small);
  for (int i = 0; i < 3; ++i) ASSERT_EQ(h.Push(first[i], i), GST_FLOW_OK);
  // No end of stream is sent before the new caps, so small pictures still inside have to come out
  // at their own size ahead of the large ones.
  h.Caps(large);
  for (int i = 0; i < 3; ++i) ASSERT_EQ(h.Push(second[i], 3 + i), GST_FLOW_OK);
  ASSERT_TRUE(h.Eos());
  const std::vector<GstBuffer*> out = h.Pull();
  ASSERT_EQ(out.size(), 6u);
  // The reference runs each size through an element of its own with the same properties. Any state
  // carried over the change of caps would make the bytes differ.
  const std::vector<FrameBytes> alone1 = gst_test::RunFrames("zelkor", p, small, first);
  const std::vector<FrameBytes> alone2 = gst_test::RunFrames("zelkor", p, large, second);
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    // The size changes at the fourth output, so a buffer has to be read with the description it
    // was made for: output 4 is read as large and compared with alone2[1].
    const FrameBytes got = gst_test::BytesOf(out[i], i < 3 ? small : large);
    const FrameBytes& want = i < 3 ? alone1[i] : alone2[i - 3];
    EXPECT_EQ(got.y, want.y);
    EXPECT_EQ(got.u, want.u);
    EXPECT_EQ(got.v, want.v);
  }
  Unref(out);
}

TEST(StreamRules, EachFrameKeepsItsTimesFlagsAndTimeCode) {
  const GstVideoInfo info = gst_test::InfoOf(GST_VIDEO_FORMAT_I420, 64, 48);
  for (const char* element : {"zelkor", "zelkorsubtract"}) {
    SCOPED_TRACE(element);
    Harness h(element, {{"threads", "3"}});
    h.Caps(info);
    for (int i = 0; i < 6; ++i) {
      GstBuffer* b = gst_test::BufferOf(info, Picture(64, 48, i), i);
      // The time code is 10:00:00 plus i frames at 25 per second, so it differs from frame to
      // frame and a mix-up between held frames shows.
      gst_buffer_add_video_time_code_meta_full(b, 25, 1, nullptr, GST_VIDEO_TIME_CODE_FLAGS_NONE, 10, 0, 0,
                                               static_cast<guint>(i), 0);
      // One frame out of six carries the flag, so the check below catches both a lost flag and one
      // copied to a neighbour.
      if (i == 3) GST_BUFFER_FLAG_SET(b, GST_BUFFER_FLAG_DELTA_UNIT);
      // The buffer goes in through the raw harness because it carries the extra marks set above.
      // The push takes ownership, so there is no unref here.
      ASSERT_EQ(gst_harness_push(h.Raw(), b), GST_FLOW_OK);
    }
    ASSERT_TRUE(h.Eos());
    const std::vector<GstBuffer*> out = h.Pull();
    ASSERT_EQ(out.size(), 6u);
    for (int i = 0; i < 6; ++i) {
      EXPECT_EQ(GST_BUFFER_PTS(out[i]), gst_test::FrameTime(i));
      EXPECT_EQ(GST_BUFFER_DURATION(out[i]), gst_test::FrameTime(1));
      EXPECT_EQ(GST_BUFFER_FLAG_IS_SET(out[i], GST_BUFFER_FLAG_DELTA_UNIT), i == 3);
      const GstVideoTimeCodeMeta* tc = gst_buffer_get_video_time_code_meta(out[i]);
      ASSERT_NE(tc, nullptr);
      EXPECT_EQ(tc->tc.hours, 10u);
      EXPECT_EQ(tc->tc.frames, static_cast<guint>(i));
    }
    Unref(out);
  }
}

TEST(StreamRules, AlternateFieldsAreRefused) {
  gst_test::InitGst();
  Harness h("zelkorsubtract", {});
  GstCaps* caps = gst_caps_from_string(
      "video/x-raw(format:Interlaced),format=I420,width=64,height=48,framerate=25/"
      "1,interlace-mode=alternate");
  gst_harness_set_src_caps(h.Raw(), caps);
  // In alternate mode a buffer holds one field, half of the 48 rows: 64 * 24 luma bytes and half
  // as many for chroma, 2304 in all. The buffer thus has the size the caps ask for, and the mode
  // is what is left to refuse.
  GstBuffer* buffer = gst_buffer_new_allocate(nullptr, 64 * 24 * 3 / 2, nullptr);
  EXPECT_NE(gst_harness_push(h.Raw(), buffer), GST_FLOW_OK);
  EXPECT_EQ(h.Pull().size(), 0u);
}

TEST(StreamRules, ALivePipelineAtItsFrameRateLosesNoFrame) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  // Whether the elements keep up with a live source is a matter of speed, which the
  // sanitizers' checks take away (the hum's estimate runs about 7 times slower there).
  GTEST_SKIP() << "a live frame rate is not kept under the sanitizers";
#endif
  for (const char* element : {"zelkor threads=4", "zelkorsubtract threads=2"}) {
    SCOPED_TRACE(element);
    GstElement* pipeline = nullptr;
    // 40 frames at 50 per second last 0.8 s. The sink keeps to the clock and drops a buffer that
    // is more than 20000000 ns late, which is the length of one frame, so falling behind shows as
    // a QoS message and in the dropped count.
    const gst_test::PipelineRun run = gst_test::RunPipeline(
        std::string("videotestsrc is-live=true num-buffers=40 pattern=ball ! "
                    "video/x-raw,format=I420,width=320,height=240,framerate=50/1 ! ") +
            element +
            " ! fakesink name=sink sync=true qos=true max-lateness=20000000 enable-last-sample=false",
        20 * GST_SECOND, &pipeline);
    EXPECT_TRUE(run.reachedEos);
    EXPECT_TRUE(run.errors.empty());
    EXPECT_EQ(run.qosMessages, 0);
    // gst_bin_get_by_name returns a new reference, released below together with the stats
    // structure.
    GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "sink");
    GstStructure* stats = nullptr;
    g_object_get(sink, "stats", &stats, nullptr);
    // Starting from zero, a missing rendered field fails the test instead of leaving the value
    // undefined.
    guint64 rendered = 0, dropped = 0;
    gst_structure_get_uint64(stats, "rendered", &rendered);
    gst_structure_get_uint64(stats, "dropped", &dropped);
    EXPECT_EQ(rendered, 40u);
    EXPECT_EQ(dropped, 0u);
    gst_structure_free(stats);
    gst_object_unref(sink);
    // An element has to be in the NULL state before its last reference goes.
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
  }
}

}  // namespace
}  // namespace zelkor
