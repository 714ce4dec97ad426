// What a picture's samples mean beyond their size and depth: the range, the colours and the
// chroma siting, and how its fields are ordered. Containers carry these and are written
// with them again; a Y4M stream carries the range (XCOLORRANGE) and the field order (its I
// tag). The numbers are the code points of ISO/IEC 23091-2 (H.273), which libavutil's
// enumerations share, so they pass between readers and writers unchanged.
#pragma once

#include <string>

namespace zelkor {

struct SignalTags {
  // 0 unknown, 1 limited (studio, "tv"), 2 full ("pc").
  int range = 0;
  // H.273 colour primaries, transfer characteristics and matrix coefficients; 2 is
  // "unspecified".
  int primaries = 2;
  int transfer = 2;
  int matrix = 2;
  // The chroma sample location type plus one; 0 unknown (1 left, 2 centre, 3 top left ...).
  int chromaLocation = 0;
  // 0 unknown, 1 progressive, 2 top field first (coded and shown), 3 bottom first, 4 top
  // coded first but bottom shown first, 5 the reverse.
  int fieldOrder = 0;

  // "range=limited primaries=1 transfer=1 matrix=1 chroma_location=1 field_order=tt" as
  // NAME=VALUE lines for `zelkor info`.
  std::string FactLines() const;
};

}  // namespace zelkor
