// How the program's heap is kept.
#pragma once

namespace platform {

// From now on the threads the program starts take their memory from one
// shared heap instead of a heap each. A thread's own heap keeps what the
// thread freed for that thread alone: after a large project has been read,
// parsed and copied by the module threads, tens of megabytes would stay
// resident as free blocks no other thread could use. Call it before the
// program's threads start.
void ShareOneHeap();

}  // namespace platform
