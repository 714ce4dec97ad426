/*
 * Posts a failure as one GStreamer element error, its kind choosing the error domain and code.
 */
#include "gst/element_errors.h"

namespace zelkor {

void ErrorLatch::Post(GstElement* element, ElementFailure kind, const std::string& message) {
  // The exchange tests and sets in one step, so of two threads failing together just one posts.
  if (posted_.exchange(true)) return;
  switch (kind) {
    case ElementFailure::kSettings:
      GST_ELEMENT_ERROR(element, LIBRARY, SETTINGS, ("%s", message.c_str()), (nullptr));
      break;
    case ElementFailure::kFormat:
      GST_ELEMENT_ERROR(element, STREAM, FORMAT, ("%s", message.c_str()), (nullptr));
      break;
    case ElementFailure::kRuntime:
      GST_ELEMENT_ERROR(element, STREAM, FAILED, ("%s", message.c_str()), (nullptr));
      break;
  }
}

}  // namespace zelkor
