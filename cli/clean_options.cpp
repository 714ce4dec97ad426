/*
 * Turns the text of command-line options into checked values: frame ranges, snapshot requests,
 * planes and NAME=VALUE pairs. The parsers share no state, and each refuses bad text by throwing
 * std::invalid_argument with a message that quotes it.
 */
#include "cli/clean_options.h"

#include <cstdint>
#include <stdexcept>

#include "filters/wave/wave_list.h"
#include "core/text_values.h"

namespace zelkor {

namespace {

int64_t ParseFrameNumber(const std::string& text, const std::string& what) {
  const ParsedInteger parsed = ParseInteger(text, 0, INT32_MAX, Sign::Refused);
  if (parsed.status == ParsedInteger::Status::NotInteger)
    throw std::invalid_argument(what + ": \"" + text + "\" is not a frame number");
  // Signs are refused and the lower bound is 0, so a number that fails here is reported as too
  // large.
  if (!parsed.Ok()) throw std::invalid_argument(what + ": frame number " + text + " is too large");
  return parsed.value;
}

}  // namespace

FrameRange ParseFrameRange(const std::string& text) {
  const size_t colon = text.find(':');
  if (colon == std::string::npos || text.find(':', colon + 1) != std::string::npos)
    throw std::invalid_argument("--frames wants FIRST:LAST, got \"" + text + "\"");
  FrameRange range;
  const std::string first = text.substr(0, colon), last = text.substr(colon + 1);
  // An empty side keeps the default of FrameRange: "10:" sets no last frame.
  if (!first.empty()) range.first = ParseFrameNumber(first, "--frames");
  if (!last.empty()) range.last = ParseFrameNumber(last, "--frames");
  // Equal ends pass: "5:5" is one frame.
  if (range.last && *range.last < range.first)
    throw std::invalid_argument("--frames " + text + ": LAST is before FIRST");
  return range;
}

PngSnapshot ParsePngSnapshot(const std::string& text) {
  // Splits at the first colon, so the file name may hold more: "12:a:b.png" is frame 12 and file
  // "a:b.png".
  const size_t colon = text.find(':');
  if (colon == std::string::npos || colon + 1 == text.size())
    throw std::invalid_argument("--png wants FRAME:FILE, got \"" + text + "\"");
  // Standard output carries OUTPUT or nothing; a file named "-" is written ./-.
  if (text.substr(colon + 1) == "-")
    throw std::invalid_argument(
        "--png " + text +
        ": a snapshot goes to a file, not to standard output (write ./- for a file named -)");
  return PngSnapshot{ParseFrameNumber(text.substr(0, colon), "--png"), text.substr(colon + 1)};
}

int ParseCommandPlane(const std::string& option, const std::string& text) {
  // Letters are tried first; a negative result sends the text on to be read as a number.
  const int letter = WavePlaneOf(text);
  if (letter >= 0) return letter;
  const ParsedInteger number = ParseInteger(text, 0, 2);
  if (number.Ok()) return static_cast<int>(number.value);
  throw std::invalid_argument(option + " " + text + ": not y, u or v (or 0, 1, 2)");
}

std::pair<std::string, std::string> ParseFilterArgument(const std::string& text) {
  // The first = ends the name, so "a=b=c" gives "a" and "b=c". An empty value is accepted, an
  // empty name is not.
  const size_t eq = text.find('=');
  if (eq == std::string::npos || eq == 0)
    throw std::invalid_argument("filter arguments are NAME=VALUE, got \"" + text + "\"");
  return {text.substr(0, eq), text.substr(eq + 1)};
}

}  // namespace zelkor
