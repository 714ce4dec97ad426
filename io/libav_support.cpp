/*
 * Wraps the libav calls the container code shares, turning failed opens into IoError and pixel
 * formats into the io layer's own type. One table answers both format lookups. Opening a container
 * silences the log, opens, then probes the streams, and hands over an owning handle only if both
 * steps succeed.
 */
#include "io/libav_support.h"

#include <mutex>

#include "io/io_error.h"

namespace zelkor {

namespace {

// Several rows share a sampling and depth, so row order matters: a plain format has to stand
// before its full-range twin.
struct FormatEntry {
  AVPixelFormat libav;
  Sampling sampling;
  int bits;
};

// The decoders' full-range "j" formats hold the same planes as their plain twins; the
// range travels as a tag.
constexpr FormatEntry kFormats[] = {
    {AV_PIX_FMT_YUV420P, Sampling::k420, 8},       {AV_PIX_FMT_YUV422P, Sampling::k422, 8},
    {AV_PIX_FMT_YUV444P, Sampling::k444, 8},       {AV_PIX_FMT_YUV411P, Sampling::k411, 8},
    {AV_PIX_FMT_GRAY8, Sampling::kMono, 8},        {AV_PIX_FMT_YUVJ420P, Sampling::k420, 8},
    {AV_PIX_FMT_YUVJ422P, Sampling::k422, 8},      {AV_PIX_FMT_YUVJ444P, Sampling::k444, 8},
    {AV_PIX_FMT_YUVJ411P, Sampling::k411, 8},      {AV_PIX_FMT_YUV420P9, Sampling::k420, 9},
    {AV_PIX_FMT_YUV422P9, Sampling::k422, 9},      {AV_PIX_FMT_YUV444P9, Sampling::k444, 9},
    {AV_PIX_FMT_GRAY9, Sampling::kMono, 9},        {AV_PIX_FMT_YUV420P10, Sampling::k420, 10},
    {AV_PIX_FMT_YUV422P10, Sampling::k422, 10},    {AV_PIX_FMT_YUV444P10, Sampling::k444, 10},
    {AV_PIX_FMT_GRAY10, Sampling::kMono, 10},      {AV_PIX_FMT_YUV420P12, Sampling::k420, 12},
    {AV_PIX_FMT_YUV422P12, Sampling::k422, 12},    {AV_PIX_FMT_YUV444P12, Sampling::k444, 12},
    {AV_PIX_FMT_GRAY12, Sampling::kMono, 12},      {AV_PIX_FMT_YUV420P14, Sampling::k420, 14},
    {AV_PIX_FMT_YUV422P14, Sampling::k422, 14},    {AV_PIX_FMT_YUV444P14, Sampling::k444, 14},
    {AV_PIX_FMT_GRAY14, Sampling::kMono, 14},      {AV_PIX_FMT_YUV420P16, Sampling::k420, 16},
    {AV_PIX_FMT_YUV422P16, Sampling::k422, 16},    {AV_PIX_FMT_YUV444P16, Sampling::k444, 16},
    {AV_PIX_FMT_GRAY16, Sampling::kMono, 16},
};

}  // namespace

std::string LibavError(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

void SilenceLibavLog() {
  static std::once_flag quiet;
  std::call_once(quiet, [] { av_log_set_level(AV_LOG_QUIET); });
}

InputContext OpenInputContainer(const std::string& path) {
  SilenceLibavLog();
  // Must start null so that libav allocates the context; a failed open frees it itself, so the
  // throw below has nothing to release.
  AVFormatContext* raw = nullptr;
  const int opened = avformat_open_input(&raw, path.c_str(), nullptr, nullptr);
  if (opened < 0)
    throw IoError("not a Y4M stream (no YUV4MPEG2 signature), nor a container that can be read: \"" + path +
                  "\" (" + LibavError(opened) + ")");
  // Owned from here on, so a failed probe closes the input as the exception leaves.
  InputContext input(raw);
  const int found = avformat_find_stream_info(input.get(), nullptr);
  if (found < 0) throw IoError("cannot read the streams of \"" + path + "\" (" + LibavError(found) + ")");
  return input;
}

std::optional<PixelFormat> PixelFormatOf(AVPixelFormat format) {
  for (const FormatEntry& e : kFormats)
    if (e.libav == format) return PixelFormat{e.sampling, e.bits, false};
  return std::nullopt;
}

AVPixelFormat LibavPixelFormat(const PixelFormat& format) {
  // The first match wins: 4:2:0 at 8 bits gives AV_PIX_FMT_YUV420P, never AV_PIX_FMT_YUVJ420P
  // further down. A depth outside the table, such as 11, ends in AV_PIX_FMT_NONE.
  for (const FormatEntry& e : kFormats)
    if (e.sampling == format.sampling && e.bits == format.bitsPerSample) return e.libav;
  return AV_PIX_FMT_NONE;
}

}  // namespace zelkor
