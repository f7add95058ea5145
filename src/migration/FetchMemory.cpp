#include "migration/FetchMemory.h"

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace tq::migration {

bool KeepFetchMemory() {
#ifdef __GLIBC__
    // Setting the trim threshold also ends glibc's dynamic mmap threshold, which would
    // otherwise move a fetch's larger arrays to mappings of their own.
    return mallopt(M_MMAP_THRESHOLD, 4 << 20) == 1 && mallopt(M_TRIM_THRESHOLD, 32 << 20) == 1;
#else
    return false;
#endif
}

} // namespace tq::migration
