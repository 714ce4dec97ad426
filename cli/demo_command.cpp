/*
 * Runs the built-in demo from start to finish: it writes synthetic clips, cleans them with the
 * filter and with the wave remover, and prints how close the results come to the clean content.
 * RunDemoCommand first settles the folder and the file names, then works through three samples;
 * later steps read files that earlier ones wrote, so their order matters. Clean and Subtract fill
 * option structs and call the commands' own run functions, and a nonzero status from either ends
 * the demo. MeanPsnr needs no reference file, since it renders the clean frames again from the
 * spec.
 */
#include "cli/demo_command.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "analysis/suggested_arguments.h"
#include "cli/analyze_clip.h"
#include "cli/clean_command.h"
#include "cli/command_error.h"
#include "cli/demo_clip.h"
#include "cli/demo_sample.h"
#include "spectrum/directories.h"
#include "cli/file_identity.h"
#include "cli/subtract_command.h"
#include "core/frame.h"
#include "frameserver/signature.h"
#include "io/io_error.h"
#include "io/png_writer.h"
#include "io/video_files.h"
#include "io/y4m_header.h"

namespace zelkor {

namespace {

// The arguments the demo cleans with: peak 1 is the default one, peak 2 must be named.
const std::vector<NamedText> kDemoArguments = {{"fx2", "25"}, {"fy2", "15"}};
// Counted from 0, and must stay below the clips' frame count (75 by default): MeanPsnr writes its
// picture only on reaching this frame and reports nothing if it never does.
constexpr int kSnapshotFrame = 40;

// Mean luma PSNR of a Y4M file against the clean content; writes one frame as a PNG.
double MeanPsnr(const DemoClipSpec& spec, const std::string& path, const std::string& png) {
  // The spec must be the one the clip was made from: it gives the frame size and the reference
  // pictures.
  const VideoInfo vi = DemoVideoInfo(spec);
  const std::unique_ptr<VideoReader> reader = OpenVideoReader(path);
  reader->ReadHeader();
  PVideoFrame frame = AllocateFrame(vi), clean = AllocateFrame(vi);
  double sum = 0.0;
  int frames = 0;
  while (reader->ReadFrame(*frame)) {
    // The running count is the picture's index too, so the file has to hold the clip from frame 0
    // with none left out.
    RenderDemoInto(spec, frames, false, clean);
    sum += PlanePsnr(frame->GetReadPtr(PLANAR_Y), frame->GetPitch(PLANAR_Y), clean->GetReadPtr(PLANAR_Y),
                     clean->GetPitch(PLANAR_Y), vi.width, vi.height);
    if (frames == kSnapshotFrame) WritePngRgb(png, *frame, vi);
    ++frames;
  }
  // A clip that lost or gained frames would be compared out of step; with a positive spec.frames
  // this also keeps the division below from meeting zero.
  if (frames != spec.frames) throw IoError(path + " holds " + std::to_string(frames) + " frames");
  // This is the mean of the frames' dB values, not the PSNR of the mean error; one frame equal to
  // the clean content makes it infinite.
  return sum / frames;
}

int Clean(const std::string& input, const std::string& output, std::vector<NamedText> arguments,
          std::vector<PngSnapshot> snapshots, FrameRange frames = {}) {
  CleanOptions o;
  o.input = input;
  o.output = output;
  o.filterArguments = std::move(arguments);
  o.snapshots = std::move(snapshots);
  o.frames = frames;
  // Set to false rather than left empty, which would turn progress on whenever stderr is a
  // terminal.
  o.progress = false;
  return RunClean(o);
}

// What `zelkor analyze` suggests for the clip, as filter arguments.
std::vector<NamedText> AnalyzeArguments(const std::string& input) {
  // Only the clip is handed over, not the spec, so the suggestion cannot draw on the known cycles.
  const ClipAnalysis analysis = AnalyzeClip(input, 0, FrameRange{}, false);
  return SuggestedArguments(analysis.peaks, 0);
}

int Subtract(const std::string& input, const std::string& output) {
  SubtractOptions o;
  o.input = input;
  o.output = output;
  o.progress = false;
  return RunSubtract(o);
}

// The hum sample: written, cleaned by the wave remover (which finds the hum itself) and
// measured before and after.
int HumSample(const std::string& dir, double& before, double& after) {
  // The results before and after are set only when 0 is returned; on a failed cleaning they keep
  // the caller's values. A folder that cannot be made throws instead.
  const DemoClipSpec spec = HumDemoSpec();
  const std::string humDir = dir + "/hum";
  if (!MakeDirectories(humDir)) throw IoError("cannot create " + humDir + ": " + std::strerror(errno));
  const std::string input = humDir + "/input.y4m", output = humDir + "/clean-subtract.y4m";
  std::printf("Writing the third sample: hum bars of %.1f cycles rolling %.3f a frame -> %s\n",
              spec.hum.cycles, spec.hum.rate, input.c_str());
  WriteDemoSample(spec, input);
  std::printf("Cleaning with the wave remover: zelkor subtract %s %s\n", input.c_str(), output.c_str());
  if (int status = Subtract(input, output)) return status;
  before = MeanPsnr(spec, input, humDir + "/before.png");
  after = MeanPsnr(spec, output, humDir + "/after-subtract.png");
  return 0;
}

std::string Join(const std::vector<NamedText>& arguments) {
  std::string text;
  // Each argument brings its own leading space, so the text can follow a file name directly and an
  // empty list adds nothing.
  for (const NamedText& a : arguments) text += " " + a.first + "=" + a.second;
  return text;
}

// Makes the folder if need be; 0 when it is a folder the demo can write into, else why not.
int FolderError(const std::string& dir) {
  if (!MakeDirectories(dir)) return errno;
  struct stat st {};
  if (stat(dir.c_str(), &st) != 0) return errno;
  // stat follows links, so a link to a folder passes. ENOTDIR is returned by name because a
  // successful stat leaves no error in errno to report.
  if (!S_ISDIR(st.st_mode)) return ENOTDIR;
  // Creating a file in a folder takes search permission as well as write permission, hence both
  // bits.
  if (access(dir.c_str(), W_OK | X_OK) != 0) return errno;
  return 0;
}

}  // namespace

int RunDemoCommand(int argc, char** argv) {
  if (argc > 2) {
    std::fprintf(stderr, "zelkor: usage: zelkor demo [DIR]\n");
    return kExitUsage;
  }
  const std::string dir = argc == 2 ? argv[1] : "out/demo";
  // Has to come before the test for a leading dash, which would refuse both spellings as unknown
  // options.
  if (dir == "-h" || dir == "--help") {
    std::printf(
        "zelkor demo: writes the built-in samples (moving pictures with known periodic interference and\n"
        "hum bars, made by this code, the same every time), cleans them with the spectral filter and with\n"
        "zelkor subtract, writes before, after and spectrum pictures into DIR and prints the PSNR against\n"
        "the clean content before and after.\n"
        "Usage: zelkor demo [DIR]   (default DIR out/demo)\n");
    return 0;
  }
  // Not a folder but a mistyped option: a folder of that name is ./-x.
  if (!dir.empty() && dir[0] == '-') {
    std::fprintf(stderr,
                 "zelkor: demo: unknown option %s (usage: zelkor demo [DIR]; write ./%s for a folder)\n",
                 dir.c_str(), dir.c_str());
    return kExitUsage;
  }
  // An empty DIR would put the files into the root folder.
  if (dir.empty()) {
    std::fprintf(stderr, "zelkor: demo: DIR is empty; name a folder to write the demo into\n");
    return kExitUsage;
  }
  // An unusable DIR counts as a wrong argument, status 2, and is found before any sample is
  // written.
  if (const int error = FolderError(dir)) {
    std::fprintf(stderr, "zelkor: demo: cannot use %s as its folder: %s\n", dir.c_str(),
                 std::strerror(error));
    return kExitUsage;
  }

  const DemoClipSpec spec;
  const std::string input = dir + "/input.y4m", output = dir + "/clean.y4m";
  const std::string snapshot = std::to_string(kSnapshotFrame);
  // Every file the demo writes has to be in the list that opens this block, so a new output
  // further down needs an entry there too. The check runs before the first write, when the offgrid
  // and hum folders may not exist yet.
  try {
    // Links planted among the demo's names must not make one file overwrite another.
    RefuseSharedFiles({}, {{"", input},
                           {"", output},
                           {"", dir + "/spectrum.png"},
                           {"", dir + "/before.png"},
                           {"", dir + "/after.png"},
                           {"", dir + "/clean-subtract.y4m"},
                           {"", dir + "/after-subtract.png"},
                           {"", dir + "/offgrid/input.y4m"},
                           {"", dir + "/offgrid/clean.y4m"},
                           {"", dir + "/offgrid/clean-subtract.y4m"},
                           {"", dir + "/offgrid/before.png"},
                           {"", dir + "/offgrid/after.png"},
                           {"", dir + "/offgrid/after-subtract.png"},
                           {"", dir + "/hum/input.y4m"},
                           {"", dir + "/hum/clean-subtract.y4m"},
                           {"", dir + "/hum/before.png"},
                           {"", dir + "/hum/after-subtract.png"}});
    std::printf("Writing the sample: %dx%d 4:2:0, %d frames, two periodic interferences -> %s\n", spec.width,
                spec.height, spec.frames, input.c_str());
    WriteDemoSample(spec, input);
    std::printf("Cleaning: zelkor %s %s%s\n", input.c_str(), output.c_str(), Join(kDemoArguments).c_str());
    if (int status = Clean(input, output, kDemoArguments, {})) return status;
    std::vector<NamedText> display = kDemoArguments;
    display.push_back({"show", "1"});
    display.push_back({"info", "true"});
    std::printf("Spectrum display: zelkor %s /dev/null%s --png %s:%s/spectrum.png\n", input.c_str(),
                Join(display).c_str(), snapshot.c_str(), dir.c_str());
    // The range 40 to 40 is inclusive and lets one frame through, enough for the picture; the
    // printed command has no such limit. The video itself goes to /dev/null.
    if (int status = Clean(input, "/dev/null", display, {{kSnapshotFrame, dir + "/spectrum.png"}},
                           {kSnapshotFrame, kSnapshotFrame}))
      return status;

    const double before = MeanPsnr(spec, input, dir + "/before.png");
    const double after = MeanPsnr(spec, output, dir + "/after.png");
    std::printf("PSNR against the clean content (luma, mean over %d frames):\n", spec.frames);
    std::printf("  before %.2f dB\n  after  %.2f dB\n  gain   %.2f dB\n", before, after, after - before);
    std::printf("Pictures: %s/before.png %s/after.png %s/spectrum.png\n", dir.c_str(), dir.c_str(),
                dir.c_str());

    // The same sample through the wave remover, and a second one whose wave is off the
    // cycle grid, each cleaned both ways.
    const std::string subtracted = dir + "/clean-subtract.y4m";
    std::printf("\nThe wave remover on it: zelkor subtract %s %s\n", input.c_str(), subtracted.c_str());
    // Reads the first sample again, so the value measured before cleaning serves this result as
    // well.
    if (int status = Subtract(input, subtracted)) return status;
    const double onGridSubtract = MeanPsnr(spec, subtracted, dir + "/after-subtract.png");

    const DemoClipSpec offGrid = OffGridDemoSpec();
    const std::string offDir = dir + "/offgrid";
    if (!MakeDirectories(offDir)) throw IoError("cannot create " + offDir + ": " + std::strerror(errno));
    const std::string offInput = offDir + "/input.y4m";
    std::printf("Writing the second sample: one wave of %.2f x %.2f cycles, off the grid -> %s\n",
                offGrid.interference[0].cyclesX, offGrid.interference[0].cyclesY, offInput.c_str());
    WriteDemoSample(offGrid, offInput);
    const std::vector<NamedText> suggested = AnalyzeArguments(offInput);
    std::printf("Cleaning with analyze's arguments: zelkor %s %s/clean.y4m%s\n", offInput.c_str(),
                offDir.c_str(), Join(suggested).c_str());
    if (int status = Clean(offInput, offDir + "/clean.y4m", suggested, {})) return status;
    std::printf("Cleaning with the wave remover: zelkor subtract %s %s/clean-subtract.y4m\n",
                offInput.c_str(), offDir.c_str());
    if (int status = Subtract(offInput, offDir + "/clean-subtract.y4m")) return status;
    const double offBefore = MeanPsnr(offGrid, offInput, offDir + "/before.png");
    const double offSpectral = MeanPsnr(offGrid, offDir + "/clean.y4m", offDir + "/after.png");
    const double offSubtract =
        MeanPsnr(offGrid, offDir + "/clean-subtract.y4m", offDir + "/after-subtract.png");

    double humBefore = 0.0, humAfter = 0.0;
    if (int status = HumSample(dir, humBefore, humAfter)) return status;

    std::printf("\nBoth methods, luma PSNR against the clean content (dB, mean over the frames):\n");
    std::printf("  %-36s %8s %10s %10s\n", "sample", "before", "spectral", "subtract");
    // The cycle figures in the table's labels are fixed text, so a change to DemoClipSpec's
    // defaults, OffGridDemoSpec or HumDemoSpec has to be repeated here.
    std::printf("  %-36s %8.2f %10.2f %10.2f\n", "whole cycles (36 x -29, 90 x 43)", before, after,
                onGridSubtract);
    std::printf("  %-36s %8.2f %10.2f %10.2f\n", "off the grid (40.5 x -30.25)", offBefore, offSpectral,
                offSubtract);
    // No spectral run is made for the hum sample, hence the dash in place of a number.
    std::printf("  %-36s %8.2f %10s %10.2f\n", "hum bars (1.7 cycles, 0.035 a frame)", humBefore, "-",
                humAfter);
    std::printf(
        "The spectral filter is the plug-in's, byte for byte, and does best on whole cycles; zelkor\n"
        "subtract fits each wave, so it also takes out waves off the grid, drifting or at any depth,\n"
        "and rolling hum bars, which no notch in one frame's spectrum can tell from the picture.\n");
  } catch (const CommandError& e) {
    // A CommandError ends the demo with the status of its kind, such as 2 for usage; what the next
    // handler catches ends it with 1. Files already written stay in DIR.
    std::fprintf(stderr, "%s\n", AsCommandMessage(e.what()).c_str());
    return e.Status();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", AsCommandMessage(e.what()).c_str());
    return kExitRuntime;
  }
  return 0;
}

}  // namespace zelkor
