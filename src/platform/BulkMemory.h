#pragma once
// Memory that the program fills in one go with many megabytes (the file list of a large backup, a
// window's picture): blocks aligned on the system's huge pages, which the kernel is asked to back
// with them, so that filling a block takes a page fault every 2 MiB instead of every 4 KiB; and
// memory backed ahead, before its first write.

#include <cstddef>
#include <memory>

namespace BulkMemory {

// The huge-page size the blocks are aligned on.
constexpr std::size_t hugePage = std::size_t(2) << 20;

// A block of `bytes` (not cleared), aligned on a huge page and advised as above when it holds one
// at least; nullptr when memory is short.
std::shared_ptr<char[]> block(std::size_t bytes);

// Asks for huge pages under the whole huge pages inside [data, data + bytes), best before the
// memory is first written; a refusal (a kernel without them) leaves the memory as it was.
void preferHugePages(void* data, std::size_t bytes);

// Backs every page of [data, data + bytes) with memory now, ready to be written, in one call
// rather than one page fault at a time at the first writes (on a virtual machine each fault costs
// tens of microseconds). Safe while another thread writes there, and on memory that was unmapped
// meanwhile; false when the system could not (too old a kernel, memory short, nothing mapped
// there), leaving the memory as it was.
bool backNow(const void* data, std::size_t bytes);

// Has the heaps of the worker threads give the free memory at their tops back to the system as
// soon as 4 MB lie there, blocks of a megabyte or more being mapped on their own. A setting of the
// whole process, made once at start (main); false when the allocator refused it.
[[nodiscard]] bool giveBackHeapTopsEarly();

// Hands back to the system the pages that lie free in the heaps of every thread: after a heavy
// piece of work has freed what it held, they still count as the program's until then. A few
// milliseconds for heaps of a few hundred megabytes.
void giveBackFreed();

} // namespace BulkMemory
