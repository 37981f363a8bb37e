#include "engine/numbers/CVector.h"

#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

void* AllocateLargeArray(std::size_t bytes)
{
    void* p = ::operator new(bytes, std::align_val_t(kLargeArrayPage));
#if defined(__linux__)
    // Only advice: where the system declines, the array lives on ordinary pages.
    madvise(p, bytes, MADV_HUGEPAGE);
#endif
    return p;
}

// The unsized form: clang declares the sized aligned delete only with -fsized-deallocation.
void FreeLargeArray(void* p, std::size_t /*bytes*/) noexcept
{
    ::operator delete(p, std::align_val_t(kLargeArrayPage));
}
