/*
 * Drives a DropCatcher with hand-made Qt drag events and checks what it reports through its two
 * callbacks, which the fixture writes to one log so that their order can be compared. Events are
 * sent synchronously, but the URLs of a drop are delivered from the event loop, so a test must
 * call processEvents() before it looks for them. Dropped local files are passed on where they are,
 * while image data is first written to an import folder, which the fixture empties before each
 * test.
 */
#include "shell/shared/DropCatcher.h"
#include "Printing.h"

#include "platform/Paths.h"
#include "support/SmallDisk.h"
#include "support/TestDir.h"

#include <QBuffer>
#include <QDir>
#include <QDragEnterEvent>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMimeData>
#include <QTest>

#include <gtest/gtest.h>
#include <memory>
#include <sys/stat.h>

namespace {

// Encoding the same image again gives the same bytes, so a test can call this a second time to
// compare with the written file.
QByteArray pngBytes() {
    QImage image(4, 3, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Gives the permission bits, or -1 when the path cannot be examined, which matches no real mode.
// lstat looks at a link itself and does not follow it to its target.
int modeOf(const QString& path) {
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 0777) : -1;
}

class DropCatcherTest : public ::testing::Test {
protected:
    QStringList m_log; // "targeted:1", "targeted:0", "urls:<paths joined by |>"
    // Held by pointer so that a test can destroy it while a delivery is pending. It is declared
    // after m_log, which its callbacks write to, and so is destroyed before it.
    std::unique_ptr<DropCatcher> m_catcher;
    TestDir m_dir;
    QString m_importFolder;

    void SetUp() override {
        // Files left by an earlier test would shift the numbered names, so the folder is removed
        // whole. Asking for it a second time brings it back, which the test that places a link in
        // it depends on.
        QDir(Paths::temporarySubfolder("Ferrolin-import").value()).removeRecursively();
        m_importFolder = Paths::temporarySubfolder("Ferrolin-import").value();
        m_catcher =
            std::make_unique<DropCatcher>([this](bool on) { m_log << QStringLiteral("targeted:%1").arg(on); },
                                          [this](QList<QUrl> urls) {
                                              QStringList paths;
                                              for (const QUrl& url : urls)
                                                  paths << url.toLocalFile();
                                              m_log << "urls:" + paths.join('|');
                                          });
        m_catcher->resize(200, 200);
    }

    // Offers both copy and move, and counts the drag as taken only when the action ends up as
    // copy, since a move could lead the source to delete its original.
    bool enter(const QMimeData& data) {
        QDragEnterEvent event(QPoint(10, 10), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton,
                              Qt::NoModifier);
        QCoreApplication::sendEvent(m_catcher.get(), &event);
        return event.isAccepted() && event.dropAction() == Qt::CopyAction;
    }
    bool move(const QMimeData& data) {
        QDragMoveEvent event(QPoint(20, 20), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton,
                             Qt::NoModifier);
        QCoreApplication::sendEvent(m_catcher.get(), &event);
        return event.isAccepted();
    }
    void leave() {
        QDragLeaveEvent event;
        QCoreApplication::sendEvent(m_catcher.get(), &event);
    }
    bool drop(const QMimeData& data) {
        QDropEvent event(QPointF(20, 20), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton,
                         Qt::NoModifier);
        QCoreApplication::sendEvent(m_catcher.get(), &event);
        return event.isAccepted();
    }
    static std::unique_ptr<QMimeData> withUrls(const QList<QUrl>& urls) {
        auto data = std::make_unique<QMimeData>();
        data->setUrls(urls);
        return data;
    }
    // Imitates an image dragged from a web page: markup and encoded bytes together, plus the
    // page's link when one is given. The link then serves as a source for the file name.
    static std::unique_ptr<QMimeData> withImage(const QString& link = {}) {
        auto data = std::make_unique<QMimeData>();
        if (!link.isEmpty())
            data->setUrls({QUrl(link)});
        data->setData("text/html", "<img src=\"x\">");
        data->setData("image/png", pngBytes());
        return data;
    }
    // QDir::System also lists links whose target is missing, which QDir::Files alone leaves out.
    QStringList imported() const {
        return QDir(m_importFolder).entryList(QDir::Files | QDir::System, QDir::Name);
    }
};

} // namespace

TEST_F(DropCatcherTest, ReportsADragThatEntersAndLeaves) {
    const auto files = withUrls({QUrl::fromLocalFile(m_dir.createFile("a.txt"))});
    EXPECT_TRUE(enter(*files));
    // Repeated moves are accepted but add nothing to the log, so "targeted:1" appears once for the
    // whole drag.
    EXPECT_TRUE(move(*files));
    EXPECT_TRUE(move(*files));
    leave();
    EXPECT_EQ(m_log, (QStringList{"targeted:1", "targeted:0"}));

    // Qt hands the rest of a drag to the widget that took its entry: so the tests enter first.
    // Data of no accepted kind is not taken at all.
    QMimeData text;
    text.setText("bonjour");
    EXPECT_FALSE(enter(text));
    EXPECT_EQ(m_log.size(), 2);
}

TEST_F(DropCatcherTest, DeliversDroppedFilesInOneCallInOrder) {
    // The names are out of alphabetical order on purpose: a sorted delivery would put a.jpg first
    // and fail. The web link between the files is left out of the delivery.
    const QString a = m_dir.createFile("b.jpg"), b = m_dir.createFile("a.jpg"),
                  c = m_dir.createFile("Dossier/é c.mov");
    const auto data = withUrls({QUrl::fromLocalFile(a), QUrl("https://example.com/page"),
                                QUrl::fromLocalFile(b), QUrl::fromLocalFile(c)});
    enter(*data);
    EXPECT_TRUE(drop(*data));
    QCoreApplication::processEvents();
    EXPECT_EQ(m_log, (QStringList{"targeted:1", "targeted:0", "urls:" + QStringList{a, b, c}.join('|')}));
    EXPECT_TRUE(imported().isEmpty());
}

TEST_F(DropCatcherTest, LinksHoverButAreNotAccepted) {
    const auto link = withUrls({QUrl("https://example.com/photo.jpg")});
    EXPECT_TRUE(enter(*link));
    // The hover cannot tell that the drop will be refused, but the refused drop must still end the
    // targeted state, hence "targeted:0" in the log.
    EXPECT_FALSE(drop(*link));
    QCoreApplication::processEvents();
    EXPECT_EQ(m_log, (QStringList{"targeted:1", "targeted:0"}));
    EXPECT_TRUE(imported().isEmpty());
}

TEST_F(DropCatcherTest, WritesDroppedImageDataIntoTheImportFolder) {
    const auto image = withImage("https://example.com/albums/chat%20roux.png?size=large");
    EXPECT_TRUE(enter(*image));
    EXPECT_TRUE(drop(*image));
    EXPECT_EQ(m_log, (QStringList{"targeted:1", "targeted:0"})) << "files arrive after the drop";
    QCoreApplication::processEvents();

    // The name is the last part of the link's path, decoded and without its query:
    // "chat%20roux.png?size=large" gives "chat roux.png".
    const QString first = QDir(m_importFolder).filePath("chat roux.png");
    ASSERT_EQ(m_log.size(), 3);
    EXPECT_EQ(m_log[2], "urls:" + first);
    EXPECT_EQ(modeOf(first), 0600);
    QFile written(first);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), pngBytes());

    // The same image again gets a numbered name, one call per file.
    enter(*image);
    drop(*image);
    QCoreApplication::processEvents();
    EXPECT_EQ(m_log.last(), "urls:" + QDir(m_importFolder).filePath("chat roux-2.png"));
    // The numbered file sorts first because "-" comes before "." in character order.
    EXPECT_EQ(imported(), (QStringList{"chat roux-2.png", "chat roux.png"}));
}

// Dropped data that does not fit on the disk is refused whole: no partial image is delivered or
// left in the import folder, and the next name is not tried as if the first were taken.
TEST(DropCatcherImport, DataThatDoesNotFitLeavesNothing) {
    // The disk holds 256 KiB and the data is 1 MiB, four times as much. The data is incompressible
    // so that a compressing file system could not make it fit.
    SmallDisk disk(256 << 10);
    if (!disk.mounted())
        GTEST_SKIP() << "no small file system can be mounted here";
    EXPECT_EQ(DropCatcher::importData(incompressible(1 << 20), "grande.png", "image/png"), std::nullopt);
    const QString folder = Paths::temporarySubfolder(DropCatcher::importFolderName()).value();
    // Shows that the import folder was on the small disk, so that the refusal above comes from
    // lack of space. Hidden files are listed next, to catch a temporary file with a dotted name.
    ASSERT_TRUE(folder.startsWith(disk.path()));
    EXPECT_TRUE(QDir(folder).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

TEST_F(DropCatcherTest, TakesTheSuggestedNameOnlyAsAName) {
    const auto image = withImage("https://example.com/from-link.png");
    // The suggested name takes precedence over the one in the link, and its folders are stripped,
    // leaving "outside.png".
    image->setData("application/x-kde-suggestedfilename", "../../../outside.png");
    enter(*image);
    EXPECT_TRUE(drop(*image));
    QCoreApplication::processEvents();
    EXPECT_EQ(m_log.last(), "urls:" + QDir(m_importFolder).filePath("outside.png"));
    EXPECT_EQ(imported(), QStringList{"outside.png"});
}

TEST_F(DropCatcherTest, WritesAnImageObjectWithoutALinkAsPng) {
    QMimeData data;
    QImage image(2, 2, QImage::Format_ARGB32);
    image.fill(Qt::blue);
    // There are no encoded bytes here, only an image object, so the catcher has to encode it
    // itself. With neither link nor suggestion the base name falls back to "image".
    data.setImageData(image);
    EXPECT_TRUE(enter(data));
    EXPECT_TRUE(drop(data));
    QCoreApplication::processEvents();
    EXPECT_EQ(m_log.last(), "urls:" + QDir(m_importFolder).filePath("image.png"));
    EXPECT_EQ(QImage(QDir(m_importFolder).filePath("image.png")).size(), QSize(2, 2));
}

TEST_F(DropCatcherTest, DeliversNothingOnceThePageIsGone) {
    const auto image = withImage();
    enter(*image);
    drop(*image);
    // The delivery is still queued at this point. Running the event loop afterwards must not call
    // back into the destroyed catcher's owner.
    m_catcher.reset();
    QCoreApplication::processEvents();
    EXPECT_EQ(m_log, (QStringList{"targeted:1", "targeted:0"}));
    EXPECT_EQ(imported(), QStringList{"image.png"}) << "the file stays in the folder";
}

TEST_F(DropCatcherTest, ImportedNamesStayInsideTheImportFolder) {
    struct Case {
        QString suggested;
        QString mime;
        QString expected;
    };
    // Only the last path component counts, and the type supplies an extension where none is
    // present: "../x" gives "x", then "x.png". A name with nothing usable, such as ".." or an
    // empty one, becomes "image". An existing extension is kept in its own case, and control
    // characters are dropped.
    const QList<Case> cases = {
        {"../x", "image/png", "x.png"},
        {"../../escape.png", "image/png", "escape.png"},
        {"/etc/passwd", "image/png", "passwd.png"},
        {"..", "image/jpeg", "image.jpg"},
        {"", "image/gif", "image.gif"},
        {"Photo.JPG", "image/jpeg", "Photo.JPG"},
        {"a\nb\x01.png", "image/png", "ab.png"},
    };
    for (const Case& c : cases) {
        const auto path = DropCatcher::importData("bytes", c.suggested, c.mime);
        ASSERT_TRUE(path) << c.suggested.toStdString();
        EXPECT_EQ(*path, QDir(m_importFolder).filePath(c.expected)) << c.suggested.toStdString();
        EXPECT_EQ(modeOf(*path), 0600);
    }
    // A name too long for the file system is shortened, its extension kept.
    const auto longName = DropCatcher::importData("bytes", QString(300, u'é') + ".png", "image/png");
    ASSERT_TRUE(longName);
    // The limit counts bytes, not characters. Each é takes two bytes in UTF-8, so the full name
    // would need 600 plus 4 for ".png"; at most 125 of them fit beside the extension.
    EXPECT_LE(QFile::encodeName(QFileInfo(*longName).fileName()).size(), 255);
    EXPECT_TRUE(QFileInfo(*longName).fileName().startsWith(u"ééé"));
    EXPECT_TRUE(longName->endsWith(".png"));
    EXPECT_EQ(QFileInfo(*longName).absolutePath(), m_importFolder);

    EXPECT_FALSE(QFileInfo::exists(QDir(Paths::temporary()).filePath("x.png")));
    EXPECT_FALSE(QFileInfo::exists(QDir(Paths::temporary()).filePath("escape.png")));
}

TEST_F(DropCatcherTest, NeverWritesThroughALinkInTheImportFolder) {
    const QString outside = m_dir.createFile("outside.png", "original");
    // The link occupies the name "cat.png", so the import must treat it as taken and move on to
    // "cat-2.png". Opening the link for writing would follow it and replace the contents of
    // outside.png.
    ASSERT_TRUE(QFile::link(outside, QDir(m_importFolder).filePath("cat.png")));
    const auto path = DropCatcher::importData("new bytes", "cat.png", "image/png");
    ASSERT_TRUE(path);
    EXPECT_EQ(*path, QDir(m_importFolder).filePath("cat-2.png"));
    EXPECT_EQ(m_dir.read("outside.png"), "original");
}
