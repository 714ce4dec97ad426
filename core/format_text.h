// printf-style formatting into a string of whatever length the text needs, for messages
// built from numbers.
#pragma once

#include <cstdarg>
#include <string>

namespace zelkor {

// Empty when the format cannot be applied.
std::string FormatText(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string FormatTextList(const char* format, va_list args);

}  // namespace zelkor
