// What both elements do as GstBaseTransform subclasses, whatever their filter: take the
// queued input, sync controlled properties to it, make new instances when the settings
// changed, drain before serialized events, drop on flush, answer the latency of the frames
// held, refuse alternate-field streams, and turn failures into one element error.
#pragma once

#include <gst/base/gstbasetransform.h>
#include <gst/video/video.h>

#include <string>

#include "gst/element_errors.h"
#include "gst/held_stream.h"

namespace zelkor {

// What an element keeps per stream besides its settings.
struct ElementStream {
  HeldStream stream;
  ErrorLatch errors;
  int reportedHeld = -1;  // the held count last posted as a latency change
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
GstFlowReturn CoreGenerate(ElementCore& core, GstBuffer** output);
gboolean CoreSinkEvent(GstBaseTransform* trans, GstBaseTransformClass* parent, ElementCore& core,
                       GstEvent* event);
gboolean CoreQuery(GstBaseTransform* trans, GstBaseTransformClass* parent, ElementCore& core,
                   GstPadDirection direction, GstQuery* query);

// Points the class's stream methods at the Core* functions above, for an element whose
// core `coreOf` finds and whose parent class `parent` gives.
template <typename Core, Core& (*coreOf)(gpointer), GstBaseTransformClass* (*parent)()>
void InstallStreamMethods(GstBaseTransformClass* trans, GstVideoFilterClass* filter) {
  trans->start = [](GstBaseTransform* t) { return CoreStart(coreOf(t)); };
  trans->stop = [](GstBaseTransform* t) { return CoreStop(coreOf(t)); };
  trans->submit_input_buffer = [](GstBaseTransform* t, gboolean discont, GstBuffer* input) {
    return CoreSubmit(t, parent(), coreOf(t), discont, input);
  };
  trans->generate_output = [](GstBaseTransform* t, GstBuffer** output) {
    return CoreGenerate(coreOf(t), output);
  };
  trans->sink_event = [](GstBaseTransform* t, GstEvent* event) {
    return CoreSinkEvent(t, parent(), coreOf(t), event);
  };
  trans->query = [](GstBaseTransform* t, GstPadDirection direction, GstQuery* query) {
    return CoreQuery(t, parent(), coreOf(t), direction, query);
  };
  filter->set_info = [](GstVideoFilter* f, GstCaps*, GstVideoInfo* in, GstCaps*, GstVideoInfo*) {
    return CoreSetInfo(f, coreOf(f), in);
  };
}

}  // namespace zelkor
