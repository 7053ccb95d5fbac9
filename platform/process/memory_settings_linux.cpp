#include "platform/process/memory_settings.h"

#include <malloc.h>

namespace corvane {

void applyMemorySettings() {
#ifdef __GLIBC__
    // glibc maps every block from 128 KiB on by itself and trims the heap's top beyond 128 KiB,
    // raising both limits only as far as the largest mapped block freed so far (up to 32 and
    // 64 MiB). A sync passes hundreds of socket and frame buffers of about 1 MiB, each mapped
    // and faulted in afresh: a third of a first sync's time. Starting at that ceiling keeps them
    // in the heap; blocks larger than 32 MiB are still mapped and given back when freed.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
#endif
}

} // namespace corvane
