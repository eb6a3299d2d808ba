// The settings the program's main makes for the whole process before any work, made here for
// each benchmark that runs the program's engines, so that what they measure is what the program
// does: the allocator's thresholds change how much memory a heavy job keeps and how often it
// asks the system for more.

#include "platform/BulkMemory.h"

#include <cstdio>

namespace {

const bool settingsMade = [] {
    const bool made = BulkMemory::giveBackHeapTopsEarly();
    if (!made)
        std::fprintf(stderr, "the allocator refused the program's thresholds: measuring without them\n");
    return made;
}();

} // namespace
