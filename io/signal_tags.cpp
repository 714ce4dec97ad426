/*
 * Turns the numeric tags into NAME=VALUE text, one per line, with words for the range and field
 * order.
 */
#include "io/signal_tags.h"

namespace zelkor {

std::string SignalTags::FactLines() const {
  static const char* const kRanges[] = {"unknown", "limited", "full"};
  static const char* const kFieldOrders[] = {"unknown", "progressive", "tt", "bb", "tb", "bt"};
  // A value outside its table prints as a number: range 2 gives "full", range 7 gives "7".
  const auto name = [](const char* const* names, int count, int value) {
    return value >= 0 && value < count ? std::string(names[value]) : std::to_string(value);
  };
  return "range=" + name(kRanges, 3, range) + "\nprimaries=" + std::to_string(primaries) +
         "\ntransfer=" + std::to_string(transfer) + "\nmatrix=" + std::to_string(matrix) +
         "\nchroma_location=" + std::to_string(chromaLocation) + "\nfield_order=" + name(kFieldOrders, 6, fieldOrder) +
         "\n";
}

}  // namespace zelkor
