// The message of the error an action raises, for tests that check what a refusal says.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace zelkor::test_support {

// The what() of the Error that `action` throws. Throwing nothing fails the test (and
// gives "(no error)"); another exception type leaves the test as an uncaught exception.
template <class Error>
std::string MessageOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const Error& error) {
    return error.what();
  }
  ADD_FAILURE() << "expected an error, nothing was thrown";
  return "(no error)";
}

}  // namespace zelkor::test_support
