/*
 * Turns the text of a hum setting into a HumSetting and back, and gives each verdict its wording.
 * Parsing fills a local copy that reaches the caller only once the whole text has passed, so a
 * refused text leaves the caller's setting untouched. Formatting writes the forms the parser
 * accepts.
 */
#include "filters/hum/hum_setting.h"

#include <cmath>
#include <cstdio>
#include <sstream>

namespace zelkor {

namespace {

bool ReadNumber(std::string_view text, double& value) {
  if (text.empty()) return false;
  std::istringstream in{std::string(text)};
  in.imbue(std::locale::classic());
  in >> value;
  // The stream is tested before peek, because a read that reached the end has set eofbit and peek
  // would then set failbit as well. Anything left over, such as a trailing space, is refused.
  return in && in.peek() == std::char_traits<char>::eof() && std::isfinite(value);
}

// Seventeen significant digits bring any finite double back unchanged: 0.1 is written as
// 0.10000000000000001.
std::string Exact(double v) {
  char text[40];
  std::snprintf(text, sizeof text, "%.17g", v);
  return text;
}

}  // namespace

std::string ParseHumSetting(std::string_view text, HumSetting& setting) {
  HumSetting s;
  if (text.empty() || text == "auto") {
    setting = s;
    return "";
  }
  if (text == "off") {
    s.enabled = false;
    setting = s;
    return "";
  }
  const size_t colon = text.find(':');
  if (!ReadNumber(text.substr(0, colon), s.cycles))
    return "not off, auto or CYCLES[:RATE] (cycles over the height, rate in cycles a frame)";
  if (s.cycles < kHumMinCycles || s.cycles > kHumMaxCycles)
    return "the cycles over the height must lie between " + Exact(kHumMinCycles) + " and " +
           Exact(kHumMaxCycles);
  s.cyclesGiven = true;
  if (colon != std::string_view::npos) {
    if (!ReadNumber(text.substr(colon + 1), s.rate))
      return "the rate after the colon is not a number (cycles a frame)";
    if (std::fabs(s.rate) > kHumMaxRate || s.rate == 0.0)
      return "the rate must be a number of cycles a frame, not zero, between -" + Exact(kHumMaxRate) +
             " and " + Exact(kHumMaxRate);
    s.rateGiven = true;
  }
  setting = s;
  return "";
}

std::string FormatHumSetting(const HumSetting& s) {
  if (!s.enabled) return "off";
  // A rate is written only after cycles, as the text has no form for a rate alone.
  if (!s.cyclesGiven) return "auto";
  return Exact(s.cycles) + (s.rateGiven ? ":" + Exact(s.rate) : "");
}

}  // namespace zelkor

namespace zelkor {

const char* HumVerdictName(HumVerdict verdict) {
  switch (verdict) {
    case HumVerdict::Removed:
      return "removed";
    case HumVerdict::NoHum:
      return "no hum";
    case HumVerdict::TooWeak:
      return "too weak";
    case HumVerdict::NotAcross:
      return "not across the picture";
    case HumVerdict::TooFewFrames:
      return "too few frames";
  }
  return "?";
}

}  // namespace zelkor
