// Writes a generated sample clip to a Y4M file as the command's tests' input.
#pragma once

#include <string>

#include "cli/demo_clip.h"
#include "frameserver/frame.h"
#include "io/y4m_header.h"
#include "io/y4m_writer.h"

namespace zelkor::test_support {

// The damaged clip of `spec`, 4:2:0 at 25 frames a second.
inline void WriteDemoClipFile(const DemoClipSpec& spec, const std::string& path) {
  VideoInfo vi;
  vi.width = spec.width;
  vi.height = spec.height;
  vi.fps_numerator = 25;
  vi.fps_denominator = 1;
  vi.pixel_type = CS_YV12;
  Y4mWriter writer(path, MakeY4mHeader(vi));
  for (int i = 0; i < spec.frames; ++i) {
    PVideoFrame f = AllocateFrame(vi);
    RenderDemoFrame(spec, i, true, f->GetWritePtr(PLANAR_Y), f->GetPitch(PLANAR_Y), f->GetWritePtr(PLANAR_U),
                    f->GetWritePtr(PLANAR_V), f->GetPitch(PLANAR_U));
    writer.WriteFrame(*f);
  }
  writer.Close();
}

}  // namespace zelkor::test_support
