#include "chats/ChatDatabaseCopy.h"
#include "support/SmallDisk.h"
#include "support/TestDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

namespace {

// A database too large for the scratch folder's disk is a file-system failure with the system's
// reason, never a refused access (which would send the user to the wrong remedy).
TEST(ChatDatabaseCopy, FullDiskIsAFileSystemError) {
    SmallDisk disk(1 << 20);
    if (!disk.mounted())
        GTEST_SKIP() << "no small file system can be mounted here";
    TestDir dir;
    const QString database = dir.createFile("chat.db", incompressible(3 << 20));
    const auto copy = ChatDatabaseCopy::open(database);
    ASSERT_FALSE(copy);
    EXPECT_EQ(copy.error().kind(), ConversationError::Kind::fileSystem);
    EXPECT_EQ(copy.error().detail(), QString::fromLocal8Bit(std::strerror(ENOSPC)));
}

} // namespace
