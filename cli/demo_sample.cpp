/*
 * Renders the synthetic clip frame by frame and streams it to a Y4M file. One VideoInfo, derived
 * from the spec, supplies both the file header and each frame's allocation, so the two agree on
 * size and format.
 */
#include "cli/demo_sample.h"

#include "core/frame.h"
#include "io/video_files.h"
#include "io/y4m_header.h"

namespace zelkor {

VideoInfo DemoVideoInfo(const DemoClipSpec& spec) {
  VideoInfo vi;
  vi.width = spec.width;
  vi.height = spec.height;
  vi.fps_numerator = static_cast<unsigned>(spec.fpsNum);
  vi.fps_denominator = static_cast<unsigned>(spec.fpsDen);
  vi.num_frames = spec.frames;
  vi.pixel_type = CS_YV12;
  return vi;
}

void RenderDemoInto(const DemoClipSpec& spec, int index, bool withInterference, const PVideoFrame& f) {
  // U and V share one pitch, since both chroma planes have the same width in YV12.
  RenderDemoFrame(spec, index, withInterference, f->GetWritePtr(PLANAR_Y), f->GetPitch(PLANAR_Y),
                  f->GetWritePtr(PLANAR_U), f->GetWritePtr(PLANAR_V), f->GetPitch(PLANAR_U));
}

void WriteDemoSample(const DemoClipSpec& spec, const std::string& path) {
  const VideoInfo vi = DemoVideoInfo(spec);
  const std::unique_ptr<VideoWriter> writer = CreateVideoWriter(path, MakeY4mHeader(vi));
  for (int i = 0; i < spec.frames; ++i) {
    PVideoFrame frame = AllocateFrame(vi);
    RenderDemoInto(spec, i, true, frame);
    writer->WriteFrame(*frame);
  }
  // Closing explicitly lets a late write failure reach the caller.
  writer->Close();
}

}  // namespace zelkor
