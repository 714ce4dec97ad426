// The README's recipes, as the tests that run them read them: every fenced block whose
// info string is `sh`, and a tape of the name they use, with a wave, hum bars and AAC
// sound, whose clean picture the tests know.
#pragma once

#include <fstream>
#include <string>
#include <vector>

#include "tests/cli/command_runner.h"
#include "tests/cli/wave_clips.h"

namespace zelkor::test_support {

// The text of each ```sh block of README.md, as bash will read it.
inline std::vector<std::string> ReadmeRecipes() {
  std::ifstream file(std::string(ZELKOR_SOURCE_DIR) + "/README.md");
  std::vector<std::string> recipes;
  bool inRecipe = false, inBlock = false;
  for (std::string row; std::getline(file, row);) {
    if (row.rfind("```", 0) == 0) {
      if (!inBlock) recipes.emplace_back();
      inRecipe = !inBlock && row == "```sh";
      if (!inBlock && !inRecipe) recipes.pop_back();
      inBlock = !inBlock;
      continue;
    }
    if (inRecipe) recipes.back() += row + "\n";
  }
  return recipes;
}

// Frames of the tape: enough for the hum to roll through a window of them.
constexpr int kTapeFrames = 48;

// Writes clean.y4m (the picture), and tape.mkv: the picture with a wave and hum bars as
// lossless FFV1, beside AAC sound that starts before the video, as an AAC encoder's
// start-up delay makes it. True when ffmpeg made both.
inline bool MakeTape(const std::string& dir) {
  const std::string pan =
      "mandelbrot=size=640x360:rate=30000/1001,trim=end_frame=1,loop=loop=" + std::to_string(kTapeFrames) +
      ":size=1,setpts=N/(30000/1001)/TB,crop=w=400:h=240:x='n*1.5':y=60,scale=192x128,gblur=sigma=1,"
      "noise=alls=6:allf=t";
  if (!MakeLavfiClip(pan, "yuv420p", kTapeFrames, dir + "/clean.y4m")) return false;
  const std::string interference =
      "geq=lum='lum(X,Y)+10*cos(2*PI*(40.5*X/W-30.25*Y/H))+12*cos(2*PI*(1.7*Y/H-0.035*N)+1)':cb='cb(X,Y)':"
      "cr='cr(X,Y)'";
  return RunShell("ffmpeg -nostdin -v error -y -i " + dir +
                      "/clean.y4m -f lavfi -i sine=frequency=440 -vf \"" + interference + "\" -frames:v " +
                      std::to_string(kTapeFrames) + " -shortest -pix_fmt yuv420p -c:v ffv1 -c:a aac " + dir +
                      "/tape.mkv",
                  dir)
             .status == 0;
}

// The video frames ffprobe counts in a file.
inline int FramesOf(const std::string& file, const std::string& dir) {
  RunShell(
      "ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames -of csv=p=0 " +
          file + " > " + dir + "/frames.txt",
      dir);
  return std::atoi(ReadFileBytes(dir + "/frames.txt").c_str());
}

// The codec of each stream of a file, one a line.
inline std::string StreamsOf(const std::string& file, const std::string& dir) {
  RunShell(
      "ffprobe -v error -show_entries stream=codec_name -of csv=p=0 " + file + " > " + dir + "/streams.txt",
      dir);
  return ReadFileBytes(dir + "/streams.txt");
}

// What a recipe must give: clean.mkv with every frame of the tape, its sound, and the
// interference gone (luma PSNR against the clean picture up by `gain` dB at least).
inline void ExpectACleanTape(const std::string& dir, double gain) {
  EXPECT_EQ(FramesOf(dir + "/tape.mkv", dir), kTapeFrames) << "the tape itself";
  EXPECT_EQ(FramesOf(dir + "/clean.mkv", dir), kTapeFrames) << "a frame was added or lost";
  EXPECT_EQ(StreamsOf(dir + "/clean.mkv", dir), "ffv1\naac\n");
  // Decoded frame for frame: a constant rate would duplicate and drop frames of a file
  // whose timestamps are rounded to milliseconds.
  ASSERT_EQ(RunShell("ffmpeg -nostdin -v error -y -i " + dir +
                         "/tape.mkv -fps_mode passthrough -pix_fmt yuv420p -f yuv4mpegpipe " + dir +
                         "/tape.y4m.decoded && ffmpeg -nostdin -v error -y -i " + dir +
                         "/clean.mkv -fps_mode passthrough -pix_fmt yuv420p -f yuv4mpegpipe " + dir +
                         "/clean.mkv.y4m",
                     dir)
                .status,
            0);
  const double before = PlanePsnr(dir + "/clean.y4m", dir + "/tape.y4m.decoded", 0);
  const double after = PlanePsnr(dir + "/clean.y4m", dir + "/clean.mkv.y4m", 0);
  EXPECT_GE(after - before, gain) << before << " dB before, " << after << " after";
}

}  // namespace zelkor::test_support
