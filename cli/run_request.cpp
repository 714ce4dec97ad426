/*
 * Carries the shared options from the command line to the run in three steps. CLI11 first writes
 * plain values into the request and leaves the others as text in SharedRunOptions. That text is
 * parsed into the request once the line is read, and the request is then copied into the
 * FilterRunOptions the run takes. CLI11 holds references to both structs, so they must outlive the
 * parse.
 */
#include "cli/run_request.h"

#include <CLI/CLI.hpp>

#include <stdexcept>

namespace zelkor {

void AddSharedRunOptions(CLI::App& app, FileRunRequest& request, SharedRunOptions& shared) {
  app.add_option("INPUT", request.input, "Y4M or container file (mkv, mp4, mov, avi, DV ...) to read, - for Y4M on standard input")->required();
  app.add_option("OUTPUT", request.output, "file to write: a container by its name (.mkv, .mp4, .mov, .avi, .dv, .nut), else Y4M; - for Y4M on standard output")->required();
  app.add_option("-j,--threads", request.threads,
                 "instances working in parallel (default: one per core, less one above 4)")
      ->check(CLI::Range(1, 256));
  app.add_option("--frames", shared.frames, "process only frames FIRST:LAST (inclusive, from 0)");
  // One value per use: a NAME=VALUE after it is the filter's, not a second snapshot.
  app.add_option("--png", shared.pngs, "also write output frame FRAME as an RGB PNG (FRAME:FILE); repeatable")
      ->allow_extra_args(false);
  app.add_flag("--progress", shared.progress, "show a progress line on stderr");
  app.add_flag("--no-progress", shared.noProgress, "no progress line");
  app.add_option("--encoder", request.encoder.name,
                 "video encoder of a container OUTPUT (default ffv1; dvvideo in .dv, lossless libx264 in .mp4 and .mov)");
  app.add_option("--encoder-option", shared.encoderOptions, "an option of the encoder, KEY=VALUE; repeatable")
      ->allow_extra_args(false);
}

// Call it once per request, since snapshots and encoder options are appended to what is there.
void ApplySharedRunOptions(const SharedRunOptions& shared, FileRunRequest& request) {
  if (!shared.frames.empty()) request.frames = ParseFrameRange(shared.frames);
  for (const std::string& p : shared.pngs) request.snapshots.push_back(ParsePngSnapshot(p));
  if (shared.progress && shared.noProgress)
    throw std::invalid_argument("--progress and --no-progress exclude each other");
  // With neither flag, `request.progress` keeps the value it had.
  if (shared.progress) request.progress = true;
  if (shared.noProgress) request.progress = false;
  request.wisdom = !shared.noWisdom;
  for (const std::string& option : shared.encoderOptions) {
    // The first = splits, so a=b=c gives key a and value b=c; a= gives an empty value, and =b is
    // refused.
    const size_t equals = option.find('=');
    if (equals == std::string::npos || equals == 0)
      throw std::invalid_argument("--encoder-option " + option + ": expected KEY=VALUE");
    request.encoder.options.emplace_back(option.substr(0, equals), option.substr(equals + 1));
  }
}

// A new request field reaches the run only if it is copied here.
FilterRunOptions RunOptionsFor(const FileRunRequest& request) {
  FilterRunOptions run;
  run.input = request.input;
  run.output = request.output;
  run.threads = request.threads;
  run.frames = request.frames;
  run.snapshots = request.snapshots;
  run.progress = request.progress;
  run.encoder = request.encoder;
  return run;
}

}  // namespace zelkor
