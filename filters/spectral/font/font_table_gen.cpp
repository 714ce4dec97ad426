// Build tool: reads the font text file (a "char CODE" header and 20 rows of ten '#' or '.'
// per glyph, codes 32..127 then 160..255) and writes the C++ source of the GlyphFont table.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int kGlyphs = 192;
constexpr int kRows = 20;
constexpr int kColumns = 10;

// Codes 128..159 have no glyph, so the table closes up over them: glyph 95 is code 127 and glyph
// 96 is code 160.
int ExpectedCode(int glyph) { return glyph < 96 ? glyph + 32 : glyph + 64; }

// Carries the input stream with its position. lineNumber is that of the line last read by Next, so
// Fail names the line at fault when it is called before another read. Fail returns 1 for main to
// pass on as the exit status.
struct Reader {
  std::ifstream in;
  std::string path;
  int lineNumber = 0;

  bool Next(std::string& line) {
    if (!std::getline(in, line)) return false;
    ++lineNumber;
    // A file with CRLF line ends would otherwise give rows of 11 characters and fail the exact
    // column check.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return true;
  }
  int Fail(const std::string& message) const {
    std::cerr << path << ":" << lineNumber << ": " << message << "\n";
    return 1;
  }
};

// Applied only where a header may stand. Inside a glyph every line counts as a row, so a blank or
// comment line there is an error.
bool IsSkippable(const std::string& line) { return line.empty() || line.compare(0, 2, "//") == 0; }

// The code of a "char CODE [label]" header, or -1.
int HeaderCode(const std::string& line) {
  std::istringstream words(line);
  std::string keyword;
  int code = -1;
  // A failed extraction can leave 0 in code, so the result is an explicit -1. Words after the
  // number are ignored.
  if (!(words >> keyword) || keyword != "char" || !(words >> code)) return -1;
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: " << argv[0] << " GLYPHS_TXT OUTPUT_CPP\n";
    return 2;
  }
  Reader reader;
  reader.path = argv[1];
  reader.in.open(reader.path);
  if (!reader.in) {
    std::cerr << reader.path << ": cannot open\n";
    return 1;
  }

  std::vector<uint16_t> words;
  words.reserve(kGlyphs * kRows);
  std::string line;
  int glyph = 0;
  while (reader.Next(line)) {
    if (IsSkippable(line)) continue;
    const int code = HeaderCode(line);
    if (code < 0) return reader.Fail("expected a 'char CODE' header");
    // Tested before the code, so that a 193rd header gets this message and ExpectedCode is never
    // asked for a glyph past the table.
    if (glyph == kGlyphs) return reader.Fail("more than 192 glyphs");
    if (code != ExpectedCode(glyph))
      return reader.Fail("expected char " + std::to_string(ExpectedCode(glyph)) + ", found " +
                         std::to_string(code));
    for (int row = 0; row < kRows; ++row) {
      if (!reader.Next(line)) return reader.Fail("glyph ends before its 20 rows");
      if (static_cast<int>(line.size()) != kColumns) return reader.Fail("a row must have exactly 10 columns");
      uint16_t word = 0;
      for (int column = 0; column < kColumns; ++column) {
        if (line[column] == '#')
          word = static_cast<uint16_t>(word | (1u << (15 - column)));
        else if (line[column] != '.')
          return reader.Fail("a row holds only '#' (ink) and '.' (blank)");
      }
      words.push_back(word);
    }
    ++glyph;
  }
  if (glyph != kGlyphs) return reader.Fail("only " + std::to_string(glyph) + " of 192 glyphs");

  // The whole text is built in memory, and the output file is opened only after every check has
  // passed, so bad input leaves an earlier output as it was.
  std::ostringstream out;
  out << "// Generated from filters/spectral/font/glyphs.txt; edit that file, not this one.\n"
      << "#include \"filters/spectral/font.h\"\n\n"
      << "namespace zelkor {\n\n"
      << "const uint16_t GlyphFont[kGlyphCount * kGlyphRows] = {\n";
  char hex[8];
  for (int g = 0; g < kGlyphs; ++g) {
    out << "    // char " << ExpectedCode(g) << "\n   ";
    for (int row = 0; row < kRows; ++row) {
      // Six characters and the terminating NUL fit the 8 bytes, as a 16-bit word never needs more
      // than four digits.
      std::snprintf(hex, sizeof hex, "0x%04X", words[g * kRows + row]);
      out << " " << hex << ",";
    }
    out << "\n";
  }
  out << "};\n\n}  // namespace zelkor\n";

  std::ofstream file(argv[2], std::ios::trunc);
  file << out.str();
  // Closing flushes the buffered text, so the test after it catches a failed open, a failed write
  // and a failed flush alike.
  file.close();
  if (!file) {
    std::cerr << argv[2] << ": cannot write\n";
    return 1;
  }
  return 0;
}
