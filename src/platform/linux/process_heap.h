#pragma once

namespace pemroy {

// How the C library's heap serves this process's threads; set once at start, before any thread.
class ProcessHeap {
public:
    // Every thread allocates from the one main heap. A thread's own heap hands freed pages back
    // and faults them in again on the next large job: a repository listing built on the git
    // thread took three times as long there as in the main heap.
    static void shareOneArena();
};

} // namespace pemroy
