// The manual's table of the filter's arguments (docs/spectral.md) against the argument
// table: every name it lists has the type, the default and the range the filter gives it,
// and every argument is listed, so the one written copy of the rules cannot drift from the
// code.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "filters/spectral/argument_table.h"

namespace zelkor {
namespace {

// Parts are trimmed of spaces, and empty ones in the middle are kept so that cells do not shift. A
// separator at the end adds no part: "a | b |" gives two, and an empty text gives none.
std::vector<std::string> Split(const std::string& text, char by) {
  std::vector<std::string> parts;
  std::stringstream in(text);
  for (std::string part; std::getline(in, part, by);) {
    const size_t first = part.find_first_not_of(' '), last = part.find_last_not_of(' ');
    parts.push_back(first == std::string::npos ? "" : part.substr(first, last - first + 1));
  }
  return parts;
}

// The names in backquotes of a cell: "`FX`, `FY`" gives FX and FY.
std::vector<std::string> Quoted(const std::string& cell) {
  std::vector<std::string> names;
  for (size_t at = cell.find('`'); at != std::string::npos; at = cell.find('`', at + 1)) {
    const size_t end = cell.find('`', at + 1);
    names.push_back(cell.substr(at + 1, end - at - 1));
    // The next search starts after the closing backquote; otherwise that one would open a name.
    // Backquotes are read in pairs, so a cell must hold an even number of them.
    at = end;
  }
  return names;
}

const char* KindName(ArgumentKind kind) {
  return kind == ArgumentKind::Float ? "float" : kind == ArgumentKind::Int ? "int" : "bool";
}

// Default stream formatting drops trailing zeros, so 50.0 reads "50" and 1.5 reads "1.5"; the
// manual has to write its numbers the same way.
std::string Number(double value) {
  std::ostringstream text;
  text << value;
  return text.str();
}

// A null result means the argument has no range entry, in which case the manual must say "any" or
// leave the cell empty.
const SettingRange* RangeOf(const SpectralArgument& a) {
  for (const SettingRange& r : kSettingRanges)
    if (r.field == a.field) return &r;
  return nullptr;
}

TEST(ReadmeArguments, TheReadmeTableStatesEachArgumentAsTheFilterHasIt) {
  const std::string heading = "## Filter arguments";
  std::ifstream readme(std::string(ZELKOR_SOURCE_DIR) + "/docs/spectral.md");
  ASSERT_TRUE(readme) << "docs/spectral.md not found";
  std::map<std::string, int> seen;
  bool inTable = false;
  for (std::string line; std::getline(readme, line);) {
    if (line == heading) inTable = true;
    if (!inTable) continue;
    // The next heading of any level ends the section, so later tables are not read as arguments.
    if (line.rfind("#", 0) == 0 && line != heading) break;
    // Argument rows begin with a backquoted name, which skips the column titles and the separator
    // row.
    if (line.rfind("| `", 0) != 0) continue;
    // Without its leading bar the row splits into name, type, default and range at indexes 0 to 3.
    const std::vector<std::string> cells = Split(line.substr(1), '|');
    ASSERT_GE(cells.size(), 4u) << line;
    const std::vector<std::string> names = Quoted(cells[0]);
    SCOPED_TRACE(line);
    if (cells[0].find("..") != std::string::npos) {
      // "`FX2`..`SHARP4`": the fields of peaks 2 to 4, defaults as "FX 0, FY 0, ...".
      for (const std::string& item : Split(cells[2], ',')) {
        const std::vector<std::string> word = Split(item, ' ');
        ASSERT_EQ(word.size(), 2u) << item;
        for (const char* digit : {"2", "3", "4"}) {
          const SpectralArgument* a = FindSpectralArgument(word[0] + digit);
          ASSERT_NE(a, nullptr) << word[0] << digit;
          EXPECT_EQ(Number(a->fallback), word[1]) << a->name;
          EXPECT_EQ(KindName(a->kind), cells[1]) << a->name;
          ++seen[a->name];
        }
      }
      continue;
    }
    const std::vector<std::string> defaults = Split(cells[2], ',');
    const std::vector<std::string> ranges = Split(cells[3], ',');
    for (size_t i = 0; i < names.size(); ++i) {
      const SpectralArgument* a = FindSpectralArgument(names[i]);
      ASSERT_NE(a, nullptr) << names[i];
      ++seen[a->name];
      EXPECT_EQ(KindName(a->kind), cells[1]) << a->name;
      // A row may give one default for each name or a single one shared by all of them.
      const std::string fallback = defaults.size() == names.size() ? defaults[i] : defaults[0];
      EXPECT_EQ(a->kind == ArgumentKind::Bool ? std::string(a->fallback != 0 ? "true" : "false")
                                              : Number(a->fallback),
                fallback)
          << a->name;
      // When the counts differ the whole cell is taken, not its first part, so a range text
      // containing commas stays in one piece.
      const std::string range = ranges.size() == names.size() ? ranges[i] : cells[3];
      if (const SettingRange* r = RangeOf(*a)) {
        EXPECT_EQ(range, Number(r->lo) + ".." + Number(r->hi)) << a->name;
      } else if (a->field != SettingField::Plane) {
        EXPECT_TRUE(range == "any" || range.empty()) << a->name << ": " << range;
      }
    }
  }
  // The count must be exactly 1: an argument absent from the manual reads as 0 from the map, and
  // one listed twice reads as 2.
  for (const SpectralArgument& a : kSpectralArguments)
    EXPECT_EQ(seen[a.name], 1) << a.name << " in docs/spectral.md";
}

}  // namespace
}  // namespace zelkor
