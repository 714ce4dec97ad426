/*
 * Turns wave text into plane and frequency pairs and back, and explains in words why a wave cannot
 * be used. The functions that can refuse return a reason, with an empty string for success, and
 * the parsers set their output only on success. ParseWaveList cuts the text at spaces and hands
 * each item to ParseWave, which accepts finite numbers of any size. Limits that depend on the clip
 * or on the other waves are checked separately, by WaveProblem and PlaneCountProblem.
 */
#include "filters/wave/wave_list.h"

#include <charconv>
#include <cmath>
#include <optional>

#include "core/text_values.h"

namespace zelkor {

namespace {

// A decimal as the argument binder reads it, and finite.
bool ParseNumber(const std::string& text, double& value) {
  const std::optional<double> v = ParseDecimal(text);
  if (!v || !std::isfinite(*v)) return false;
  value = *v;
  return true;
}

// As printf's %.17g in the "C" locale, whatever locale the host has set, so that the text
// reads back to the same double.
std::string Number(double value) {
  // The longest 17-digit result takes 24 characters (sign, digits, point, exponent such as e-308),
  // so the conversion cannot run out of room and its error code is not read.
  char text[40];
  const std::to_chars_result end =
      std::to_chars(text, text + sizeof text, value, std::chars_format::general, 17);
  return std::string(text, end.ptr);
}

}  // namespace

const char* WavePlaneName(int plane) { return plane == 0 ? "y" : plane == 1 ? "u" : "v"; }

int WavePlaneOf(std::string_view letter) {
  if (letter == "y" || letter == "Y") return 0;
  if (letter == "u" || letter == "U") return 1;
  if (letter == "v" || letter == "V") return 2;
  return -1;
}

std::string ParseWave(std::string_view text, PlaneWave& wave) {
  const std::string s(text);
  const size_t first = s.find(':');
  if (first == std::string::npos) return "wants CX:CY[:PLANE] (two numbers)";
  const size_t second = s.find(':', first + 1);
  const std::string cx = s.substr(0, first);
  const std::string cy =
      s.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
  // Filled on the side so that a bad CY or plane leaves the caller's wave untouched.
  PlaneWave parsed;
  if (!ParseNumber(cx, parsed.frequency.cyclesX)) return "\"" + cx + "\" is not a number of cycles";
  if (!ParseNumber(cy, parsed.frequency.cyclesY)) return "\"" + cy + "\" is not a number of cycles";
  // Everything after the second colon is the plane: "3:4" keeps the default plane 0, but "3:4:"
  // and "3:4:y:1" are refused.
  if (second != std::string::npos) {
    const std::string plane = s.substr(second + 1);
    parsed.plane = WavePlaneOf(plane);
    if (parsed.plane < 0) return "unknown plane \"" + plane + "\" (y, u or v)";
  }
  wave = parsed;
  return "";
}

std::string WaveProblem(const PlaneWave& wave, const PixelFormat& format, int width, int height,
                        bool fields) {
  // Comes first because the size limits below ask the format for this plane's dimensions.
  if (wave.plane >= format.PlaneCount())
    return std::string("the ") + format.Name() + " input has no plane " + WavePlaneName(wave.plane);
  const double cx = wave.frequency.cyclesX, cy = wave.frequency.cyclesY;
  // Exact zero gets its own message; the length test below would refuse it too.
  if (cx == 0.0 && cy == 0.0) return "a frequency of zero is the picture's mean, not a wave";
  if (std::hypot(cx, cy) < kMinFittedCycles)
    return Number(cx) + ":" + Number(cy) + " is " + Number(std::hypot(cx, cy)) +
           " cycles across the plane; the remover fits waves of " + Number(kMinFittedCycles) +
           " cycles and more (up to the Nyquist limit), slower ones it cannot tell from the picture's own "
           "gradients";
  // Limits use the plane's own size, so a subsampled chroma plane has lower ones than luma.
  const int w = format.PlaneWidth(wave.plane, width), h = format.PlaneHeight(wave.plane, height);
  if (std::fabs(cx) >= w / 2.0)
    return "CX " + Number(cx) + " is at or beyond the Nyquist limit of plane " + WavePlaneName(wave.plane) +
           " (" + std::to_string(w) + " samples wide: less than " + Number(w / 2.0) + " cycles)";
  // Each field holds half the rows, which halves the vertical limit: 480 rows allow CY below 240,
  // or below 120 with fields.
  const double rowLimit = fields ? h / 4.0 : h / 2.0;
  if (std::fabs(cy) >= rowLimit)
    return "CY " + Number(cy) + " is at or beyond the Nyquist limit of plane " + WavePlaneName(wave.plane) +
           " (" + std::to_string(h) + " rows" + (fields ? ", fitted as two fields" : "") + ": less than " +
           Number(rowLimit) + " cycles)";
  return "";
}

// Compares exactly, with no tolerance. 10:5 and -10:-5 match, while 10:-5 is another wave, along
// the other diagonal.
bool SameWave(const PlaneWave& a, const PlaneWave& b) {
  if (a.plane != b.plane) return false;
  const WaveFrequency &f = a.frequency, &g = b.frequency;
  return (f.cyclesX == g.cyclesX && f.cyclesY == g.cyclesY) ||
         (f.cyclesX == -g.cyclesX && f.cyclesY == -g.cyclesY);
}

std::string PlaneCountProblem(const std::vector<PlaneWave>& waves, size_t k) {
  // Starts at one to count waves[k] itself, so k must be a valid index; eight earlier waves on its
  // plane make nine and are refused.
  int onPlane = 1;
  for (size_t i = 0; i < k; ++i)
    if (waves[i].plane == waves[k].plane) ++onPlane;
  if (onPlane <= kMaxWaves) return "";
  return "more than " + std::to_string(kMaxWaves) + " waves on plane " + WavePlaneName(waves[k].plane) +
         " (at most " + std::to_string(kMaxWaves) + " per plane)";
}

std::string FormatWaveList(const std::vector<PlaneWave>& waves) {
  std::string text;
  for (const PlaneWave& w : waves)
    text += (text.empty() ? "" : " ") + Number(w.frequency.cyclesX) + ":" + Number(w.frequency.cyclesY) +
            ":" + WavePlaneName(w.plane);
  return text;
}

std::string ParseWaveList(std::string_view text, std::vector<PlaneWave>& waves) {
  std::vector<PlaneWave> parsed;
  size_t at = 0;
  // Empty text gives an empty list, and one trailing space is harmless. A leading or doubled space
  // makes an empty item, which ParseWave refuses.
  while (at < text.size()) {
    const size_t space = text.find(' ', at);
    const std::string_view item =
        text.substr(at, space == std::string_view::npos ? std::string_view::npos : space - at);
    PlaneWave wave;
    const std::string problem = ParseWave(item, wave);
    if (!problem.empty()) return "wave \"" + std::string(item) + "\": " + problem;
    parsed.push_back(wave);
    if (space == std::string_view::npos) break;
    at = space + 1;
  }
  waves = std::move(parsed);
  return "";
}

}  // namespace zelkor
