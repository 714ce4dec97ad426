/*
 * Turns the first line of a Y4M stream into a Y4mHeader and back into text. ParseY4mHeader walks
 * the tags once, filling fields and keeping each tag's text, then settles the format and checks
 * the size against the sampling, since tags may come in any order. The small parsers before it
 * return false for a caller to report, or throw IoError with the offending token quoted.
 * FormatY4mHeader writes from the kept tags, not from the fields. MakeY4mHeader builds a line for
 * a clip and sends it through the same parser, so both kinds of header meet the same rules.
 */
#include "io/y4m_header.h"

#include <climits>
#include <cstdint>
#include <optional>

#include "core/text_values.h"
#include "io/io_error.h"

namespace zelkor {
namespace {

constexpr std::string_view kSignature = "YUV4MPEG2";
constexpr const char* kSupported =
    " (supported: C420, C420jpeg, C420mpeg2, C420paldv, C422, C444, C411 and Cmono at 8 bits;"
    " C420pN, C422pN, C444pN and CmonoN at N = 9, 10, 12, 14 or 16 bits)";
constexpr const char* kSupportedDepths = " (supported: 8, 9, 10, 12, 14 and 16 bits)";
// SupportedDepth and ColourSpaceFromC both read this table, so a depth added here is accepted in
// XYSCSS and C tags alike. The two message texts above are separate and have to be kept in step by
// hand.
constexpr int kDeepBits[] = {9, 10, 12, 14, 16};

// A token as it can appear in a one-line message: control bytes escaped, length capped.
std::string Quoted(std::string_view token) {
  constexpr size_t kShown = 40;
  static const char kHex[] = "0123456789abcdef";
  std::string quoted = "\"";
  for (size_t i = 0; i < token.size() && i < kShown; ++i) {
    const auto c = static_cast<unsigned char>(token[i]);
    // The unsigned value matters here: a byte such as 0xe9 could be negative as a plain char, and
    // the shift below would then index outside kHex. ESC comes out as \x1b.
    if (c < 0x20 || c >= 0x7f) {
      quoted += "\\x";
      quoted += kHex[c >> 4];
      quoted += kHex[c & 15];
    } else {
      quoted += static_cast<char>(c);
    }
  }
  if (token.size() > kShown) quoted += "...";
  return quoted + "\"";
}

// Tags are copied into the output header as they are, so a control byte (CR, NUL, ESC) or
// one beyond ASCII would be carried into every stream made from this one. The known tags
// refuse such bytes with their own messages; this catches the rest.
void RequirePrintable(std::string_view token) {
  static const char kHex[] = "0123456789abcdef";
  for (const char byte : token) {
    const auto c = static_cast<unsigned char>(byte);
    if (c >= 0x20 && c < 0x7f) continue;
    throw IoError(std::string("byte 0x") + kHex[c >> 4] + kHex[c & 15] + " in Y4M header tag " +
                  Quoted(token) + " (a header holds printable ASCII and spaces only)");
  }
}

// Digits only, no sign, at most limit; false otherwise.
bool ParseWhole(std::string_view text, uint64_t limit, uint64_t& value) {
  // The limit is handed on as a signed 64-bit number, so it must fit one; the limits used here,
  // UINT_MAX and kMaxY4mDimension, do.
  const ParsedInteger parsed = ParseInteger(text, 0, static_cast<int64_t>(limit), Sign::Refused);
  if (!parsed.Ok()) return false;
  value = static_cast<uint64_t>(parsed.value);
  return true;
}

// Splits at the first colon, so "25:1:2" fails because "1:2" is not all digits. Both outputs are
// written only when both halves parse. Zeros pass: the F and A tags have different rules for them
// and check for themselves.
bool ParseRatio(std::string_view text, unsigned& numerator, unsigned& denominator) {
  const size_t colon = text.find(':');
  if (colon == std::string_view::npos) return false;
  uint64_t n = 0, d = 0;
  if (!ParseWhole(text.substr(0, colon), UINT_MAX, n) || !ParseWhole(text.substr(colon + 1), UINT_MAX, d)) {
    return false;
  }
  numerator = static_cast<unsigned>(n);
  denominator = static_cast<unsigned>(d);
  return true;
}

// Takes the whole token, tag letter included, so that the message can quote it as it stood.
// Refusing 0 leaves a width or height of 0 free to mean that the tag was absent, which
// ParseY4mHeader tests at its end.
int ParseDimension(std::string_view token, const char* what) {
  uint64_t value = 0;
  if (!ParseWhole(token.substr(1), kMaxY4mDimension, value) || value == 0) {
    throw IoError(std::string("bad ") + what + " " + Quoted(token) + " (expected a whole number from 1 to " +
                  std::to_string(kMaxY4mDimension) + ")");
  }
  return static_cast<int>(value);
}

// Callers cast an int to the unsigned parameter, so a negative depth becomes a huge number and is
// refused with the rest.
bool SupportedDepth(uint64_t bits) {
  if (bits == 8) return true;
  for (int deep : kDeepBits)
    if (bits == static_cast<uint64_t>(deep)) return true;
  return false;
}

// Whole-token match: C420p10 or C444alpha must never pass for an 8-bit sampling, nor
// C420p100 for a 10-bit one.
bool ColourSpaceFromC(std::string_view value, Y4mChroma& chroma, int& bits) {
  struct Name {
    const char* text;
    Y4mChroma chroma;
  };
  static const Name kEightBit[] = {{"420", Y4mChroma::k420},      {"420jpeg", Y4mChroma::k420},
                                   {"420mpeg2", Y4mChroma::k420}, {"420paldv", Y4mChroma::k420},
                                   {"422", Y4mChroma::k422},      {"444", Y4mChroma::k444},
                                   {"411", Y4mChroma::k411},      {"mono", Y4mChroma::kMono}};
  // ffmpeg's names above 8 bits: the sampling, p (not for mono) and the depth.
  static const Name kDeep[] = {{"420p", Y4mChroma::k420},
                               {"422p", Y4mChroma::k422},
                               {"444p", Y4mChroma::k444},
                               {"mono", Y4mChroma::kMono}};
  for (const Name& name : kEightBit) {
    if (value == name.text) {
      chroma = name.chroma;
      bits = 8;
      return true;
    }
  }
  // Each name is built and compared whole: "420p" and 10 give "420p10". 8 is not among the deep
  // depths, so "420p8" is refused, and 4:1:1 has no entry here, so it exists at 8 bits only. The
  // outputs stay untouched when nothing matches.
  for (const Name& name : kDeep) {
    for (int deep : kDeepBits) {
      if (value == name.text + std::to_string(deep)) {
        chroma = name.chroma;
        bits = deep;
        return true;
      }
    }
  }
  return false;
}

// The older XYSCSS extension names a sampling and, after a final P, a bit depth
// (420P10); 420PALDV and 420MPEG2 carry letters after their P and name no depth.
struct Xyscss {
  std::string_view sampling;
  int bits = 8;
};

// Looks at what follows the last P. "420P10" splits into "420" and 10; "420PALDV" leaves "ALDV",
// which is no number, so the whole value stays the sampling at 8 bits. The depth is not judged
// here: the caller passes it to SupportedDepth. The sampling is a view into the caller's text.
Xyscss ParseXyscss(std::string_view value) {
  Xyscss result{value, 8};
  const size_t p = value.rfind('P');
  uint64_t bits = 0;
  if (p != std::string_view::npos && ParseWhole(value.substr(p + 1), UINT_MAX, bits)) {
    result.sampling = value.substr(0, p);
    result.bits = static_cast<int>(bits);
  }
  return result;
}

// False leaves chroma as it was. ParseY4mHeader takes that as an error when XYSCSS is the only
// word on the format, and skips the comparison when a C tag has already named the sampling.
bool ColourSpaceFromXyscss(std::string_view sampling, Y4mChroma& chroma) {
  if (sampling == "420" || sampling == "420JPEG" || sampling == "420MPEG2" || sampling == "420PALDV") {
    chroma = Y4mChroma::k420;
    return true;
  }
  if (sampling == "422") {
    chroma = Y4mChroma::k422;
    return true;
  }
  if (sampling == "444") {
    chroma = Y4mChroma::k444;
    return true;
  }
  if (sampling == "411") {
    chroma = Y4mChroma::k411;
    return true;
  }
  return false;
}

std::string Bits(int bits) { return std::to_string(bits) + " bits"; }

}  // namespace

PixelFormat Y4mHeader::Format() const { return PixelFormat{chroma, bitsPerSample, false}; }

// Adds up samples over the planes, then multiplies by the bytes of one sample. For 1920x1080 4:2:0
// that is 2073600 + 2 * 518400 = 3110400 bytes at 8 bits, and twice that, 6220800, at 10 bits.
size_t Y4mHeader::FrameBytes() const {
  const PixelFormat format = Format();
  size_t bytes = 0;
  for (int i = 0; i < format.PlaneCount(); ++i) {
    bytes +=
        static_cast<size_t>(format.PlaneWidth(i, width)) * static_cast<size_t>(format.PlaneHeight(i, height));
  }
  return bytes * static_cast<size_t>(format.BytesPerSample());
}

VideoInfo Y4mHeader::ToVideoInfo() const {
  VideoInfo vi;
  vi.width = width;
  vi.height = height;
  vi.fps_numerator = fpsNumerator;
  vi.fps_denominator = fpsDenominator;
  vi.num_frames = 0;
  vi.pixel_type = PixelTypeOf(Format());
  return vi;
}

std::string Y4mHeader::FormatName() const {
  return Format().Name() + (formatTag.empty() ? std::string(" (no C tag)") : " (" + formatTag + ")");
}

Y4mHeader ParseY4mHeader(std::string_view line) {
  // The line comes without its newline but the limit counts it, so at most 4095 bytes pass.
  if (line.size() + 1 > kMaxY4mLineBytes) {
    throw IoError("Y4M header too long (more than " + std::to_string(kMaxY4mLineBytes) + " bytes)");
  }
  // The signature must be followed by a space or the end of the line, so "YUV4MPEG25" is refused.
  // A line shorter than the signature simply compares unequal.
  if (line.substr(0, kSignature.size()) != kSignature ||
      (line.size() > kSignature.size() && line[kSignature.size()] != ' ')) {
    throw IoError("not a Y4M stream (no YUV4MPEG2 signature)");
  }

  Y4mHeader header;
  bool seen[256] = {};  // by tag letter, for the tags that may appear once
  bool colourGiven = false;
  std::string_view colourToken;
  std::string_view xyscssToken;  // the first XYSCSS extension, if any
  std::string_view xyscssSampling;
  int xyscssBits = 8;

  std::string_view rest = line.substr(kSignature.size());
  while (!rest.empty()) {
    // Runs of spaces count as one separator and trailing spaces end the loop, so a token has at
    // least one character and token[0] exists.
    const size_t start = rest.find_first_not_of(' ');
    if (start == std::string_view::npos) break;
    rest = rest.substr(start);
    const size_t end = rest.find(' ');
    const std::string_view token = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end);

    const char tag = token[0];
    const std::string_view value = token.substr(1);
    // X tags and unknown letters may repeat; a second one of these six would leave two answers for
    // one field.
    const bool once = tag == 'W' || tag == 'H' || tag == 'F' || tag == 'I' || tag == 'A' || tag == 'C';
    if (once) {
      if (seen[static_cast<unsigned char>(tag)]) {
        throw IoError("duplicate tag " + Quoted(token) + " in Y4M header");
      }
      seen[static_cast<unsigned char>(tag)] = true;
    }
    switch (tag) {
      case 'W':
        header.width = ParseDimension(token, "width");
        break;
      case 'H':
        header.height = ParseDimension(token, "height");
        break;
      case 'F':
        // ParseRatio has to run first, as it fills the fields that the zero tests read.
        if (!ParseRatio(value, header.fpsNumerator, header.fpsDenominator) || header.fpsNumerator == 0 ||
            header.fpsDenominator == 0) {
          throw IoError("bad frame rate " + Quoted(token) +
                        " (expected F<numerator>:<denominator>, both above 0)");
        }
        header.frameRateGiven = true;
        break;
      case 'I':
        // The length is tested first, so value[0] is read only when it exists.
        if (value.size() != 1 || std::string_view("ptbm?").find(value[0]) == std::string_view::npos) {
          throw IoError("bad interlacing " + Quoted(token) + " (expected Ip, It, Ib, Im or I?)");
        }
        header.interlacing = value[0];
        // Mixed (m) and unknown (?) both become 0: neither names a single field order.
        header.signal.fieldOrder = value[0] == 'p' ? 1 : value[0] == 't' ? 2 : value[0] == 'b' ? 3 : 0;
        break;
      case 'A':
        // Both zero or neither: 0:0 means unknown, while 4:0 is refused.
        if (!ParseRatio(value, header.aspectNumerator, header.aspectDenominator) ||
            ((header.aspectNumerator == 0) != (header.aspectDenominator == 0))) {
          throw IoError("bad aspect ratio " + Quoted(token) +
                        " (expected A<numerator>:<denominator>, or A0:0 for unknown)");
        }
        break;
      case 'C':
        if (!ColourSpaceFromC(value, header.chroma, header.bitsPerSample)) {
          throw IoError("unsupported colour space " + Quoted(token) + kSupported);
        }
        colourGiven = true;
        colourToken = token;
        // The 4:2:0 names say where the chroma samples sit.
        header.signal.chromaLocation = value == "420jpeg" ? 2 : value == "420mpeg2" ? 1 : value == "420paldv" ? 3 : 0;
        break;
      case 'X':
        // Other spellings of the range are carried along without setting it, and where the tag
        // repeats the last recognised one holds.
        if (value == "COLORRANGE=LIMITED") header.signal.range = 1;
        if (value == "COLORRANGE=FULL") header.signal.range = 2;
        if (value.substr(0, 6) == "YSCSS=") {
          const Xyscss xyscss = ParseXyscss(value.substr(6));
          // The depth of each XYSCSS tag is checked, even beside a C tag, but only the first is
          // kept to settle or cross-check the format.
          if (!SupportedDepth(static_cast<uint64_t>(xyscss.bits))) {
            throw IoError("unsupported bit depth " + Quoted(token) + kSupportedDepths);
          }
          if (xyscssToken.empty()) {
            xyscssToken = token;
            xyscssSampling = xyscss.sampling;
            xyscssBits = xyscss.bits;
          }
        }
        break;
      default:
        break;  // unknown tags are carried to the output untouched
    }
    RequirePrintable(token);
    // Copies the text, because the token is only a view into the caller's line. The order of the
    // tags is kept for FormatY4mHeader.
    header.tags.emplace_back(token);
  }

  if (colourGiven) {
    header.formatTag = std::string(colourToken);
    // The sampling of a C tag wins, but two words on the depth must agree: reading 16-bit
    // words as bytes, or the reverse, would shift every later frame.
    if (!xyscssToken.empty() && xyscssBits != header.bitsPerSample) {
      throw IoError("bit depth disagrees: " + Quoted(colourToken) + " is " + Bits(header.bitsPerSample) +
                    ", " + Quoted(xyscssToken) + " is " + Bits(xyscssBits));
    }
    // Likewise the sampling, where XYSCSS names one: each makes planes of another size.
    Y4mChroma xyscssChroma{};
    // An XYSCSS sampling that is not recognised is let through here, since the C tag has already
    // settled the planes; its depth has still been compared. C420 with XYSCSS=444 throws.
    if (!xyscssToken.empty() && ColourSpaceFromXyscss(xyscssSampling, xyscssChroma) &&
        xyscssChroma != header.chroma) {
      throw IoError("sampling disagrees: " + Quoted(colourToken) + " is " + SamplingName(header.chroma) +
                    ", " + Quoted(xyscssToken) + " is " + SamplingName(xyscssChroma));
    }
  } else if (!xyscssToken.empty()) {
    // Without a C tag, an XYSCSS extension is the only word on the format.
    // ffmpeg names no 4:1:1 above 8 bits; neither do we.
    if (!ColourSpaceFromXyscss(xyscssSampling, header.chroma) ||
        (header.chroma == Y4mChroma::k411 && xyscssBits != 8)) {
      throw IoError("unsupported colour space " + Quoted(xyscssToken) + kSupported);
    }
    // With neither a C nor an XYSCSS tag, both branches are passed by and the header's defaults
    // stand: 4:2:0 at 8 bits with an empty formatTag.
    header.bitsPerSample = xyscssBits;
    header.formatTag = std::string(xyscssToken);
  }
  if (header.width == 0) throw IoError("Y4M header has no width (W tag)");
  if (header.height == 0) throw IoError("Y4M header has no height (H tag)");
  // These checks wait until the chroma is final, since W and H may come before the tag that names
  // it. They keep the subsampled planes a whole number of samples wide and high; 4:4:4 and mono
  // take any size.
  const bool halfWidth = header.chroma == Y4mChroma::k420 || header.chroma == Y4mChroma::k422;
  if (halfWidth && header.width % 2 != 0) {
    throw IoError("odd width " + std::to_string(header.width) + " (Y4M 4:2:0 and 4:2:2 need an even width)");
  }
  if (header.chroma == Y4mChroma::k411 && header.width % 4 != 0) {
    throw IoError("width " + std::to_string(header.width) + " is not a multiple of 4 (4:1:1 needs one)");
  }
  if (header.chroma == Y4mChroma::k420 && header.height % 2 != 0) {
    throw IoError("odd height " + std::to_string(header.height) + " (4:2:0 needs an even height)");
  }
  return header;
}

// Only the tags are used: changing a field such as width in a parsed header does not change this
// line. Separators come out as single spaces, however many were read.
std::string FormatY4mHeader(const Y4mHeader& header) {
  std::string line(kSignature);
  for (const std::string& tag : header.tags) {
    line += ' ';
    line += tag;
  }
  line += '\n';
  return line;
}

Y4mHeader MakeY4mHeader(const VideoInfo& vi) {
  const std::optional<PixelFormat> format = DescribePixelType(vi.pixel_type);
  // An unknown pixel type gives an empty format, so that test must come before the ones that look
  // inside it.
  if (!format || !SupportedDepth(static_cast<uint64_t>(format->bitsPerSample)) ||
      (format->sampling == Sampling::k411 && format->bitsPerSample != 8)) {
    throw IoError(
        "Y4M output takes YV12, I420, YUY2, 8-bit 4:1:1 and planar 4:2:0, 4:2:2, "
        "4:4:4 or mono clips of 8, 9, 10, 12, 14 or 16 bits only");
  }
  std::string colourSpace;
  if (vi.IsPlanar420()) {
    colourSpace = "C420jpeg";
  } else {
    // Indexed by the Sampling enumerator, so the names must stay in the order of that enumeration.
    static const char* const kNames[] = {"C420", "C422", "C444", "C411", "Cmono"};
    colourSpace = kNames[static_cast<int>(format->sampling)];
    // The depth is added as ColourSpaceFromC expects it: "C422" at 10 bits becomes "C422p10", and
    // "Cmono" at 16 becomes "Cmono16" with no p.
    if (format->bitsPerSample > 8) {
      if (format->sampling != Sampling::kMono) colourSpace += 'p';
      colourSpace += std::to_string(format->bitsPerSample);
    }
  }
  // Parsing the built line fills the fields and tags together and applies the usual checks, so a
  // clip with an odd 4:2:0 width or a zero frame rate throws here. A 1920x1080 clip of 10-bit
  // 4:2:2 at 24000/1001 gives "YUV4MPEG2 W1920 H1080 F24000:1001 Ip A1:1 C422p10".
  return ParseY4mHeader("YUV4MPEG2 W" + std::to_string(vi.width) + " H" + std::to_string(vi.height) + " F" +
                        std::to_string(vi.fps_numerator) + ":" + std::to_string(vi.fps_denominator) +
                        " Ip A1:1 " + colourSpace);
}

}  // namespace zelkor
