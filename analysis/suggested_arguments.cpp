/*
 * Turns suggested peaks into name and value texts by writing each peak into a settings object and
 * reading the values back through the filter's argument table. Names and values thus come from the
 * same table entry, and the joined line keeps the order of the list.
 */
#include "analysis/suggested_arguments.h"

#include <charconv>

#include "filters/spectral/argument_table.h"

namespace zelkor {

std::string FixedDecimal(double value, int places) {
  // As printf's %.*f in the "C" locale, whatever locale the process has set.
  char text[400];  // the digits of the largest double, a sign, a point and the places
  const std::to_chars_result end =
      std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, places);
  std::string s(text, end.ptr);
  // Zeros are trimmed only behind a point: "2.5000" becomes "2.5" and "2.0000" becomes "2", while
  // a "10" printed with no places keeps its zero.
  if (s.find('.') != std::string::npos) {
    s.erase(s.find_last_not_of('0') + 1);
    if (s.back() == '.') s.pop_back();
  }
  // A tiny negative such as -0.00001 at four places prints as "-0.0000" and is trimmed to "-0".
  return s == "-0" ? "0" : s;
}

std::vector<SuggestedArgument> SuggestedArguments(const std::vector<SuggestedPeak>& peaks, int plane) {
  std::vector<SuggestedArgument> arguments;
  FilterSettings settings = DefaultSettings();
  for (size_t k = 0; k < peaks.size() && k < static_cast<size_t>(kPeakCount); ++k) {
    // Must precede the inner loop, which reads the values back out of `settings`.
    settings.peaks[k] = peaks[k].spec;
    for (SettingField field :
         {SettingField::Fx, SettingField::Fy, SettingField::Dx, SettingField::Dy, SettingField::Sharp}) {
      const SpectralArgument& a = SpectralArgumentOf(field, static_cast<int>(k));
      const int places = field == SettingField::Sharp ? 1 : 4;
      arguments.emplace_back(a.setting, FixedDecimal(ArgumentValue(a, settings), places));
    }
  }
  if (!arguments.empty() && plane != 0)
    arguments.emplace_back(SpectralArgumentOf(SettingField::Plane).setting, std::to_string(plane));
  return arguments;
}

std::string JoinArguments(const std::vector<SuggestedArgument>& arguments) {
  std::string line;
  for (const SuggestedArgument& a : arguments) line += (line.empty() ? "" : " ") + a.first + "=" + a.second;
  return line;
}

}  // namespace zelkor
