#pragma once

#include <malloc.h>

// Blocks of 256 KiB and more (the learned method's matrices, a bilan's
// tables) are mapped on their own and given back to the system once freed.
// By default glibc raises that threshold each time such a block is freed,
// and keeps the next ones in the arena of the thread that freed them: the
// fits, which run on threads of their own, then left tens of megabytes
// resident after their end, on top of the next fit's. Called once, first
// thing, by the programs that fit (previsions-cli, previsions-archive).
inline void ReturnLargeBlocksOnFree() {
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
}

// Gives back to the system the free pages of every thread's arena: what a
// fit freed stays resident in the arena of the thread that ran it, which the
// next work, on another thread, does not reuse.
inline void ReturnFreedMemory() {
    malloc_trim(0);
}
