// What both elements do as GstBaseTransform subclasses, whatever their filter: take the
// queued input, sync controlled properties to it, make new instances when the settings
// changed, keep serialized events in their place among the frames held (draining only for
// those that change the format or end the stream), drop on flush, answer the latency of the
// frames held, refuse alternate-field streams and sizes the format cannot have, and turn
// failures into one element error after passing on what was made before them. No exception
// leaves any of these callbacks.
#pragma once

#include <gst/base/gstbasetransform.h>
#include <gst/video/video.h>

#include <exception>
#include <mutex>
#include <string>

#include "gst/element_errors.h"
#include "gst/held_stream.h"

namespace zelkor {

// What an element keeps per stream besides its settings.
struct ElementStream {
  HeldStream stream;
  ErrorLatch errors;
  int reportedHeld = -1;  // the held count last posted as a latency change
  // The segment of the frames arriving (the base class's own follows the events passed on,
  // which may wait behind the frames held); controlled properties sync to its stream time.
  GstSegment segment{};
  guint32 segmentSeqnum = GST_SEQNUM_INVALID;  // of the last segment event, a seek's when it changes
};

class ElementCore {
 public:
  virtual ~ElementCore() = default;

  // Whether the settings in force differ from those the instances were made with.
  virtual bool SettingsChanged() = 0;
  // Makes instances for the settings in force and the stream's format; throws the
  // filter's refusal (its message) or a std::exception with the element's own.
  virtual void Open() = 0;
  // At the end of the stream, after the last frame is pushed.
  virtual void Ended(GstElement*) {}
  // A new format arrives (instances are then made for it).
  virtual void FormatChanged() {}

  ElementStream s;
  // Held by every callback of the stream (start, stop, buffers, serialized events, caps),
  // which GStreamer already runs one at a time under its stream lock: a lock of our own
  // makes that order visible to ThreadSanitizer, which cannot see GLib's. Never contended;
  // never taken by what arrives from other threads (flush start, state changes, queries).
  std::recursive_mutex streaming;
};

// A line the filter or the engine has to say (fewer instances than asked, and why), as an
// element message "zelkor-note" with a "text" field.
void PostNote(GstElement* element, const std::string& line);

// The GstBaseTransform and GstVideoFilter methods, given the element's core and its
// parent class.
gboolean CoreStart(ElementCore& core);
gboolean CoreStop(ElementCore& core);
gboolean CoreSetInfo(GstVideoFilter* filter, ElementCore& core, const GstVideoInfo* in);
GstFlowReturn CoreSubmit(GstBaseTransform* trans, GstBaseTransformClass* parent, ElementCore& core,
                         gboolean discont, GstBuffer* input);
GstFlowReturn CoreGenerate(GstBaseTransform* trans, GstBaseTransformClass* parent, ElementCore& core,
                           GstBuffer** output);
gboolean CoreSinkEvent(GstBaseTransform* trans, GstBaseTransformClass* parent, ElementCore& core,
                       GstEvent* event);
gboolean CoreQuery(GstBaseTransform* trans, GstBaseTransformClass* parent, ElementCore& core,
                   GstPadDirection direction, GstQuery* query);
GstStateChangeReturn CoreChangeState(GstElement* element, GstElementClass* parent, ElementCore& core,
                                     GstStateChange transition);
// From the instance's init: a stream whose caps the element refuses in negotiation gets one
// element error saying why, when the reason is one the element can name.
void WatchRefusedCaps(GstBaseTransform* trans, ElementCore& core);

// Runs a GObject callback's work so that no exception leaves it: one is logged as a
// critical warning of the object.
template <typename Work>
void WithoutExceptions(GObject* object, Work&& work) {
  try {
    work();
  } catch (const std::exception& e) {
    g_critical("%s: %s", G_OBJECT_TYPE_NAME(object), e.what());
  } catch (...) {
    g_critical("%s: an unknown failure", G_OBJECT_TYPE_NAME(object));
  }
}

// The result of a callback whose work failed outside every guard: one element error.
void PostEscapedFailure(GstElement* element, ElementCore& core);

template <typename Result, typename Work>
Result Shielded(gpointer element, ElementCore& core, Result failed, Work&& work) {
  try {
    return work();
  } catch (...) {
    PostEscapedFailure(GST_ELEMENT(element), core);
    return failed;
  }
}

// The same for a callback of the stream.
template <typename Result, typename Work>
Result ShieldedStreaming(gpointer element, ElementCore& core, Result failed, Work&& work) {
  return Shielded<Result>(element, core, failed, [&] {
    const std::lock_guard<std::recursive_mutex> lock(core.streaming);
    return work();
  });
}

// Points the class's stream methods at the Core* functions above, for an element whose
// core `coreOf` finds and whose parent class `parent` gives.
template <typename Core, Core& (*coreOf)(gpointer), GstBaseTransformClass* (*parent)()>
void InstallStreamMethods(GstBaseTransformClass* trans, GstVideoFilterClass* filter) {
  trans->start = [](GstBaseTransform* t) {
    return ShieldedStreaming<gboolean>(t, coreOf(t), FALSE, [&] { return CoreStart(coreOf(t)); });
  };
  trans->stop = [](GstBaseTransform* t) {
    return ShieldedStreaming<gboolean>(t, coreOf(t), FALSE, [&] { return CoreStop(coreOf(t)); });
  };
  trans->submit_input_buffer = [](GstBaseTransform* t, gboolean discont, GstBuffer* input) {
    return ShieldedStreaming<GstFlowReturn>(t, coreOf(t), GST_FLOW_ERROR,
                                            [&] { return CoreSubmit(t, parent(), coreOf(t), discont, input); });
  };
  trans->generate_output = [](GstBaseTransform* t, GstBuffer** output) {
    return ShieldedStreaming<GstFlowReturn>(t, coreOf(t), GST_FLOW_ERROR,
                                            [&] { return CoreGenerate(t, parent(), coreOf(t), output); });
  };
  trans->sink_event = [](GstBaseTransform* t, GstEvent* event) {
    // A flush start comes from another thread while the stream may be busy.
    if (!GST_EVENT_IS_SERIALIZED(event))
      return Shielded<gboolean>(t, coreOf(t), FALSE, [&] { return CoreSinkEvent(t, parent(), coreOf(t), event); });
    return ShieldedStreaming<gboolean>(t, coreOf(t), FALSE,
                                       [&] { return CoreSinkEvent(t, parent(), coreOf(t), event); });
  };
  trans->query = [](GstBaseTransform* t, GstPadDirection direction, GstQuery* query) {
    return Shielded<gboolean>(t, coreOf(t), FALSE,
                              [&] { return CoreQuery(t, parent(), coreOf(t), direction, query); });
  };
  filter->set_info = [](GstVideoFilter* f, GstCaps*, GstVideoInfo* in, GstCaps*, GstVideoInfo*) {
    return ShieldedStreaming<gboolean>(f, coreOf(f), FALSE, [&] { return CoreSetInfo(f, coreOf(f), in); });
  };
  GST_ELEMENT_CLASS(trans)->change_state = [](GstElement* e, GstStateChange transition) {
    return Shielded<GstStateChangeReturn>(e, coreOf(e), GST_STATE_CHANGE_FAILURE, [&] {
      return CoreChangeState(e, GST_ELEMENT_CLASS(parent()), coreOf(e), transition);
    });
  };
}

}  // namespace zelkor
