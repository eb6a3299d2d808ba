/*
 * Reads a ten-byte file at chosen offsets, then opens a path that does not exist and a pipe nobody
 * writes to.
 */
#include "platform/FileReader.h"
#include "support/TestDir.h"

#include <QFile>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

TEST(FileReader, ReadsAtOffsetsAndStopsShortOnlyAtTheEnd) {
    TestDir dir;
    dir.createFile("ten.bin", "0123456789");
    const std::optional<FileReader> file = FileReader::open(dir.filePath("ten.bin"));
    ASSERT_TRUE(file);
    struct Case {
        qint64 offset;
        qint64 size;
        QByteArray expected;
    };
    // Of the 8 bytes asked for at offset 7 only 3 remain, so the read returns 3. At 10, the very
    // end, and at 20, beyond it, it returns 0 and not an error.
    for (const Case& c : {Case{0, 4, "0123"}, Case{6, 4, "6789"}, Case{7, 8, "789"}, Case{10, 4, ""}, Case{20, 4, ""}}) {
        QByteArray buffer(c.size, '\0');
        const qint64 got = file->readAt(c.offset, buffer.data(), c.size);
        ASSERT_EQ(got, c.expected.size()) << c.offset;
        EXPECT_EQ(buffer.left(got), c.expected) << c.offset;
    }
}

TEST(FileReader, AMissingFileOrAPipeNeitherOpensNorHangs) {
    TestDir dir;
    EXPECT_FALSE(FileReader::open(dir.filePath("absent.mov")));
    // A pipe without a writer would block an ordinary opening for ever.
    const QString pipe = dir.filePath("pipe.mov");
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const std::optional<FileReader> opened = FileReader::open(pipe);
    ASSERT_TRUE(opened);
    char byte = 0;
    // The pipe does open, but a read at an offset gets no byte from it: 0 and a negative result
    // both pass.
    EXPECT_LE(opened->readAt(0, &byte, 1), 0);
}

} // namespace
