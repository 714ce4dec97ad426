/*
 * Decodes SOURCE to its end to count its frames, then passes VIDEO's frames one by one to a writer
 * built from SOURCE's header and container. Arguments, sizes and formats are checked before that
 * writer exists, and the frame counts are compared while writing and once more at the end. The
 * writer is closed only when both counts agree. Failures travel as exceptions, which the entry
 * point turns into an exit status.
 */
#include "cli/mux_command.h"

#include <unistd.h>
#include <CLI/CLI.hpp>

#include <memory>
#include <optional>
#include <string>

#include "cli/command_error.h"
#include "cli/command_line.h"
#include "cli/file_identity.h"
#include "cli/held_input.h"
#include "cli/interrupt.h"
#include "io/io_error.h"
#include "io/video_files.h"

namespace zelkor {

namespace {

constexpr const char* kFooter = R"(
VIDEO holds as many frames as SOURCE's video, of its size and format: the clip cleaned
from it, whole. SOURCE is decoded once for the times of its frames. OUTPUT is a container
by its name (.mkv, .mp4, .mov, .avi, .dv, .nut), written as zelkor subtract SOURCE OUTPUT
writes it; --encoder and --encoder-option as there.

  scripts/parallel-clean --subtract tape.mkv clean.mkv 500   # joins its chunks this way
  zelkor mux cleaned.y4m tape.mkv clean.mkv

Exit status: 0 success, 1 run-time failure, 2 usage error, 128 + the signal when
interrupted.
)";

// Only 1 takes the singular, so an empty clip reads "0 frames".
std::string Count(int64_t n) { return std::to_string(n) + (n == 1 ? " frame" : " frames"); }

int Mux(const std::string& video, const std::string& source, const std::string& output,
        const EncoderChoice& encoder) {
  RefuseSharedFiles({{"VIDEO ", video}, {"SOURCE ", source}}, {{"OUTPUT ", output}});
  if (!WritesContainer(output))
    throw CommandError(FailureKind::kUsage, "OUTPUT \"" + output +
                                                "\" is no container name (.mkv, .mp4, .mov, .avi, .dv, .nut)");
  const std::unique_ptr<VideoReader> times = OpenVideoReader(source);
  times->ReadHeader();
  if (!times->Container())
    throw CommandError(FailureKind::kUsage, "SOURCE \"" + source + "\" is Y4M: it has no other streams to copy");
  // Runs to the end of SOURCE so that the frame number below is its full count, and so that the
  // reader has passed every frame before the writer is given its container.
  while (times->SkipFrame())
    if (InterruptRequested().load()) throw CommandError(FailureKind::kInterrupted, "interrupted; nothing was written");
  const int64_t sourceFrames = times->NextFrameNumber();

  const std::unique_ptr<VideoReader> frames = OpenVideoReader(video);
  const VideoInfo vi = frames->ReadHeader();
  const Y4mHeader& want = times->Header();
  if (vi.width != want.width || vi.height != want.height || frames->Header().Format() != want.Format())
    throw CommandError(FailureKind::kRuntime, "VIDEO \"" + video + "\" is " + std::to_string(vi.width) + "x" +
                                                  std::to_string(vi.height) + " " +
                                                  frames->Header().Format().Name() + ", SOURCE's video " +
                                                  std::to_string(want.width) + "x" + std::to_string(want.height) +
                                                  " " + want.Format().Name());
  // Declared after the reader of SOURCE and so destroyed before it, which keeps the container
  // passed in below alive as long as the writer.
  std::unique_ptr<VideoWriter> writer;
  try {
    writer = CreateVideoWriter(output, want, times->Container(), encoder);
  } catch (const OutputChoiceError& e) {
    throw CommandError(FailureKind::kUsage, e.what());
  }
  // One buffer serves the whole clip: each read overwrites the frame that was written in the turn
  // before.
  PVideoFrame frame = NewFrame(vi);
  while (frames->ReadFrame(*frame)) {
    if (InterruptRequested().load())
      throw CommandError(FailureKind::kInterrupted, "interrupted; OUTPUT was not written");
    // Tested before the write, so a surplus frame never reaches the writer: with 500 frames in
    // SOURCE, the 501st read finds 500 written and throws.
    if (writer->FramesWritten() == sourceFrames)
      throw CommandError(FailureKind::kRuntime, "VIDEO \"" + video + "\" has more frames than SOURCE's " +
                                                    Count(sourceFrames) + "; OUTPUT was not written");
    writer->WriteFrame(*frame);
  }
  // A surplus has already thrown in the loop, so only a shortfall gets here, such as 499 frames
  // against 500.
  if (writer->FramesWritten() != sourceFrames)
    throw CommandError(FailureKind::kRuntime, "VIDEO \"" + video + "\" has " + Count(writer->FramesWritten()) +
                                                  ", SOURCE " + Count(sourceFrames) + "; OUTPUT was not written");
  // Must stay behind the count check: every failure above leaves by exception without this call,
  // and the messages tell the user that OUTPUT was not written.
  writer->Close();
  return 0;
}

}  // namespace

int RunMuxCommand(int argc, char** argv) {
  std::string video, source, output;
  EncoderChoice encoder;
  std::vector<std::string> options;
  CLI::App app{"zelkor mux: writes a cleaned Y4M clip into a container with the other streams of the one it came from.",
               "zelkor mux"};
  app.footer(kFooter);
  app.add_option("VIDEO", video, "Y4M file of the cleaned frames")->required();
  app.add_option("SOURCE", source, "the container the frames were read from")->required();
  app.add_option("OUTPUT", output, "the container to write")->required();
  app.add_option("--encoder", encoder.name, "video encoder (default as zelkor subtract writes OUTPUT)");
  // Each use takes a single value; a vector option would otherwise go on to swallow the file names
  // that follow it.
  app.add_option("--encoder-option", options, "an option of the encoder, KEY=VALUE; repeatable")
      ->allow_extra_args(false);
  const std::optional<int> refused = ParseCommandLine(app, "zelkor mux", [&] {
    app.parse(argc, argv);
    for (const std::string& o : options) {
      // The first equals sign splits, so a value may hold more of them: "a=b=c" gives key "a" and
      // value "b=c". "a=" passes with an empty value, while "=b" is refused.
      const size_t equals = o.find('=');
      if (equals == std::string::npos || equals == 0)
        throw std::invalid_argument("--encoder-option " + o + ": expected KEY=VALUE");
      encoder.options.emplace_back(o.substr(0, equals), o.substr(equals + 1));
    }
  });
  if (refused) return *refused;
  return ReportFailures([&] { return Mux(video, source, output, encoder); });
}

}  // namespace zelkor
