// Names that are not UTF-8 through every page that takes files: dropped alone, found by the walk
// of a dropped or chosen folder, and handed on to another program. The tree holds a Latin-1 name
// at each level: "café.jpg" dropped alone, and a folder "Photos" holding "café 2.jpg" (the same
// picture), "b.jpg", "notes.txt" and a folder "été" with "soleil.jpg" in it.

#include "conversations/ConversationsModel.h"
#include "conversations/ConversationsView.h"
#include "duplicates/DuplicatesModel.h"
#include "folder-copy/FilesCopyEngine.h"
#include "lighten/LightenModel.h"
#include "lighten/LightenView.h"
#include "lighten/Lightener.h"
#include "photolibrary/MediaFixtures.h"
#include "photolibrary/PictureFolder.h"
#include "photos/PhotosLibraryBackup.h"
#include "platform/FileNames.h"
#include "platform/FileStatus.h"
#include "platform/ImageIO.h"
#include "print/PrintModel.h"
#include "print/PrintView.h"
#include "shell/shared/Alert.h"
#include "shell/shared/FileDialog.h"
#include "shell/shared/PDFActions.h"
#include "shellshared/Fakes.h"
#include "support/HostileNames.h"
#include "support/TestDir.h"
#include "transfer/WifiTransferPrep.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QImage>
#include <QMimeData>
#include <QScopeGuard>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace {

// The tree of the test, by its bytes.
struct Tree {
    // The QString paths below stand for names whose bytes are not UTF-8. They keep those bytes
    // only through FileNames::encode and decode, so a plain UTF-8 conversion would lose the file.
    TestDir dir;
    // Kept whole so that the checks can compare a copied file with it byte for byte.
    QByteArray jpeg;
    QString alone;   // "café.jpg"
    QString folder;  // "Photos"
    QString summer;  // "Photos/été"
    QString chat;    // "Discussion WhatsApp avec café.txt"
    QString chatDir; // "export été", holding "_chat.txt"

    // Failed writes are recorded with EXPECT because gtest's fatal ASSERT macros cannot be used in
    // a constructor.
    Tree() {
        QImage image(64, 48, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "JPEG");
        const QString root = dir.path();
        EXPECT_TRUE(HostileNames::write(root, "caf\xe9.jpg", jpeg));
        alone = HostileNames::path(root, "caf\xe9.jpg");
        folder = dir.createFolder("Photos");
        // A hex escape in a C++ string takes in every hex digit after it, so the character that
        // follows \xe9 must not be one. Here it is a space, elsewhere a dot, a "t" or an "s".
        EXPECT_TRUE(HostileNames::write(folder, "caf\xe9 2.jpg", jpeg));
        // Not a real picture, only 300 letters under a photo's name. Its size and bytes differ
        // from those of every other file in the folder, so the duplicates check finds no second
        // group.
        dir.createFile("Photos/b.jpg", QByteArray(300, 'b'));
        dir.createFile("Photos/notes.txt", "notes");
        EXPECT_TRUE(HostileNames::makeFolder(folder, "\xe9t\xe9"));
        summer = HostileNames::path(folder, "\xe9t\xe9");
        EXPECT_TRUE(HostileNames::write(summer, "soleil.jpg", QByteArray(200, 's')));
        // Two messages, the count that the conversations check expects from each export. The
        // exported file and the export folder hold the same lines.
        const QByteArray lines = "[01/02/2024, 10:00] Alice: Bonjour\n[01/02/2024, 10:01] Alice: Ça va ?\n";
        EXPECT_TRUE(HostileNames::write(root, "Discussion WhatsApp avec caf\xe9.txt", lines));
        chat = HostileNames::path(root, "Discussion WhatsApp avec caf\xe9.txt");
        EXPECT_TRUE(HostileNames::makeFolder(root, "export \xe9t\xe9"));
        chatDir = HostileNames::path(root, "export \xe9t\xe9");
        EXPECT_TRUE(HostileNames::write(chatDir, "_chat.txt", lines));
    }

    // The URL a file manager drops for a path of the tree.
    static QUrl dropped(const QString& path) {
        // The split is made on the bytes, so the last name reaches the URL untouched: "Photos/été"
        // gives the folder "Photos" and the name \xe9t\xe9.
        const QByteArray bytes = FileNames::encode(path);
        const qsizetype slash = bytes.lastIndexOf('/');
        return HostileNames::droppedUrl(FileNames::decode(bytes.left(slash)), bytes.mid(slash + 1));
    }
};

// Drops the paths on the page's drop target as a file manager drags them.
void drop(QWidget& page, const QString& catcher, const QStringList& paths) {
    // The target is looked up by its object name. When it is missing, the ASSERT leaves this
    // function alone and the calling check goes on with nothing dropped.
    auto* target = page.findChild<QWidget*>(catcher);
    ASSERT_NE(target, nullptr) << catcher.toStdString();
    QMimeData data;
    QList<QUrl> urls;
    for (const QString& path : paths)
        urls << Tree::dropped(path);
    data.setUrls(urls);
    // The enter event comes first, as in a real drag. Both events only point to `data`, a local,
    // so the page has to take the URLs while it handles them.
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    QDropEvent dropped(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &dropped);
    // Runs what the drop has posted, since some checks read the model right after this call
    // without waiting.
    QCoreApplication::processEvents();
}

// Every path reaches its file, and their names, shown, are `names`.
void expectReached(const QStringList& paths, const QStringList& names) {
    QStringList shown;
    for (const QString& path : paths) {
        // The shown name is not proof enough: a path whose byte had already been replaced by
        // U+FFFD would show the same text and yet lead to no file.
        EXPECT_TRUE(FileStatus::of(path)) << "no file at " << FileNames::shown(path).toStdString();
        shown << FileNames::shown(path.section(u'/', -1));
    }
    shown.sort();
    EXPECT_EQ(shown, names);
}

// `name` labels the failures of its check. A fatal ASSERT in `check` ends that check only, and the
// pages after it still run.
struct Page {
    const char* name;
    std::function<void(Tree&)> check;
};

const Page pages[] = {
    {"print: a file dropped alone and the walk of a dropped folder",
     [](Tree& tree) {
         PrintView view;
         drop(view, "printDropCatcher", {tree.alone, tree.folder});
         QStringList paths;
         for (const PrintItem& item : view.model()->items())
             paths << item.path;
         // One photo was dropped alone and three come from the folder, soleil.jpg from one level
         // further down. notes.txt is the file that the notice counts as ignored.
         expectReached(paths, {"b.jpg", "caf\uFFFD 2.jpg", "caf\uFFFD.jpg", "soleil.jpg"});
         // Each drop of one path is its own addition: the folder's tells of its three photos.
         EXPECT_EQ(view.model()->notice(), "3\u00A0ajoutés · 1\u00A0ignoré (ni photo ni PDF)");
     }},
    {"light copies: a file dropped alone and the walk of a dropped folder",
     [](Tree& tree) {
         LightenView view;
         view.model()->setAutoLighten(false);
         // Here the dropped folder's own name is not UTF-8, while in the print check only names
         // inside the folder are.
         drop(view, "dropCatcher", {tree.alone, tree.summer});
         QStringList paths;
         for (const LightenItem& item : view.model()->items())
             paths << item.url;
         expectReached(paths, {"caf\uFFFD.jpg", "soleil.jpg"});
     }},
    {"conversations import: an export dropped alone, and a dropped export folder",
     [](Tree& tree) {
         ConversationsView view;
         // The same view takes both exports in turn, and one row is expected after each, so the
         // second export with its equal lines must not add another.
         for (const QString& path : {tree.chat, tree.chatDir}) {
             drop(view, "conversationsDropCatcher", {path});
             ASSERT_TRUE(QTest::qWaitFor([&] { return !view.model()->busy(); }, 20000));
             // Fatal, because first() on an empty list is not allowed.
             ASSERT_EQ(view.model()->rows().size(), 1) << view.model()->error().value_or("").toStdString();
             const ChatRow& row = view.model()->rows().first();
             EXPECT_EQ(row.transcript->messages.size(), 2);
         }
     }},
    {"duplicates: the walk of the chosen folder, and the copy to the Trash",
     [](Tree& tree) {
         // Gives "caf\xe9 2.jpg" a twin inside the chosen folder. The same picture dropped alone
         // lies outside it and does not count, which leaves one group of two.
         ASSERT_TRUE(HostileNames::write(tree.folder, "caf\xe9 3.jpg", tree.jpeg));
         DuplicatesModel model;
         model.setFolder(tree.folder);
         model.scan();
         ASSERT_TRUE(QTest::qWaitFor([&] { return model.scanned(); }, 20000));
         ASSERT_EQ(model.exact().size(), 1);
         QStringList paths;
         for (const DupItem& item : model.exact().first().items)
             paths << FileNames::pathOf(item.id);
         expectReached(paths, {"caf\uFFFD 2.jpg", "caf\uFFFD 3.jpg"});
         // Nothing is selected here, so the check relies on what the model selects by itself after
         // a scan: copy 3 goes and copy 2 stays. The files are read at once, so the move must be
         // done when the call returns.
         model.trashSelected();
         EXPECT_FALSE(HostileNames::read(tree.folder, "caf\xe9 3.jpg").has_value());
         EXPECT_TRUE(HostileNames::read(tree.folder, "caf\xe9 2.jpg").has_value());
     }},
    {"folder copy: the walk of the chosen folder, copied name by name",
     [](Tree& tree) {
         const QList<FilesCopyEngine::Item> items = FilesCopyEngine::walk(tree.folder);
         QStringList paths;
         for (const FilesCopyEngine::Item& item : items)
             paths << item.url;
         // Unlike the pages that take photos, the copy takes notes.txt as well.
         expectReached(paths, {"b.jpg", "caf\uFFFD 2.jpg", "notes.txt", "soleil.jpg"});
         // Made beside "Photos", not in it, so the copies never land in the folder being copied.
         const QString destination = tree.dir.createFolder("copie");
         FilesCopyEngine::Run run(tree.folder, destination);
         for (const FilesCopyEngine::Item& item : items)
             EXPECT_EQ(run.copy(item), FilesCopyEngine::Outcome::copied) << FileNames::shown(item.url).toStdString();
         EXPECT_EQ(HostileNames::read(destination, "caf\xe9 2.jpg"), tree.jpeg);
         // The subfolder must be made again under its own bytes, not under the text shown for it.
         EXPECT_TRUE(HostileNames::read(destination, "\xe9t\xe9/soleil.jpg").has_value());
     }},
    {"transfer: a picked file as it is, a picked folder as its archive",
     [](Tree& tree) {
         const auto prepared = WifiTransferPrep::prepare({tree.alone, tree.summer});
         ASSERT_TRUE(prepared.failed.isEmpty()) << prepared.failed.first().cause.toStdString();
         // The results are read in the order of the picks: the file first, then the folder's
         // archive.
         ASSERT_EQ(prepared.files.size(), 2);
         EXPECT_EQ(prepared.files[0].path, tree.alone);
         EXPECT_TRUE(prepared.files[0].found);
         EXPECT_TRUE(prepared.files[1].path.endsWith(".zip")) << FileNames::shown(prepared.files[1].path).toStdString();
         ASSERT_TRUE(FileStatus::of(prepared.files[1].path));
     }},
    {"light copies: a photo's own bytes without its location",
     [](Tree& tree) {
         MediaFixtures::Exif exif;
         exif.gps = true;
         const QByteArray photo = MediaFixtures::jpeg(MediaFixtures::cornerImage(40, 30), exif);
         // The byte \xff can appear nowhere in UTF-8, whereas \xe9 could start a character and is
         // wrong here only for want of the bytes that should follow.
         ASSERT_TRUE(HostileNames::write(tree.dir.path(), "\xffphoto.jpg", photo));
         const QString output = tree.dir.createFolder("legeres");
         const auto copy = Lightener::lightenImage(HostileNames::path(tree.dir.path(), "\xffphoto.jpg"),
                                                   LightenTarget::whatsapp, true, true, output);
         ASSERT_TRUE(copy) << copy.error().errorDescription().toStdString();
         // The copy's name is text: the byte that is not UTF-8 shows as U+FFFD.
         EXPECT_EQ(HostileNames::list(output), QList<QByteArray>{"\xef\xbf\xbdphoto-leger.jpg"});
         // Not encoded again: the picture's bytes are the photo's, the location alone left out.
         const auto stripped = ImageIO::withoutLocation(photo);
         ASSERT_TRUE(stripped);
         EXPECT_EQ(HostileNames::read(output, "\xef\xbf\xbdphoto-leger.jpg"), *stripped);
     }},
    {"photo library: the copy of the library into the photo backup folder",
     [](Tree& tree) {
         const PictureFolder pictures;
         ASSERT_TRUE(HostileNames::write(Paths::pictures(), "n\xe9.jpg", tree.jpeg));
         // Room enough for the copy whatever this machine's disk has free: what is tried is the name.
         PhotosLibraryBackup::setAvailableBytesForTesting(std::optional<qint64>(100'000'000'000));
         // The free space set above is shared by the whole process. The guard takes it back on
         // every way out, a failed ASSERT included.
         const auto measuredAgain =
             qScopeGuard([] { PhotosLibraryBackup::setAvailableBytesForTesting(std::nullopt); });
         PhotosLibraryBackup backup;
         backup.checkAndStart();
         ASSERT_TRUE(QTest::qWaitFor(
             [&] { return backup.state().kind != PhotosLibraryBackup::State::Kind::copying; }, 20000));
         EXPECT_EQ(backup.state(), PhotosLibraryBackup::State::finished(1, 0, 0, ""));
         QList<QByteArray> copied;
         // The backup keeps its files one folder down, so both levels are listed. Only files with
         // the picture's exact bytes are gathered.
         for (const QByteArray& month : HostileNames::list(Paths::photoBackupDefault()))
             for (const QByteArray& name :
                  HostileNames::list(HostileNames::path(Paths::photoBackupDefault(), month)))
                 if (HostileNames::read(HostileNames::path(Paths::photoBackupDefault(), month), name) ==
                     tree.jpeg)
                     copied << name;
         EXPECT_EQ(copied, QList<QByteArray>{"n\xe9.jpg"});
         TestDir::removeTree(Paths::pictures());
         TestDir::removeTree(Paths::photoBackupDefault());
     }},
    {"PDF viewer: a PDF saved under a name that is not UTF-8, then shown",
     [](Tree& tree) {
         FakeLauncher launcher;
         ASSERT_TRUE(HostileNames::write(tree.dir.path(), "r\xe9sum\xe9.pdf", "%PDF-1.4 fixture"));
         const QString target = HostileNames::path(tree.folder, "copie \xe9.pdf");
         FileDialog::setNextAnswersForTesting({{target}});
         // The list of alerts may already hold some from earlier tests, so its length before and
         // after is compared: saving must add none.
         const qsizetype alerts = Alert::askedForTesting().size();
         PDFActions::saveAs(HostileNames::path(tree.dir.path(), "r\xe9sum\xe9.pdf"));
         EXPECT_EQ(Alert::askedForTesting().size(), alerts);
         EXPECT_EQ(HostileNames::read(tree.folder, "copie \xe9.pdf"), "%PDF-1.4 fixture");
         // The file manager is given the name's own bytes.
         ASSERT_EQ(launcher.shown.size(), 1);
         ASSERT_EQ(launcher.shown.first().size(), 1);
         // The fully encoded path is plain ASCII, with \xe9 written as %E9, so toLatin1 loses
         // nothing and decoding the percent signs gives back the raw bytes.
         EXPECT_EQ(QByteArray::fromPercentEncoding(launcher.shown.first().first().path(QUrl::FullyEncoded).toLatin1()),
                   FileNames::encode(target));
     }},
};

} // namespace

TEST(ByteNames, EveryPageThatTakesFilesReachesNamesThatAreNotUtf8) {
    for (const Page& page : pages) {
        SCOPED_TRACE(page.name);
        // Each check gets a new tree because several add files to it or remove some: a leftover
        // "caf\xe9 3.jpg" would change the names and counts the others expect.
        Tree tree;
        page.check(tree);
    }
}
