#include "io/png_writer.h"

#include <png.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "io/io_error.h"

namespace zelkor {
namespace {

uint8_t ClampToByte(float value) {
  return static_cast<uint8_t>(std::lround(std::min(255.0f, std::max(0.0f, value))));
}

// BT.601: Kr = 0.299, Kb = 0.114; luma spans 219 codes and chroma 224 in limited range.
struct Rgb601 {
  static constexpr float kLuma = 255.0f / 219.0f;
  static constexpr float kCrToR = 2.0f * (1.0f - 0.299f) * 255.0f / 224.0f;
  static constexpr float kCbToB = 2.0f * (1.0f - 0.114f) * 255.0f / 224.0f;
  static constexpr float kCbToG = -kCbToB * 0.114f / 0.587f;
  static constexpr float kCrToG = -kCrToR * 0.299f / 0.587f;

  static void Convert(int y, int cb, int cr, uint8_t* rgb) {
    const float luma = kLuma * static_cast<float>(y - 16);
    const float u = static_cast<float>(cb - 128);
    const float v = static_cast<float>(cr - 128);
    rgb[0] = ClampToByte(luma + kCrToR * v);
    rgb[1] = ClampToByte(luma + kCbToG * u + kCrToG * v);
    rgb[2] = ClampToByte(luma + kCbToB * u);
  }
};

void FrameToRgb(const VideoFrame& frame, const VideoInfo& vi, std::vector<uint8_t>& rgb) {
  const int w = vi.width;
  const int h = vi.height;
  rgb.resize(static_cast<size_t>(w) * h * 3);
  for (int y = 0; y < h; ++y) {
    uint8_t* out = rgb.data() + static_cast<size_t>(y) * w * 3;
    if (vi.IsYUY2()) {
      const uint8_t* row = frame.GetReadPtr() + static_cast<ptrdiff_t>(y) * frame.GetPitch();
      for (int x = 0; x < w; ++x) {
        const uint8_t* pair = row + 4 * (x / 2);
        Rgb601::Convert(row[2 * x], pair[1], pair[3], out + 3 * x);
      }
    } else {
      const uint8_t* luma =
          frame.GetReadPtr(PLANAR_Y) + static_cast<ptrdiff_t>(y) * frame.GetPitch(PLANAR_Y);
      const uint8_t* cb =
          frame.GetReadPtr(PLANAR_U) + static_cast<ptrdiff_t>(y / 2) * frame.GetPitch(PLANAR_U);
      const uint8_t* cr =
          frame.GetReadPtr(PLANAR_V) + static_cast<ptrdiff_t>(y / 2) * frame.GetPitch(PLANAR_V);
      for (int x = 0; x < w; ++x) Rgb601::Convert(luma[x], cb[x / 2], cr[x / 2], out + 3 * x);
    }
  }
}

void CheckFrameFits(const VideoFrame& frame, const VideoInfo& vi) {
  bool fits = vi.width > 0 && vi.height > 0;
  if (vi.IsYUY2()) {
    fits = fits && vi.width % 2 == 0 && frame.GetRowSize() >= 2 * vi.width &&
           frame.GetHeight() >= vi.height;
  } else if (vi.IsPlanar420()) {
    fits = fits && frame.GetRowSize(PLANAR_Y) >= vi.width &&
           frame.GetHeight(PLANAR_Y) >= vi.height;
    for (int plane : {PLANAR_U, PLANAR_V}) {
      fits = fits && frame.GetRowSize(plane) >= (vi.width + 1) / 2 &&
             frame.GetHeight(plane) >= (vi.height + 1) / 2;
    }
  } else {
    throw IoError("PNG pictures are made of YV12, I420 and YUY2 frames only");
  }
  if (!fits) throw IoError("the frame does not match its clip's size");
}

// Encodes into a file of our own and removes it again when anything fails. Only a regular
// file is removed: a device such as /dev/full must survive a failed write.
void WritePngFile(const std::string& path, png_image& image, const void* pixels,
                  png_int_32 rowStride) {
  std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "wb"), &std::fclose);
  if (!file) throw IoError("cannot write PNG \"" + path + "\": " + std::strerror(errno));
  struct stat st;
  const bool regular = fstat(fileno(file.get()), &st) == 0 && S_ISREG(st.st_mode);

  std::string failure;
  // The simplified libpng API keeps its setjmp handling inside and reports in message.
  if (!png_image_write_to_stdio(&image, file.get(), 0, pixels, rowStride, nullptr)) {
    failure = image.message[0] ? image.message : "libpng failed";
    png_image_free(&image);
  }
  if (failure.empty() && (std::fflush(file.get()) != 0 || std::ferror(file.get()))) {
    failure = std::strerror(errno);
  }
  if (std::fclose(file.release()) != 0 && failure.empty()) failure = std::strerror(errno);
  if (!failure.empty()) {
    if (regular) std::remove(path.c_str());
    throw IoError("cannot write PNG \"" + path + "\": " + failure);
  }
}

}  // namespace

void WritePngRgb(const std::string& path, const VideoFrame& frame, const VideoInfo& vi) {
  CheckFrameFits(frame, vi);
  std::vector<uint8_t> rgb;
  FrameToRgb(frame, vi, rgb);
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(vi.width);
  image.height = static_cast<png_uint_32>(vi.height);
  image.format = PNG_FORMAT_RGB;
  WritePngFile(path, image, rgb.data(), vi.width * 3);
}

void WritePngGray(const std::string& path, const uint8_t* data, int width, int height,
                  int pitch) {
  if (!data || width <= 0 || height <= 0 || pitch < width) {
    throw IoError("cannot write PNG \"" + path + "\": bad picture size " +
                  std::to_string(width) + "x" + std::to_string(height) + " with pitch " +
                  std::to_string(pitch));
  }
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = PNG_FORMAT_GRAY;
  WritePngFile(path, image, data, pitch);
}

}  // namespace zelkor
