// The container reader and writer live in a module of their own (libzelkor_containers.so),
// loaded the first time a container is read or written: libavformat and libavcodec bring
// some 130 libraries with them, whose load time and address space a Y4M run never pays.
// The module sits beside the command, or in lib/zelkor/ of its installation.
#pragma once

#include <memory>
#include <string>

#include "io/container_source.h"
#include "io/encoder_choice.h"
#include "io/video_reader.h"
#include "io/video_writer.h"
#include "io/y4m_header.h"

namespace zelkor {

// What the module offers: a ContainerReader and a ContainerWriter (see their headers).
struct ContainerModule {
  std::unique_ptr<VideoReader> (*openReader)(const std::string& path);
  std::unique_ptr<VideoWriter> (*createWriter)(const std::string& path, const Y4mHeader& header,
                                               const ContainerSource* source, const EncoderChoice& encoder);
};

// Loads the module once; throws IoError naming where it looked when it cannot.
const ContainerModule& LoadContainerModule();

// The name of the module's one exported function, which returns its ContainerModule.
constexpr const char* kContainerModuleEntry = "ZelkorContainerModule";

}  // namespace zelkor
