/*
 * Measures the text with a first formatting pass, then writes it into a string of that size.
 */
#include "core/format_text.h"

#include <cstdio>

namespace zelkor {

std::string FormatTextList(const char* format, va_list args) {
  va_list probeArgs;
  // A va_list can be read only once, so the measuring pass uses a copy.
  va_copy(probeArgs, args);
  const int length = std::vsnprintf(nullptr, 0, format, probeArgs);
  va_end(probeArgs);
  if (length < 0) return std::string();
  std::string text(static_cast<std::size_t>(length) + 1, '\0');
  std::vsnprintf(&text[0], text.size(), format, args);
  text.resize(static_cast<std::size_t>(length));
  return text;
}

std::string FormatText(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = FormatTextList(format, args);
  va_end(args);
  return text;
}

}  // namespace zelkor
