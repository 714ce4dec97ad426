/*
 * Takes the shared options from the command line to the run. AddSharedRunOptions binds them to
 * variables that CLI11 fills during the parse, ApplySharedRunOptions then converts the text into
 * request fields, and RunOptionsFor copies the request for the run. CLI11 keeps references to the
 * bound objects, so both must outlive the parse.
 */
#include "cli/run_request.h"

#include <CLI/CLI.hpp>

#include <stdexcept>

namespace zelkor {

void AddSharedRunOptions(CLI::App& app, FileRunRequest& request, SharedRunOptions& shared) {
  app.add_option("INPUT", request.input, "Y4M file to read, - for standard input")->required();
  app.add_option("OUTPUT", request.output, "Y4M file to write, - for standard output")->required();
  app.add_option("-j,--threads", request.threads,
                 "instances working in parallel (default: one per core, less one above 4)")
      ->check(CLI::Range(1, 256));
  app.add_option("--frames", shared.frames, "process only frames FIRST:LAST (inclusive, from 0)");
  // One value per use: a NAME=VALUE after it is the filter's, not a second snapshot.
  app.add_option("--png", shared.pngs, "also write output frame FRAME as an RGB PNG (FRAME:FILE); repeatable")
      ->allow_extra_args(false);
  // Two separate flags, so that giving neither leaves the request's own default in place.
  app.add_flag("--progress", shared.progress, "show a progress line on stderr");
  app.add_flag("--no-progress", shared.noProgress, "no progress line");
}

void ApplySharedRunOptions(const SharedRunOptions& shared, FileRunRequest& request) {
  if (!shared.frames.empty()) request.frames = ParseFrameRange(shared.frames);
  // Snapshots are appended, so applying the same options twice to one request would double them.
  for (const std::string& p : shared.pngs) request.snapshots.push_back(ParsePngSnapshot(p));
  if (shared.progress && shared.noProgress)
    throw std::invalid_argument("--progress and --no-progress exclude each other");
  if (shared.progress) request.progress = true;
  if (shared.noProgress) request.progress = false;
  request.wisdom = !shared.noWisdom;
}

// The wisdom setting is not copied; a command that uses it has to take it from the request.
FilterRunOptions RunOptionsFor(const FileRunRequest& request) {
  FilterRunOptions run;
  run.input = request.input;
  run.output = request.output;
  run.threads = request.threads;
  run.frames = request.frames;
  run.snapshots = request.snapshots;
  run.progress = request.progress;
  return run;
}

}  // namespace zelkor
