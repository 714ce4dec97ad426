/*
 * Turns a stream's header and a full pass over its frames into NAME=VALUE text on standard output.
 * The command line is parsed first, then the reader is opened, its header read and its frames
 * skipped to the end. The text is built whole before printing, so an input that fails midway
 * prints no facts.
 */
#include "cli/info_command.h"

#include <CLI/CLI.hpp>

#include <cstdio>
#include <optional>

#include "cli/command_error.h"
#include "cli/command_line.h"
#include "io/video_files.h"

namespace zelkor {

namespace {

constexpr const char* kFooter = R"(
Prints one NAME=VALUE line each: width, height, frame_rate (N:D), interlacing (p, t, b, m or
?), aspect (N:D, 0:0 unknown), sampling (4:2:0, 4:2:2, 4:4:4, 4:1:1 or mono), bits,
frame_bytes (of one picture, without its FRAME line) and frames. Every FRAME line is read
(the pictures of a regular file are passed over by seeking, those of a pipe read), so a
broken FRAME line or a truncated last picture is an error, as it is for a run. A
container file (mkv, mp4, mov, avi, DV) is decoded to its end for the count, and adds
container, codec, pixel_format, duration (seconds), time_base, range, primaries, transfer,
matrix, chroma_location and field_order.

  zelkor info tape.y4m | grep '^frames='

Exit status: 0 success, 1 run-time failure (unreadable, not Y4M, truncated), 2 usage error,
128 + the signal when interrupted.
)";

// Frame by frame, as a run reads them: a file's size alone would count a frame whose FRAME
// line a run refuses.
int64_t CountFrames(VideoReader& reader) {
  // SkipFrame returns false at the end of the input, and the reader's next number then serves as
  // the count; a reader already moved on is not rewound.
  while (reader.SkipFrame()) {}
  return reader.NextFrameNumber();
}

}  // namespace

std::string FormatStreamFacts(const Y4mHeader& header, int64_t frames) {
  const auto ratio = [](unsigned a, unsigned b) { return std::to_string(a) + ":" + std::to_string(b); };
  // Ratios are printed as stored, not reduced: 50 and 2 give 50:2. The interlacing character goes
  // through a string of length one because to_string would print its numeric code. The closing
  // newline lets the caller append further lines directly.
  return "width=" + std::to_string(header.width) + "\nheight=" + std::to_string(header.height) +
         "\nframe_rate=" + ratio(header.fpsNumerator, header.fpsDenominator) +
         "\ninterlacing=" + std::string(1, header.interlacing) +
         "\naspect=" + ratio(header.aspectNumerator, header.aspectDenominator) +
         "\nsampling=" + SamplingName(header.chroma) + "\nbits=" + std::to_string(header.bitsPerSample) +
         "\nframe_bytes=" + std::to_string(header.FrameBytes()) + "\nframes=" + std::to_string(frames) + "\n";
}

int RunInfoCommand(int argc, char** argv) {
  std::string input;
  CLI::App app{"zelkor info: prints the facts of a Y4M stream or a container's video and its frame count.", "zelkor info"};
  app.footer(kFooter);
  app.add_option("INPUT", input, "Y4M or container file to read, - for Y4M on standard input")->required();
  const std::optional<int> refused = ParseCommandLine(app, "zelkor info", [&] { app.parse(argc, argv); });
  if (refused) return *refused;
  return ReportFailures([&] {
    const std::unique_ptr<VideoReader> reader = OpenVideoReader(input);
    reader->ReadHeader();
    const std::string facts = FormatStreamFacts(reader->Header(), CountFrames(*reader)) + reader->SourceFacts();
    // Output to a file or pipe is usually buffered, so a full disk may show only at the flush;
    // without that check the command could return 0 with its text lost.
    if (std::fputs(facts.c_str(), stdout) < 0 || std::fflush(stdout) != 0)
      throw CommandError(kExitRuntime, "cannot write to standard output");
    return 0;
  });
}

}  // namespace zelkor
