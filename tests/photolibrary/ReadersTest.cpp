// Pictures and videos from outside are decoded in reader processes that the system bounds: what a
// decoder gone wrong does (crash, compute or wait without end, allocate beyond its price, open a
// file) ends its reader, which is replaced, and the read fails with the reason; crafted files of
// each class that walked around the checks inside the process are stopped by the reader's limits,
// the program's own memory untouched; honest pictures come back as the decoders make them.

#include "MediaFixtures.h"

#include "platform/ImageIO.h"
#include "platform/VideoExport.h"
#include "platform/linux/ReaderPool.h"
#include "platform/modules/ImageIOModule.h"
#include "support/Eventually.h"
#include "support/ProcStatus.h"
#include "support/Readers.h"
#include "support/TestDir.h"

#include <QFile>
#include <QImageWriter>
#include <QThread>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <future>

#include <fcntl.h>
#include <unistd.h>

namespace {

using ReaderProtocol::Request;

using TestSupport::statusBytes;

// Starts the peak of this process's resident memory again from what it holds now.
bool resetPeak() {
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}

// Every reader the pool holds is a live process, none a zombie left unreaped.
bool readersAlive() {
    for (const pid_t pid : ReaderPool::status().readers) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            return false;
        const QByteArray line = stat.readAll();
        const qsizetype end = line.lastIndexOf(')');
        if (end < 0 || line.mid(end + 2, 1) == "Z")
            return false;
    }
    return true;
}

std::optional<ReadFailure> failureOf(const std::expected<ReaderProtocol::Message, ReadFailure>& answer) {
    return answer ? std::nullopt : std::optional(answer.error());
}

std::optional<ReadFailure> failureOf(const ImageIO::Picture& picture) {
    return picture ? std::nullopt : std::optional(picture.error());
}

// Readers of a build under the address sanitizer have no data limit (its allocator's quarantine and
// guard bytes leave none to draw from a price): what only that limit stops is not tried there.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool dataLimited = false;
#else
constexpr bool dataLimited = true;
#endif

QString honestJpeg(TestDir& dir) {
    return dir.createFile("honest.jpg", MediaFixtures::jpeg(MediaFixtures::cornerImage(640, 480)));
}

TEST(Readers, WhatADecoderGoneWrongDoesEndsItsReaderWhichIsReplaced) {
    TestDir dir;
    const QString honest = honestJpeg(dir);
    const struct {
        const char* what;
        Request request;
        QByteArray arguments;
        ReadFailure failure;
    } cases[] = {
        {"a crash", Request::crashForTesting, {}, ReadFailure::readerStopped},
        {"computing without end", Request::spinForTesting, {}, ReadFailure::tooLong},
        {"waiting without end", Request::sleepForTesting, {}, ReadFailure::tooLong},
        {"allocating twice its price", Request::allocateForTesting, ReaderProtocol::pack(qint64(96) << 20),
         ReadFailure::tooLarge},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.failure == ReadFailure::tooLarge && !dataLimited)
            continue;
        const auto file = ReaderPool::openForReader(honest);
        ASSERT_TRUE(file);
        EXPECT_EQ(failureOf(ReaderPool::ask({c.request,
                                             c.arguments,
                                             {file->get()},
                                             ReaderPool::Pace::small,
                                             ReaderProtocol::Answer::done})),
                  c.failure);
        EXPECT_TRUE(readersAlive());
        const auto after = ImageIO::thumbnail(honest, 64);
        ASSERT_TRUE(after) << "the next picture is read by another reader";
        EXPECT_EQ(after->size(), QSize(64, 48));
    }
}

// Readers are copies of a first reader: when it stopped, the next reader started starts it again.
TEST(Readers, AFirstReaderThatStoppedIsStartedAgain) {
    TestDir dir;
    const QString honest = honestJpeg(dir);
    ASSERT_TRUE(ImageIO::thumbnail(honest, 64));
    const pid_t first = ReaderPool::status().first;
    ASSERT_GT(first, 0);
    ASSERT_EQ(::kill(first, SIGKILL), 0);
    // The readers there are end, so that the next picture needs a new one.
    while (!ReaderPool::status().readers.empty()) {
        const auto file = ReaderPool::openForReader(honest);
        ASSERT_TRUE(file);
        ASSERT_EQ(failureOf(ReaderPool::ask({Request::crashForTesting,
                                             {},
                                             {file->get()},
                                             ReaderPool::Pace::small,
                                             ReaderProtocol::Answer::done})),
                  ReadFailure::readerStopped);
    }
    const auto after = ImageIO::thumbnail(honest, 64);
    ASSERT_TRUE(after);
    EXPECT_EQ(after->size(), QSize(64, 48));
    EXPECT_GT(ReaderPool::status().first, 0);
    EXPECT_NE(ReaderPool::status().first, first);
    EXPECT_TRUE(readersAlive());
}

// A reader that ended while idle never saw a request: the next picture is read by another one.
TEST(Readers, ReadersThatEndedWhileIdleAreReplacedUnseen) {
    TestDir dir;
    const QString honest = honestJpeg(dir);
    ASSERT_TRUE(ImageIO::thumbnail(honest, 64));
    const std::vector<pid_t> idle = ReaderPool::status().readers;
    ASSERT_FALSE(idle.empty());
    for (const pid_t pid : idle)
        ASSERT_EQ(::kill(pid, SIGKILL), 0);
    // Each is dead, not yet reaped: the pool has not looked at it since.
    ASSERT_TRUE(TestSupport::eventually([&] {
        return std::ranges::all_of(idle, [](pid_t pid) {
            QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
            return stat.open(QIODevice::ReadOnly) && stat.readAll().contains(") Z ");
        });
    }));
    const auto after = ImageIO::thumbnail(honest, 64);
    ASSERT_TRUE(after) << "failed: " << int(after.error());
    EXPECT_EQ(after->size(), QSize(64, 48));
    EXPECT_TRUE(readersAlive());
}

TEST(Readers, AReaderOpensNoFile) {
    TestDir dir;
    const QString honest = honestJpeg(dir);
    ASSERT_TRUE(ImageIO::thumbnail(honest, 64));
    if (!ReaderPool::status().filtered)
        GTEST_SKIP() << "the kernel here refuses the readers' system call filter: "
                     << ReaderPool::status().unfiltered.toStdString();
    const QString target = dir.createFile("notes.txt", "the user's own\n");
    const auto file = ReaderPool::openForReader(honest);
    ASSERT_TRUE(file);
    EXPECT_EQ(failureOf(ReaderPool::ask({Request::openForTesting,
                                         ReaderProtocol::pack(target),
                                         {file->get()},
                                         ReaderPool::Pace::small,
                                         ReaderProtocol::Answer::done})),
              ReadFailure::readerStopped);
    EXPECT_EQ(dir.read("notes.txt"), "the user's own\n");
    EXPECT_TRUE(ImageIO::thumbnail(honest, 64)) << "replaced";
}

TEST(Readers, AStopEndsTheReaderAtWork) {
    TestDir dir;
    const QString honest = honestJpeg(dir);
    const auto file = ReaderPool::openForReader(honest);
    ASSERT_TRUE(file);
    std::atomic_bool stop = false;
    const int started = ReaderPool::status().started;
    auto asked = std::async(std::launch::async, [&] {
        return ReaderPool::ask({Request::spinForTesting,
                                {},
                                {file->get()},
                                ReaderPool::Pace::small,
                                ReaderProtocol::Answer::done},
                               &stop);
    });
    // Once a reader computes, it is told to stop: it is killed, not waited for, long before its deadline.
    ASSERT_TRUE(TestSupport::eventually(TestSupport::readerAtWork));
    stop = true;
    EXPECT_EQ(failureOf(asked.get()), ReadFailure::stopped);
    EXPECT_TRUE(readersAlive());
    EXPECT_GE(ReaderPool::status().started, started);
}

// The crafted files of each class, each stopped by the bound it meets and named for it, while the
// program's own resident memory does not rise with what the reader was refused.
TEST(Readers, CraftedFilesAreStoppedByTheirReadersLimitsAndNamed) {
    if (!dataLimited)
        GTEST_SKIP() << "readers have no data limit under the address sanitizer, whose allocator keeps "
                        "freed memory in quarantine";
    TestDir dir;
    struct Case {
        QString file;
        std::set<ReadFailure> failures;
    };
    // Text chunks, each refused its memory, are inflated in vain until the reader's time is out.
    const std::set<ReadFailure> bounded = {ReadFailure::tooLarge, ReadFailure::tooLong};
    std::vector<Case> cases = {
        // Text that inflates to 2.4 GB, before the picture and after it.
        {dir.createFile("text-before.png", MediaFixtures::textChunksPng({64, 64}, 300, 7'900'000, false)),
         bounded},
        {dir.createFile("text-after.png", MediaFixtures::textChunksPng({64, 64}, 300, 7'900'000, true)),
         bounded},
        // Scans that each walk the whole picture: 40,000 of them.
        {dir.createFile("scans.jpg", MediaFixtures::emptyScansJpeg({2048, 2048}, 40'000)),
         {ReadFailure::tooLong}},
    };
    if (MediaFixtures::canWriteHeic())
        cases.push_back({dir.createFile("items.heic", MediaFixtures::associationFlood(10'000, 50)),
                         {ReadFailure::tooLong}});
    const QByteArray missing = MediaFixtures::missingReferencesHeic({2048, 2048});
    ASSERT_FALSE(missing.isEmpty()) << "libavcodec's HEVC encoder makes the slice";
    cases.push_back({dir.createFile("references.heic", missing), {ReadFailure::tooLarge}});
    for (const Case& c : cases)
        ASSERT_GT(QFile(c.file).size(), 0) << c.file.toStdString();

    ASSERT_TRUE(resetPeak());
    const qint64 before = statusBytes("VmRSS");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        const auto failure = failureOf(ImageIO::thumbnail(c.file, 256));
        ASSERT_TRUE(failure);
        EXPECT_TRUE(c.failures.contains(*failure)) << int(*failure);
    }
    EXPECT_LT(statusBytes("VmHWM") - before, qint64(32) << 20);
    EXPECT_TRUE(readersAlive());
}

// Through a reader, every format comes back as the decoder makes it in a process of its own.
TEST(Readers, HonestPicturesComeBackAsTheirDecodersMakeThem) {
    TestDir dir;
    const QImage photo = MediaFixtures::cornerImage(1200, 900);
    QImage translucent = photo.convertToFormat(QImage::Format_ARGB32);
    translucent.setPixel(700, 700, qRgba(0, 0, 255, 100));
    std::vector<QString> files;
    const auto write = [&](const char* name, const QImage& image, const char* format,
                           bool progressive = false) {
        QImageWriter writer(dir.filePath(name), format);
        writer.setProgressiveScanWrite(progressive);
        ASSERT_TRUE(writer.write(image)) << name;
        files.push_back(dir.filePath(name));
    };
    write("baseline.jpg", photo, "jpeg");
    write("progressive.jpg", photo, "jpeg", true);
    write("photo.png", photo, "png");
    write("alpha.png", translucent, "png");
    write("grey.png", photo.convertToFormat(QImage::Format_Grayscale8), "png");
    write("grey16.png", photo.convertToFormat(QImage::Format_Grayscale16), "png");
    write("palette.png", photo.convertToFormat(QImage::Format_Indexed8), "png");
    write("photo.bmp", photo, "bmp");
    write("photo.tif", photo, "tiff");
    write("photo.webp", photo, "webp");
    files.push_back(dir.createFile("screen.gif", MediaFixtures::lyingGif({300, 200}, 3)));
    if (MediaFixtures::canWriteHeic()) {
        for (const int depth : {8, 10}) {
            files.push_back(dir.filePath(QStringLiteral("photo-%1.heic").arg(depth)));
            ASSERT_TRUE(MediaFixtures::writeHeic(files.back(), photo, std::nullopt, {}, depth));
        }
        files.push_back(dir.filePath("tiled.heic"));
        ASSERT_TRUE(MediaFixtures::writeTiledHeic(files.back(), {4096, 3072}, Qt::white, Qt::black,
                                                  [](int column, int row) { return (column + row) % 2; }));
    }
    if (MediaFixtures::canWriteAvif()) {
        files.push_back(dir.filePath("photo.avif"));
        ASSERT_TRUE(MediaFixtures::writeAvif(files.back(), photo));
    }

    const ModuleLoader::Module<ImageIOModule> module(QStringLiteral("image"), Unavailable::Part::pictures);
    const auto pictures = module.get();
    ASSERT_TRUE(pictures);
    for (const QString& path : files) {
        for (const int side : {256, 0}) {
            SCOPED_TRACE(path.toStdString() + " at " + std::to_string(side));
            const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
            ASSERT_GE(fd, 0);
            const auto planned = (*pictures)->planPicture({fd, path.section(u'.', -1)}, QSize(side, side),
                                                          ImageIO::Fit::inside, side == 0);
            const auto here = planned ? planned->decode(nullptr) : std::nullopt;
            ::close(fd);
            ASSERT_TRUE(here);
            const auto read = side ? ImageIO::thumbnail(path, side) : ImageIO::decode(path);
            ASSERT_TRUE(read);
            EXPECT_EQ(read->size(), here->size());
            EXPECT_EQ(read->convertToFormat(QImage::Format_ARGB32),
                      here->convertToFormat(QImage::Format_ARGB32));
        }
    }
}

// A video's frame and properties come through a reader too.
// Readers of pictures alone do not load the video module: a video is read by a reader that does,
// one of them giving it its place when the pool is full.
TEST(Readers, VideosAreReadByReadersToo) {
    TestDir dir;
    const QString photo = dir.createFile("photo.jpg", MediaFixtures::jpeg(MediaFixtures::cornerImage(2000, 1500)));
    const int most = std::max(2, QThread::idealThreadCount());
    std::vector<std::future<ImageIO::Picture>> pictures;
    for (int i = 0; i < most * 2; ++i)
        pictures.push_back(std::async(std::launch::async, [&photo] { return ImageIO::thumbnail(photo, 256); }));
    for (auto& picture : pictures)
        ASSERT_TRUE(picture.get());
    const QString video = dir.filePath("clip.mp4");
    ASSERT_TRUE(
        MediaFixtures::writeVideo(video, 320, 240, 5, 90, QStringLiteral("2024-05-06T07:08:09.000000Z")));
    const auto properties = VideoExport::properties(video);
    ASSERT_TRUE(properties);
    EXPECT_EQ(properties->displaySize, QSize(240, 320));
    EXPECT_EQ(properties->rotation, 90);
    EXPECT_EQ(properties->creationDate, QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9), QTimeZone::utc()));
    const auto frame = VideoExport::firstFrame(video, 64);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->size(), QSize(48, 64));
    const QString text = dir.createFile("notes.mp4", "not a video");
    EXPECT_EQ(failureOf(VideoExport::firstFrame(text, 64)), ReadFailure::unreadable);
    EXPECT_LE(int(ReaderPool::status().readers.size()), most);
}

} // namespace
