// How the elements report a failure: one element error whose text is the filter's own
// message, posted once however often negotiation retries.
#pragma once

#include <gst/gst.h>

#include <atomic>
#include <string>

namespace zelkor {

enum class ElementFailure { kSettings, kFormat, kRuntime };

class ErrorLatch {
 public:
  // Posts the error unless one was posted since the last Reset.
  void Post(GstElement* element, ElementFailure kind, const std::string& message);
  void Reset() { posted_ = false; }
  bool Posted() const { return posted_; }

 private:
  std::atomic<bool> posted_{false};
};

}  // namespace zelkor
