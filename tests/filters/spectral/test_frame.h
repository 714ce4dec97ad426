// A frame for overlay tests over a buffer the test owns. Each row is followed by guard bytes
// up to the pitch and the last row by guard rows, so that a write outside the picture shows.
// Planar frames also carry two chroma planes behind the luma.
#pragma once

#include <cstdint>
#include <vector>

#include "interface/plugin_interface.h"

namespace zelkor::test_support {

class TestFrame : public VideoFrame {
 public:
  static constexpr uint8_t kGuardByte = 0xA5;
  static constexpr int kGuardRows = 3;
  static constexpr int kGuardColumns = 8;

  // rowSize bytes in each of height rows; chroma planes only for planar frames.
  TestFrame(int rowSize, int height, bool planarChroma)
      : rowSize_(rowSize), height_(height), pitch_(rowSize + kGuardColumns) {
    const int lumaBytes = pitch_ * (height + kGuardRows);
    const int pitchUV = rowSize / 2 + kGuardColumns;
    const int chromaBytes = planarChroma ? pitchUV * (height / 2) : 0;
    bytes_.assign(lumaBytes + 2 * chromaBytes, kGuardByte);
    SetLayout(bytes_.data(), pitch_, rowSize, height, lumaBytes, lumaBytes + chromaBytes,
              planarChroma ? pitchUV : 0, planarChroma ? rowSize / 2 : 0, planarChroma ? height / 2 : 0);
  }

  // Fills the visible luma (or interleaved) rows; guards and chroma keep their bytes.
  template <class Value>
  void FillRows(Value value) {
    for (int y = 0; y < height_; ++y)
      for (int x = 0; x < rowSize_; ++x) At(x, y) = value(x, y);
  }

  uint8_t& At(int byteInRow, int row) { return bytes_[row * pitch_ + byteInRow]; }
  uint8_t At(int byteInRow, int row) const { return bytes_[row * pitch_ + byteInRow]; }
  const std::vector<uint8_t>& Bytes() const { return bytes_; }
  int Offset(int byteInRow, int row) const { return row * pitch_ + byteInRow; }

 private:
  int rowSize_;
  int height_;
  int pitch_;
  std::vector<uint8_t> bytes_;
};

// A frame held by one handle, so that it is writable.
struct HeldFrame {
  HeldFrame(int rowSize, int height, bool planarChroma)
      : frame(new TestFrame(rowSize, height, planarChroma)), handle(frame) {}
  HeldFrame(const HeldFrame&) = delete;
  HeldFrame& operator=(const HeldFrame&) = delete;
  TestFrame* frame;
  PVideoFrame handle;
};

}  // namespace zelkor::test_support
