// The container module's one export: its reader and writer behind ContainerModule.
#include "io/container_module.h"
#include "io/container_reader.h"
#include "io/container_writer.h"

namespace zelkor {
namespace {

// Puts the constructors of the reader and writer behind plain functions, whose addresses one
// constant table hands to the loader.
std::unique_ptr<VideoReader> OpenReader(const std::string& path) { return std::make_unique<ContainerReader>(path); }

std::unique_ptr<VideoWriter> CreateWriter(const std::string& path, const Y4mHeader& header,
                                          const ContainerSource* source, const EncoderChoice& encoder) {
  return std::make_unique<ContainerWriter>(path, header, source, encoder);
}

const ContainerModule kModule{OpenReader, CreateWriter};

}  // namespace
}  // namespace zelkor

// C linkage keeps the name unmangled, so it must match kContainerModuleEntry, which the loader
// passes to dlsym.
extern "C" const zelkor::ContainerModule* ZelkorContainerModule() {
  // Static storage: the pointer holds while the module stays loaded.
  return &zelkor::kModule;
}
