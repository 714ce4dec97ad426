#include "gst/element_base.h"

#include <exception>
#include <functional>
#include <optional>

#include "core/failure.h"
#include "gst/element_caps.h"
#include "gst/gst_frames.h"

namespace zelkor {

namespace {

std::string InterlaceProblem(const GstVideoInfo& info) {
  if (GST_VIDEO_INFO_INTERLACE_MODE(&info) == GST_VIDEO_INTERLACE_MODE_ALTERNATE)
    return "zelkor: a stream of alternate fields (one field a buffer) cannot be filtered; interleave "
           "them into frames first";
  return "";
}

// The spectral filter's messages name it ("Zelkor: ..."); others get the command's prefix.
std::string WithPrefix(const std::string& text) {
  return text.rfind("Zelkor", 0) == 0 || text.rfind("zelkor: ", 0) == 0 ? text : "zelkor: " + text;
}

// Runs `work` and turns what it throws into one element error and GST_FLOW_ERROR.
GstFlowReturn Guarded(GstElement* element, ElementStream& s, ElementFailure kind,
                      const std::function<GstFlowReturn()>& work) {
  try {
    return work();
  } catch (const Failure& f) {
    // A stop or a flush while an engine was being made: nothing failed.
    if (f.Kind() == FailureKind::kInterrupted) return GST_FLOW_FLUSHING;
    s.errors.Post(element, kind, WithPrefix(f.what()));
  } catch (const std::exception& e) {
    s.errors.Post(element, kind, WithPrefix(e.what()));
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

// An event held among the frames goes to the base class's own handling when its turn comes.
HeldStream::PassEvent Passer(GstBaseTransform* trans, GstBaseTransformClass* parent) {
  return [trans, parent](GstEvent* event) { return parent->sink_event(trans, event); };
}

// A failure while frames are held: what can still be made of them goes downstream first,
// then the one error.
GstFlowReturn Guarded(GstBaseTransform* trans, GstBaseTransformClass* parent, ElementCore& core,
                      const std::function<GstFlowReturn()>& work) {
  std::exception_ptr failure;
  GstFlowReturn result = GST_FLOW_ERROR;
  try {
    result = work();
  } catch (...) {
    failure = std::current_exception();
  }
  if (!failure) return result;
  try {
    std::rethrow_exception(failure);
  } catch (const Failure& f) {
    // A stop or a flush while an engine was being made: nothing failed.
    if (f.Kind() == FailureKind::kInterrupted) return GST_FLOW_FLUSHING;
  } catch (...) {
  }
  core.s.stream.Salvage(GST_BASE_TRANSFORM_SRC_PAD(trans), Passer(trans, parent));
  return Guarded(GST_ELEMENT(trans), core.s, ElementFailure::kRuntime,
                 [&]() -> GstFlowReturn { std::rethrow_exception(failure); });
}

GstFlowReturn Drain(GstBaseTransform* trans, GstBaseTransformClass* parent, ElementCore& core) {
  return Guarded(trans, parent, core,
                 [&] { return core.s.stream.Drain(GST_BASE_TRANSFORM_SRC_PAD(trans), Passer(trans, parent)); });
}

// The buffer the base class queued, after syncing controlled properties to its stream time
// (the element makes its own output, so the base class never syncs them).
GstBuffer* TakeQueuedInput(GstBaseTransform* trans, ElementCore& core) {
  GstBuffer* input = trans->queued_buf;
  trans->queued_buf = nullptr;
  if (!input) return nullptr;
  const GstClockTime stream = gst_segment_to_stream_time(&core.s.segment, GST_FORMAT_TIME, GST_BUFFER_PTS(input));
  if (GST_CLOCK_TIME_IS_VALID(stream)) gst_object_sync_values(GST_OBJECT(trans), stream);
  return input;
}

// Whether a serialized event leaves the stream's format and its continuity as they are, so
// that the engine goes on across it: everything but the end of the stream, caps that differ
// and a segment of a seek (a new seqnum with a segment that differs).
bool KeepsTheEngine(ElementCore& core, GstEvent* event) {
  switch (GST_EVENT_TYPE(event)) {
    case GST_EVENT_EOS:
      return false;
    case GST_EVENT_CAPS: {
      GstCaps* caps = nullptr;
      gst_event_parse_caps(event, &caps);
      GstVideoInfo info;
      return core.s.stream.IsOpen() && gst_video_info_from_caps(&info, caps) &&
             gst_video_info_is_equal(&info, &core.s.stream.Info());
    }
    case GST_EVENT_SEGMENT: {
      const GstSegment* segment = nullptr;
      gst_event_parse_segment(event, &segment);
      return GST_EVENT_SEQNUM(event) == core.s.segmentSeqnum || gst_segment_is_equal(segment, &core.s.segment);
    }
    default:
      return true;
  }
}

}  // namespace

void PostEscapedFailure(GstElement* element, ElementCore& core) {
  // Posting allocates too; when even that fails, the element error is lost, not the host.
  try {
    core.s.errors.Post(element, ElementFailure::kRuntime, "zelkor: the element failed (out of memory?)");
  } catch (...) {
  }
}

void PostNote(GstElement* element, const std::string& line) {
  GstStructure* s = gst_structure_new("zelkor-note", "text", G_TYPE_STRING, line.c_str(), nullptr);
  gst_element_post_message(element, gst_message_new_element(GST_OBJECT(element), s));
}

gboolean CoreStart(ElementCore& core) {
  core.s.errors.Reset();
  core.s.reportedHeld = -1;
  gst_segment_init(&core.s.segment, GST_FORMAT_TIME);
  core.s.segmentSeqnum = GST_SEQNUM_INVALID;
  core.s.stream.ResumeStarting();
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
  // A size the frames cannot have (too large for their offsets) is refused with its reason.
  const GstFlowReturn formatted = Guarded(GST_ELEMENT(filter), core.s, ElementFailure::kFormat, [&] {
    core.s.stream.SetFormat(*in, ClipInfoOf(*in, *type));
    core.FormatChanged();
    return GST_FLOW_OK;
  });
  if (formatted != GST_FLOW_OK) return FALSE;
  return Open(GST_ELEMENT(filter), core) ? TRUE : FALSE;
}

GstFlowReturn CoreSubmit(GstBaseTransform* trans, GstBaseTransformClass* parent, ElementCore& core,
                         gboolean discont, GstBuffer* input) {
  // The base class renegotiates first when asked to, then queues the buffer.
  const GstFlowReturn queued = parent->submit_input_buffer(trans, discont, input);
  if (queued != GST_FLOW_OK) return queued;
  GstBuffer* buffer = TakeQueuedInput(trans, core);
  if (!buffer) return GST_FLOW_OK;
  GstFlowReturn result = GST_FLOW_OK;
  if (!core.s.stream.IsOpen() || core.SettingsChanged()) {
    // New settings apply from this frame on: the frames before it are made with the old.
    result = Drain(trans, parent, core);
    if (result == GST_FLOW_OK && !Open(GST_ELEMENT(trans), core)) result = GST_FLOW_ERROR;
  }
  if (result == GST_FLOW_OK)
    result = Guarded(trans, parent, core, [&] {
      core.s.stream.Submit(buffer);
      return GST_FLOW_OK;
    });
  gst_buffer_unref(buffer);
  return result;
}

GstFlowReturn CoreGenerate(GstBaseTransform* trans, GstBaseTransformClass* parent, ElementCore& core,
                           GstBuffer** output) {
  *output = nullptr;
  return Guarded(GST_ELEMENT(trans), core.s, ElementFailure::kRuntime, [&] {
    *output = core.s.stream.TakeMade(Passer(trans, parent));
    return GST_FLOW_OK;
  });
}

gboolean CoreSinkEvent(GstBaseTransform* trans, GstBaseTransformClass* parent, ElementCore& core,
                       GstEvent* event) {
  if (GST_EVENT_TYPE(event) == GST_EVENT_FLUSH_START) core.s.stream.StopStarting();
  if (GST_EVENT_TYPE(event) == GST_EVENT_FLUSH_STOP) {
    core.s.stream.Flush();
    core.s.stream.ResumeStarting();
    const gboolean passed = parent->sink_event(trans, event);
    core.s.stream.PassHeldEvents(Passer(trans, parent));
    return passed;
  }
  if (!GST_EVENT_IS_SERIALIZED(event)) return parent->sink_event(trans, event);
  const bool keeps = KeepsTheEngine(core, event);
  if (GST_EVENT_TYPE(event) == GST_EVENT_SEGMENT) {
    gst_event_copy_segment(event, &core.s.segment);
    core.s.segmentSeqnum = GST_EVENT_SEQNUM(event);
  }
  if (keeps && core.s.stream.HoldsFrames()) {
    // It waits for the frames before it, and the engine goes on.
    core.s.stream.HoldEvent(event);
    return TRUE;
  }
  // Nothing held may be overtaken by the event.
  const GstFlowReturn drained = Drain(trans, parent, core);
  if (drained != GST_FLOW_OK && drained != GST_FLOW_FLUSHING && drained != GST_FLOW_EOS) {
    gst_event_unref(event);
    return FALSE;
  }
  if (GST_EVENT_TYPE(event) == GST_EVENT_EOS) core.Ended(GST_ELEMENT(trans));
  return parent->sink_event(trans, event);
}

GstStateChangeReturn CoreChangeState(GstElement* element, GstElementClass* parent, ElementCore& core,
                                     GstStateChange transition) {
  // The streaming thread may be waiting for instances that plan: the pads' deactivation
  // waits for it, so it is told first.
  if (transition == GST_STATE_CHANGE_PAUSED_TO_READY) core.s.stream.StopStarting();
  return parent->change_state(element, transition);
}

void WatchRefusedCaps(GstBaseTransform* trans, ElementCore& core) {
  // A decoder asks whether its caps are taken before it sends them; a source or a harness
  // sends them at once. Either way the caps are refused, and the reason goes to the bus.
  const auto watch = [](GstPad* pad, GstPadProbeInfo* info, gpointer data) {
    WithoutExceptions(G_OBJECT(pad), [&] {
      GstCaps* caps = nullptr;
      if (info->type & GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM) {
        GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
        if (GST_EVENT_TYPE(event) == GST_EVENT_CAPS) gst_event_parse_caps(event, &caps);
      } else {
        GstQuery* query = GST_PAD_PROBE_INFO_QUERY(info);
        gboolean accepted = TRUE;
        if (GST_QUERY_TYPE(query) == GST_QUERY_ACCEPT_CAPS) gst_query_parse_accept_caps_result(query, &accepted);
        if (!accepted) gst_query_parse_accept_caps(query, &caps);
      }
      if (!caps || !gst_caps_is_fixed(caps)) return;
      GstCaps* taken = gst_pad_get_pad_template_caps(pad);
      const std::string refusal = CapsRefusal(caps, taken);
      gst_caps_unref(taken);
      if (!refusal.empty())
        static_cast<ElementCore*>(data)->s.errors.Post(GST_ELEMENT(GST_OBJECT_PARENT(pad)), ElementFailure::kFormat,
                                                       refusal);
    });
    return GST_PAD_PROBE_OK;
  };
  GstPad* sink = GST_BASE_TRANSFORM_SINK_PAD(trans);
  gst_pad_add_probe(sink, GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM, watch, &core, nullptr);
  gst_pad_add_probe(sink, static_cast<GstPadProbeType>(GST_PAD_PROBE_TYPE_QUERY_DOWNSTREAM | GST_PAD_PROBE_TYPE_PULL),
                    watch, &core, nullptr);
}

gboolean CoreQuery(GstBaseTransform* trans, GstBaseTransformClass* parent, ElementCore& core,
                   GstPadDirection direction, GstQuery* query) {
  const gboolean answered = parent->query(trans, direction, query);
  if (!answered || direction != GST_PAD_SRC || GST_QUERY_TYPE(query) != GST_QUERY_LATENCY) return answered;
  // Asked from any thread: only what the stream keeps for it is read.
  const auto [fpsN, fpsD] = core.s.stream.FrameRate();
  const int held = core.s.stream.HeldFrames();
  if (held <= 0 || fpsN <= 0 || fpsD <= 0) return answered;
  const GstClockTime ours = gst_util_uint64_scale_int(static_cast<guint64>(held) * GST_SECOND, fpsD, fpsN);
  gboolean live = FALSE;
  GstClockTime min = 0, max = GST_CLOCK_TIME_NONE;
  gst_query_parse_latency(query, &live, &min, &max);
  gst_query_set_latency(query, live, min + ours, GST_CLOCK_TIME_IS_VALID(max) ? max + ours : max);
  return answered;
}

}  // namespace zelkor
