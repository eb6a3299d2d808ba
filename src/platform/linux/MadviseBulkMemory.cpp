#include "platform/BulkMemory.h"

#include <cstdint>
#include <cstdlib>
#include <malloc.h>
#include <new>
#include <sys/mman.h>
#include <unistd.h>

namespace BulkMemory {

std::shared_ptr<char[]> block(std::size_t bytes) {
    // A block below a huge page would only grow to one when first written.
    if (bytes < hugePage)
        return std::shared_ptr<char[]>(new (std::nothrow) char[bytes == 0 ? 1 : bytes]);
    const std::size_t rounded = (bytes + hugePage - 1) / hugePage * hugePage;
    auto* data = static_cast<char*>(std::aligned_alloc(hugePage, rounded));
    if (data == nullptr)
        return nullptr;
    preferHugePages(data, rounded);
    return std::shared_ptr<char[]>(data, [](char* memory) { std::free(memory); });
}

void preferHugePages(void* data, std::size_t bytes) {
    const auto begin = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t first = (begin + hugePage - 1) & ~(hugePage - 1);
    const std::uintptr_t last = (begin + bytes) & ~(hugePage - 1);
    if (data == nullptr || last <= first)
        return;
    ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE); // advice only: failure changes nothing
}

bool backNow(const void* data, std::size_t bytes) {
    if (data == nullptr || bytes == 0)
        return false;
    static const std::uintptr_t page = std::uintptr_t(::sysconf(_SC_PAGESIZE));
    const auto begin = reinterpret_cast<std::uintptr_t>(data) & ~(page - 1);
    const auto end = reinterpret_cast<std::uintptr_t>(data) + bytes;
    return ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE) == 0;
}

bool giveBackHeapTopsEarly() {
    // The free top of a worker thread's heap goes back to the system only once more than the
    // trimming threshold lies there, never through malloc_trim, and the allocator raises that
    // threshold itself after large blocks: after a heavy job the worker threads' heaps kept some
    // 8 MB each, 50 MB in all. A fixed threshold of 4 MB gives their tops back as they free them.
    // (Fewer heaps gave back as much, but made the threads wait for each other: a conversation PDF
    // took a third longer.)
    // A fixed threshold also fixes the size from which a block is mapped on its own, and given
    // back as soon as it is freed, at the allocator's first 128 KB, which it no longer raises
    // either: each page of a conversation PDF, drawn into some 130 KB, was then mapped, filled
    // page by page and unmapped (a PDF of 10,000 messages spent 0.79 s in the system instead of
    // 0.47, and took a tenth longer). Blocks under a megabyte come from the heaps; larger ones
    // (pictures, read buffers) are still mapped on their own and given back when freed.
    return ::mallopt(M_TRIM_THRESHOLD, 4 << 20) == 1 && ::mallopt(M_MMAP_THRESHOLD, 1 << 20) == 1;
}

void giveBackFreed() {
    // The free pages inside every heap, and the main heap's free top. It answers whether any
    // went back, which is no failure either way.
    ::malloc_trim(0);
}

} // namespace BulkMemory
