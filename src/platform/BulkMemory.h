#pragma once
// Memory that the program fills in one go with many megabytes of small records (the file list of
// a large backup): blocks aligned on the system's huge pages, which the kernel is asked to back
// with them, so that filling a block takes a page fault every 2 MiB instead of every 4 KiB.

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

} // namespace BulkMemory
