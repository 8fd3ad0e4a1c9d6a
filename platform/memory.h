// How the program's heap is kept.
#pragma once

namespace platform {

// Gives the free memory the heap holds back to the system, where whole
// pages of it lie free. The threads' heaps keep what was freed for reuse;
// after a large project has been read and handed between the module
// threads, megabytes of it would stay resident until the program ends.
// Takes some milliseconds: call it once at the end of such work.
void ReturnFreeMemory();

}  // namespace platform
