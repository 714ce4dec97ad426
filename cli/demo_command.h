// zelkor demo [DIR]: writes the built-in sample, cleans it, and shows what changed.
#pragma once

namespace zelkor {

int RunDemoCommand(int argc, char** argv);

}  // namespace zelkor
