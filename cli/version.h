// The command's version.
#pragma once

namespace zelkor {

constexpr const char* kVersion = ZELKOR_VERSION;

}  // namespace zelkor
