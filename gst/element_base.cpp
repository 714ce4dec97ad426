#include "gst/element_base.h"

#include <exception>
#include <functional>
#include <optional>

#include "gst/gst_frames.h"

namespace zelkor {

namespace {

std::string InterlaceProblem(const GstVideoInfo& info) {
  if (GST_VIDEO_INFO_INTERLACE_MODE(&info) == GST_VIDEO_INTERLACE_MODE_ALTERNATE)
    return "zelkor: a stream of alternate fields (one field a buffer) cannot be filtered; interleave "
           "them into frames first";
  return "";
}

// Runs `work` and turns what it throws into one element error and GST_FLOW_ERROR.
GstFlowReturn Guarded(GstElement* element, ElementStream& s, ElementFailure kind,
                      const std::function<GstFlowReturn()>& work) {
  try {
    return work();
  } catch (const std::exception& e) {
    // The spectral filter's messages name it ("Zelkor: ..."); others get the command's prefix.
    const std::string text = e.what();
    s.errors.Post(element, kind,
                  text.rfind("Zelkor", 0) == 0 || text.rfind("zelkor: ", 0) == 0 ? text : "zelkor: " + text);
  } catch (...) {
    s.errors.Post(element, kind, "zelkor: the filter failed");
  }
  return GST_FLOW_ERROR;
}

void AnnounceLatency(GstElement* element, ElementStream& s) {
  const int held = s.stream.HeldFrames();
  if (held == s.reportedHeld) return;
  const bool first = s.reportedHeld < 0;
  s.reportedHeld = held;
  if (!first || held > 0) gst_element_post_message(element, gst_message_new_latency(GST_OBJECT(element)));
}

// False once the error is posted.
bool Open(GstElement* element, ElementCore& core) {
  const GstFlowReturn opened = Guarded(element, core.s, ElementFailure::kSettings, [&] {
    core.Open();
    return GST_FLOW_OK;
  });
  if (opened != GST_FLOW_OK) return false;
  AnnounceLatency(element, core.s);
  return true;
}

GstFlowReturn Drain(GstBaseTransform* trans, ElementCore& core) {
  return Guarded(GST_ELEMENT(trans), core.s, ElementFailure::kRuntime,
                 [&] { return core.s.stream.Drain(GST_BASE_TRANSFORM_SRC_PAD(trans)); });
}

// The buffer the base class queued, after syncing controlled properties to its stream time
// (the element makes its own output, so the base class never syncs them).
GstBuffer* TakeQueuedInput(GstBaseTransform* trans) {
  GstBuffer* input = trans->queued_buf;
  trans->queued_buf = nullptr;
  if (!input) return nullptr;
  const GstClockTime stream =
      gst_segment_to_stream_time(&trans->segment, GST_FORMAT_TIME, GST_BUFFER_PTS(input));
  if (GST_CLOCK_TIME_IS_VALID(stream)) gst_object_sync_values(GST_OBJECT(trans), stream);
  return input;
}

}  // namespace

void PostNote(GstElement* element, const std::string& line) {
  GstStructure* s = gst_structure_new("zelkor-note", "text", G_TYPE_STRING, line.c_str(), nullptr);
  gst_element_post_message(element, gst_message_new_element(GST_OBJECT(element), s));
}

gboolean CoreStart(ElementCore& core) {
  core.s.errors.Reset();
  core.s.reportedHeld = -1;
  return TRUE;
}

gboolean CoreStop(ElementCore& core) {
  core.s.stream.Flush();
  return TRUE;
}

gboolean CoreSetInfo(GstVideoFilter* filter, ElementCore& core, const GstVideoInfo* in) {
  const std::string problem = InterlaceProblem(*in);
  if (!problem.empty()) {
    core.s.errors.Post(GST_ELEMENT(filter), ElementFailure::kFormat, problem);
    return FALSE;
  }
  const std::optional<int> type = PixelTypeOfGstFormat(GST_VIDEO_INFO_FORMAT(in));
  if (!type) return FALSE;  // the templates admit no other format
  // The same stream negotiated again (downstream asked): what is held stays.
  if (core.s.stream.IsOpen() && gst_video_info_is_equal(in, &core.s.stream.Info())) return TRUE;
  core.s.stream.SetFormat(*in, ClipInfoOf(*in, *type));
  core.FormatChanged();
  return Open(GST_ELEMENT(filter), core) ? TRUE : FALSE;
}

GstFlowReturn CoreSubmit(GstBaseTransform* trans, GstBaseTransformClass* parent, ElementCore& core,
                         gboolean discont, GstBuffer* input) {
  // The base class renegotiates first when asked to, then queues the buffer.
  const GstFlowReturn queued = parent->submit_input_buffer(trans, discont, input);
  if (queued != GST_FLOW_OK) return queued;
  GstBuffer* buffer = TakeQueuedInput(trans);
  if (!buffer) return GST_FLOW_OK;
  GstFlowReturn result = GST_FLOW_OK;
  if (!core.s.stream.IsOpen() || core.SettingsChanged()) {
    // New settings apply from this frame on: the frames before it are made with the old.
    result = Drain(trans, core);
    if (result == GST_FLOW_OK && !Open(GST_ELEMENT(trans), core)) result = GST_FLOW_ERROR;
  }
  if (result == GST_FLOW_OK)
    result = Guarded(GST_ELEMENT(trans), core.s, ElementFailure::kRuntime, [&] {
      core.s.stream.Submit(buffer);
      return GST_FLOW_OK;
    });
  gst_buffer_unref(buffer);
  return result;
}

GstFlowReturn CoreGenerate(ElementCore& core, GstBuffer** output) {
  *output = core.s.stream.TakeMade();
  return GST_FLOW_OK;
}

gboolean CoreSinkEvent(GstBaseTransform* trans, GstBaseTransformClass* parent, ElementCore& core,
                       GstEvent* event) {
  if (GST_EVENT_TYPE(event) == GST_EVENT_FLUSH_STOP) {
    core.s.stream.Flush();
  } else if (GST_EVENT_IS_SERIALIZED(event)) {
    // Nothing held may be overtaken by the event.
    const GstFlowReturn drained = Drain(trans, core);
    if (drained != GST_FLOW_OK && drained != GST_FLOW_FLUSHING && drained != GST_FLOW_EOS) {
      gst_event_unref(event);
      return FALSE;
    }
    if (GST_EVENT_TYPE(event) == GST_EVENT_EOS) core.Ended(GST_ELEMENT(trans));
  }
  return parent->sink_event(trans, event);
}

gboolean CoreQuery(GstBaseTransform* trans, GstBaseTransformClass* parent, ElementCore& core,
                   GstPadDirection direction, GstQuery* query) {
  const gboolean answered = parent->query(trans, direction, query);
  if (!answered || direction != GST_PAD_SRC || GST_QUERY_TYPE(query) != GST_QUERY_LATENCY) return answered;
  const GstVideoInfo& info = core.s.stream.Info();
  const int held = core.s.stream.HeldFrames();
  if (held <= 0 || GST_VIDEO_INFO_FPS_N(&info) <= 0) return answered;
  const GstClockTime ours = gst_util_uint64_scale_int(
      static_cast<guint64>(held) * GST_SECOND, GST_VIDEO_INFO_FPS_D(&info), GST_VIDEO_INFO_FPS_N(&info));
  gboolean live = FALSE;
  GstClockTime min = 0, max = GST_CLOCK_TIME_NONE;
  gst_query_parse_latency(query, &live, &min, &max);
  gst_query_set_latency(query, live, min + ours, GST_CLOCK_TIME_IS_VALID(max) ? max + ours : max);
  return answered;
}

}  // namespace zelkor
