// `zelkor mux VIDEO SOURCE OUTPUT`: writes the frames of a Y4M VIDEO into a container
// OUTPUT with everything else of the container SOURCE they were made from: its other
// streams, chapters, metadata and timecode copied once, each frame at the time SOURCE's
// frame of that number has. parallel-clean joins its chunks into a container this way.
#pragma once

namespace zelkor {

// argv[0] is "mux". Returns the exit status.
int RunMuxCommand(int argc, char** argv);

}  // namespace zelkor
