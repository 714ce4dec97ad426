// The instance count an element's `threads` property asks for.
#pragma once

namespace zelkor {

// 0 is one per core, less one above 4 cores (the streaming threads around want one).
int InstancesFor(int threads);

}  // namespace zelkor
