#include "platform/reader/ReaderAllocation.h"

#include <atomic>
#include <cerrno>
#include <cstddef>

#include <malloc.h>
#include <pthread.h>

namespace {

std::atomic_bool refusals = false;

void* counted(void* block, std::size_t size) {
    if (!block && size != 0)
        refusals.store(true, std::memory_order_relaxed);
    return block;
}

} // namespace

namespace ReaderAllocation {

void settle() {
    // Blocks under 32 MB (a photo's thumbnail, its scaled copies, a decoder's rows) come from the
    // heap and are used again by the next decode, which would otherwise fault in fresh pages for
    // each of them; larger ones are mapped on their own and given back when freed, and so is free
    // memory beyond 48 MB at the heap's top. What the reader keeps counts in what it holds, from
    // which the program draws its next limit, and the program replaces a reader that keeps much.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 48 << 20);
    mallopt(M_ARENA_MAX, 4);
    // The stacks of the threads decoders and Qt's scaling start count against the data limit in
    // full: 2 MB each rather than the system's 8.
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) == 0) {
        pthread_attr_setstacksize(&attributes, std::size_t(2) << 20);
        pthread_setattr_default_np(&attributes);
        pthread_attr_destroy(&attributes);
    }
}

bool refused() {
    return refusals.load(std::memory_order_relaxed);
}

void forget() {
    refusals.store(false, std::memory_order_relaxed);
}

} // namespace ReaderAllocation

// The C library's allocator beneath the replacement (its documented way of being replaced). The
// sanitizers replace it themselves.
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* block, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
void* __libc_valloc(std::size_t size);
void* __libc_pvalloc(std::size_t size);
void __libc_free(void* block);

void* malloc(std::size_t size) {
    return counted(__libc_malloc(size), size);
}

void free(void* block) {
    __libc_free(block);
}

void* calloc(std::size_t count, std::size_t size) {
    return counted(__libc_calloc(count, size), count * size);
}

void* realloc(void* block, std::size_t size) {
    return counted(__libc_realloc(block, size), size);
}

void* memalign(std::size_t alignment, std::size_t size) {
    return counted(__libc_memalign(alignment, size), size);
}

void* aligned_alloc(std::size_t alignment, std::size_t size) {
    if (alignment == 0 || (alignment & (alignment - 1)) != 0) {
        errno = EINVAL;
        return nullptr;
    }
    return counted(__libc_memalign(alignment, size), size);
}

int posix_memalign(void** result, std::size_t alignment, std::size_t size) {
    if (alignment % sizeof(void*) != 0 || (alignment & (alignment - 1)) != 0 || alignment == 0)
        return EINVAL;
    void* block = counted(__libc_memalign(alignment, size), size);
    if (!block && size != 0)
        return ENOMEM;
    *result = block;
    return 0;
}

void* valloc(std::size_t size) {
    return counted(__libc_valloc(size), size);
}

void* pvalloc(std::size_t size) {
    return counted(__libc_pvalloc(size), size);
}
}
#endif
