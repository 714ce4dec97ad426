/*
 * Turns a YUV frame or a grey plane into a PNG. A frame is checked against its clip and converted
 * to packed RGB, while a grey plane goes to libpng as it lies in memory; both paths then meet in
 * one routine that encodes in memory before it opens the output. Opening and writing share one
 * OutputWait, so a stop signal can end either. Failures found here surface as IoError.
 */
#include "io/png_writer.h"

#include <fcntl.h>
#include <png.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "core/pixel_format.h"
#include "io/io_error.h"

namespace zelkor {
namespace {

// Clamping comes before rounding, so the cast never sees a value outside 0 to 255: -0.97 gives 0,
// 254.44 gives 254.
uint8_t ClampToByte(float value) {
  return static_cast<uint8_t>(std::lround(std::min(255.0f, std::max(0.0f, value))));
}

// BT.601: Kr = 0.299, Kb = 0.114; luma spans 219 codes and chroma 224 in limited range.
struct Rgb601 {
  // Stretches limited-range luma to full range: 16 becomes 0 and 235 becomes 219 * 255 / 219 =
  // 255.
  static constexpr float kLuma = 255.0f / 219.0f;
  static constexpr float kCrToR = 2.0f * (1.0f - 0.299f) * 255.0f / 224.0f;
  static constexpr float kCbToB = 2.0f * (1.0f - 0.114f) * 255.0f / 224.0f;
  // The green factors follow from solving Y = 0.299 R + 0.587 G + 0.114 B for G, hence the
  // division by 0.587; they come to about -0.392 and -0.813.
  static constexpr float kCbToG = -kCbToB * 0.114f / 0.587f;
  static constexpr float kCrToG = -kCrToR * 0.299f / 0.587f;

  // Example: y 81, cb 90, cr 240 give luma 75.7, u -38 and v 112, so red is 75.7 + 178.8 = 254
  // while green and blue fall just below zero and clamp to 0.
  static void Convert(int y, int cb, int cr, uint8_t* rgb) {
    const float luma = kLuma * static_cast<float>(y - 16);
    const float u = static_cast<float>(cb - 128);
    const float v = static_cast<float>(cr - 128);
    rgb[0] = ClampToByte(luma + kCrToR * v);
    rgb[1] = ClampToByte(luma + kCbToG * u + kCrToG * v);
    rgb[2] = ClampToByte(luma + kCbToB * u);
  }
};

// One sample of a plane, scaled to 8 bits with rounding; values above the format's
// largest (a 10-bit 1023 and up) come out as 255.
struct SampleReader {
  // Borrowed from the frame, which must outlive the reader.
  const uint8_t* base;
  int pitch;
  int bytes;
  int shift;

  SampleReader(const VideoFrame& frame, int plane, const PixelFormat& format)
      : base(frame.GetReadPtr(plane)),
        pitch(frame.GetPitch(plane)),
        bytes(format.BytesPerSample()),
        shift(format.bitsPerSample - 8) {}

  int operator()(int x, int y) const {
    const uint8_t* row = base + static_cast<ptrdiff_t>(y) * pitch;
    if (bytes == 1) return row[x];
    uint16_t value;
    // Copied bytewise, so the row needs no 16-bit alignment; the sample is taken in native byte
    // order.
    std::memcpy(&value, row + 2 * static_cast<ptrdiff_t>(x), sizeof value);
    // Adds half a step before shifting. At 10 bits the shift is 2: 512 gives 514 >> 2 = 128, but
    // 1023 gives 1025 >> 2 = 256, which is why the minimum below is needed.
    const int rounded = shift > 0 ? (value + (1 << (shift - 1))) >> shift : value;
    return std::min(rounded, 255);
  }
};

// Does no bounds checks of its own, so CheckFrameFits has to pass first. The result has no row
// padding: each row is exactly 3 * width bytes.
void FrameToRgb(const VideoFrame& frame, const VideoInfo& vi, const PixelFormat& format,
                std::vector<uint8_t>& rgb) {
  const int w = vi.width;
  const int h = vi.height;
  rgb.resize(static_cast<size_t>(w) * h * 3);
  if (format.interleaved) {
    for (int y = 0; y < h; ++y) {
      uint8_t* out = rgb.data() + static_cast<size_t>(y) * w * 3;
      const uint8_t* row = frame.GetReadPtr() + static_cast<ptrdiff_t>(y) * frame.GetPitch();
      for (int x = 0; x < w; ++x) {
        // Four bytes hold two pixels as Y Cb Y Cr. For x = 5 the group starts at byte 8, luma is
        // byte 10, and cb and cr are bytes 9 and 11, shared with x = 4.
        const uint8_t* pair = row + 4 * (x / 2);
        Rgb601::Convert(row[2 * x], pair[1], pair[3], out + 3 * x);
      }
    }
    return;
  }
  const SampleReader luma(frame, PLANAR_Y, format);
  // Grey skips the limited-range stretch: a luma of 16 stays 16 here, where the colour path makes
  // it 0.
  if (format.sampling == Sampling::kMono) {
    for (int y = 0; y < h; ++y) {
      uint8_t* out = rgb.data() + static_cast<size_t>(y) * w * 3;
      for (int x = 0; x < w; ++x) out[3 * x] = out[3 * x + 1] = out[3 * x + 2] = luma(x, y);
    }
    return;
  }
  // Each chroma sample covers the pixels it belongs to; 4:4:4 has one per pixel.
  const SampleReader cb(frame, PLANAR_U, format);
  const SampleReader cr(frame, PLANAR_V, format);
  const int sx = format.ChromaShiftX();
  const int sy = format.ChromaShiftY();
  for (int y = 0; y < h; ++y) {
    uint8_t* out = rgb.data() + static_cast<size_t>(y) * w * 3;
    // Chroma is repeated, not interpolated: in 4:2:0 pixel (5, 3) takes chroma sample (2, 1).
    for (int x = 0; x < w; ++x)
      Rgb601::Convert(luma(x, y), cb(x >> sx, y >> sy), cr(x >> sx, y >> sy), out + 3 * x);
  }
}

PixelFormat CheckFrameFits(const VideoFrame& frame, const VideoInfo& vi) {
  const std::optional<PixelFormat> format = DescribePixelType(vi.pixel_type);
  if (!format) {
    throw IoError("PNG pictures are made of YV12, I420, YUY2 and planar YUV or mono frames only");
  }
  // Interleaved pixels share chroma in pairs, so an odd width is refused. The planes may be larger
  // than the clip needs, but not smaller.
  bool fits = vi.width > 0 && vi.height > 0 && (!format->interleaved || vi.width % 2 == 0);
  for (int i = 0; i < format->PlaneCount() && fits; ++i) {
    const int plane = kPlaneOrder[i];
    fits = frame.GetRowSize(plane) >= format->PlaneWidth(i, vi.width) * format->BytesPerSample() &&
           frame.GetHeight(plane) >= format->PlaneHeight(i, vi.height);
  }
  if (!fits) throw IoError("the frame does not match its clip's size");
  return *format;
}

// Opens the file to write without blocking on a FIFO: one without a reader yet is opened
// again every tenth of a second until the stop flag is set.
int OpenForWriting(const std::string& path, OutputWait& wait) {
  for (;;) {
    // With O_NONBLOCK a FIFO without a reader fails with ENXIO instead of blocking. The flag stays
    // on the descriptor, so a full pipe later shows up in WriteAll as EAGAIN.
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd >= 0) return fd;
    if (errno == EINTR) continue;
    if (errno != ENXIO) throw IoError("cannot write PNG \"" + path + "\": " + std::strerror(errno));
    // Tested only after a failed open, so a FIFO that has a reader is still opened when the stop
    // flag is already set.
    if (wait.Stopping()) throw IoError("PNG \"" + path + "\" not written: its FIFO had no reader");
    wait.Pause();
  }
}

// The whole picture, waiting as `wait` says for an output that takes nothing. The error
// number of a failed write, 0 when all went out, -1 when the wait was given up.
int WriteAll(int fd, const std::vector<uint8_t>& bytes, OutputWait& wait) {
  for (size_t done = 0; done < bytes.size();) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return errno;
    // Counted as an error, since retrying a write that makes no progress could loop forever.
    if (n == 0) return EIO;
    // Error events also end this loop, as Poll returns nonzero for them; the next write then
    // reports the cause.
    while (wait.Poll(fd, POLLOUT) == 0)
      if (wait.GivenUp()) return -1;
  }
  return 0;
}

// Encodes in memory, then writes a file of our own and removes it again when anything
// fails. Only a regular file is removed: a device such as /dev/full must survive a failed
// write.
void WritePngFile(const std::string& path, png_image& image, const void* pixels, png_int_32 rowStride,
                  OutputWait& wait) {
  // The first pass, without a buffer, only measures; the second fills the buffer, which is then
  // cut to the size reported.
  png_alloc_size_t size = 0;
  std::vector<uint8_t> encoded;
  bool ok = png_image_write_to_memory(&image, nullptr, &size, 0, pixels, rowStride, nullptr) != 0;
  if (ok) {
    encoded.resize(size);
    ok = png_image_write_to_memory(&image, encoded.data(), &size, 0, pixels, rowStride, nullptr) != 0;
    encoded.resize(size);
  }
  if (!ok) {
    const std::string failure = image.message[0] ? image.message : "libpng failed";
    png_image_free(&image);
    throw IoError("cannot write PNG \"" + path + "\": " + failure);
  }
  // Opening truncates an existing file, so it waits until encoding has succeeded.
  const int fd = OpenForWriting(path, wait);
  struct stat st;
  // If fstat fails this is false, and nothing gets removed later.
  const bool regular = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  const int written = WriteAll(fd, encoded, wait);
  std::string failure = written > 0 ? std::strerror(written) : "";
  if (written < 0) failure = "the output took nothing for a second after the interrupt";
  // Close can report a delayed write error, but must not replace an earlier, more telling one.
  if (close(fd) != 0 && failure.empty()) failure = std::strerror(errno);
  if (!failure.empty()) {
    if (regular) unlink(path.c_str());
    throw IoError("cannot write PNG \"" + path + "\": " + failure);
  }
}

}  // namespace

void WritePngRgb(const std::string& path, const VideoFrame& frame, const VideoInfo& vi, OutputWait wait) {
  const PixelFormat format = CheckFrameFits(frame, vi);
  std::vector<uint8_t> rgb;
  FrameToRgb(frame, vi, format, rgb);
  png_image image;
  // libpng expects the structure zeroed, with the version set, before its first use.
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(vi.width);
  image.height = static_cast<png_uint_32>(vi.height);
  image.format = PNG_FORMAT_RGB;
  WritePngFile(path, image, rgb.data(), vi.width * 3, wait);
}

void WritePngGray(const std::string& path, const uint8_t* data, int width, int height, int pitch,
                  OutputWait wait) {
  // As width is positive, the pitch test also refuses negative pitches.
  if (!data || width <= 0 || height <= 0 || pitch < width) {
    throw IoError("cannot write PNG \"" + path + "\": bad picture size " + std::to_string(width) + "x" +
                  std::to_string(height) + " with pitch " + std::to_string(pitch));
  }
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = PNG_FORMAT_GRAY;
  // The pitch serves as row stride, so libpng skips the padding without a copy; at one byte per
  // sample, both count the same units.
  WritePngFile(path, image, data, pitch, wait);
}

}  // namespace zelkor
