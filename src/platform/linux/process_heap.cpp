/*
 * Limits glibc's malloc to one arena, which the threads share.
 */
#include "platform/linux/process_heap.h"

#include <malloc.h>

namespace pemroy {

void ProcessHeap::shareOneArena() {
    mallopt(M_ARENA_MAX, 1);
}

} // namespace pemroy
