#include "platform/BulkMemory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <sys/mman.h>
#include <unistd.h>

#include <vector>

namespace {

// How many pages of [data, data + bytes) are backed by memory now.
std::size_t resident(void* data, std::size_t bytes) {
    const auto page = std::size_t(::sysconf(_SC_PAGESIZE));
    std::vector<unsigned char> flags((bytes + page - 1) / page);
    if (::mincore(data, bytes, flags.data()) != 0)
        return 0;
    std::size_t count = 0;
    for (const unsigned char flag : flags)
        count += flag & 1;
    return count;
}

// Memory backed ahead is there before the first write, whole and unchanged, from an address
// inside its first page on; memory that cannot be written is refused.
TEST(BulkMemory, BacksEveryPageBeforeTheFirstWrite) {
    const auto page = std::size_t(::sysconf(_SC_PAGESIZE));
    const std::size_t bytes = 64 * page;
    void* memory = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(memory, MAP_FAILED);
    auto* data = static_cast<unsigned char*>(memory);
    data[5 * page] = 7;
    ASSERT_EQ(resident(memory, bytes), 1u);

    ASSERT_TRUE(BulkMemory::backNow(data + 100, bytes - 100));
    EXPECT_EQ(resident(memory, bytes), 64u);
    EXPECT_EQ(data[5 * page], 7);
    EXPECT_EQ(data[63 * page + 9], 0);

    ASSERT_EQ(::mprotect(memory, bytes, PROT_READ), 0);
    EXPECT_FALSE(BulkMemory::backNow(memory, bytes));
    EXPECT_FALSE(BulkMemory::backNow(nullptr, bytes));
    ::munmap(memory, bytes);
}

} // namespace
