// A plain file where the desktop's Trash should be: every page that puts files in the Trash leaves
// them where they were, says what stayed as a failure (none moved), and writes nothing into the
// working folder.

#include "chatspdf/ConversationPDF.h"
#include "conversations/ConversationsModel.h"
#include "duplicates/DuplicatesModel.h"
#include "i18n/Localizer.h"
#include "lighten/LightenModel.h"
#include "platform/Paths.h"
#include "space/SpaceModel.h"
#include "support/TestDir.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace {

const QString stayedOne = "1\u00a0fichier n'a pas pu aller à la Corbeille et reste à sa place.";

// The Trash blocked by a plain file, the working folder a fresh one, while the object lives.
struct BlockedTrash {
    // previous is filled in before the constructor body changes the working folder, so it still
    // holds the old one.
    TestDir working;
    QString previous = QDir::currentPath();

    BlockedTrash() {
        EXPECT_TRUE(QDir::setCurrent(working.path()));
        // An earlier run may have left a real Trash folder here, and a file cannot be opened under
        // the name of a folder. Opening for writing is enough to create the empty file.
        TestDir::removeTree(trash());
        QDir().mkpath(Paths::applicationSupport());
        QFile blocker(trash());
        EXPECT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    // The body of a destructor runs before the members are destroyed, so the process has left the
    // working folder by the time TestDir goes.
    ~BlockedTrash() {
        QDir::setCurrent(previous);
        QFile::remove(trash());
    }
    static QString trash() { return Paths::applicationSupport() + "/Trash"; }
    QStringList written() const { return QDir(working.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot); }
};

// Writes a file, with the folders above it, and returns its path for later checks. A failure is
// recorded but does not stop the caller.
QString put(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
    return path;
}

struct Page {
    const char* name;
    std::function<void()> check; // runs with the Trash blocked
};

// Each entry sets up its own files, asks its model to trash them, and checks the message, the
// failure flag where the model has one, and the file itself. Files put in the program's own
// folders are removed at the end, because the next entries and tests see the same folders.
const Page pages[] = {
    {"light copies: emptying the output folder",
     [] {
         const QString copy = put(QDir(LightenModel::outputFolder()).filePath("photo-leger.jpg"), "jpeg");
         LightenModel model;
         model.clearOutputFolder();
         EXPECT_EQ(model.notice(),
                   "0\u00a0fichier allégé mis à la Corbeille. 1\u00a0fichier n'a pas pu aller à la Corbeille et "
                   "reste dans le dossier.");
         EXPECT_TRUE(model.noticeIsFailure());
         EXPECT_TRUE(QFile::exists(copy));
         QFile::remove(copy);
     }},
    {"conversations: the bin of a saved PDF",
     [] {
         const QString pdf = put(QDir(ConversationPDF::folder()).filePath("Discussion.pdf"), "%PDF-1.4 fixture");
         ConversationsModel model;
         model.refreshSaved();
         // Inside a lambda an ASSERT returns from the lambda only, so the loop in the test still
         // goes on to the other pages.
         ASSERT_EQ(model.saved().size(), 1);
         model.trash(model.saved().first());
         EXPECT_EQ(model.error(), "«\u00a0Discussion.pdf\u00a0» n'a pas pu aller à la Corbeille\u00a0: il "
                                  "est toujours à sa place.");
         EXPECT_EQ(model.saved().size(), 1);
         EXPECT_TRUE(QFile::exists(pdf));
         QFile::remove(pdf);
     }},
    {"duplicates: the ticked copies",
     [] {
         TestDir dir;
         put(dir.filePath("a/clip.mov"), "same bytes");
         // Same bytes as the file in a, so the scan finds one pair and ticks one of the two. This
         // copy is the one checked afterwards.
         const QString copy = put(dir.filePath("b/clip.mov"), "same bytes");
         DuplicatesModel model;
         model.setFolder(dir.path());
         model.scan();
         // The scan finishes through the event loop, so the test keeps it running for up to 20
         // seconds.
         ASSERT_TRUE(QTest::qWaitFor([&] { return model.scanned(); }, 20'000));
         ASSERT_EQ(model.selectedCount(), 1);
         model.trashSelected();
         EXPECT_EQ(model.notice(), stayedOne);
         EXPECT_TRUE(model.noticeIsFailure());
         EXPECT_TRUE(QFile::exists(copy));
     }},
    {"disk space: the ticked captures",
     [] {
         const QString capture = put(QDir(Paths::home()).filePath("Desktop/Screenshot a.png"), "png");
         SpaceModel model;
         model.loadCaptures();
         ASSERT_TRUE(QTest::qWaitFor([&] { return !model.isLoadingCaptures(); }, 5000));
         ASSERT_EQ(model.captures().size(), 1);
         model.setChecked({capture});
         model.trashChecked();
         // Nothing moved means zero files and zero bytes freed, followed by the sentence about the
         // one that stayed.
         EXPECT_EQ(model.message(), "0\u00a0fichier envoyé à la Corbeille (0\u00a0o libérés). " + stayedOne);
         EXPECT_TRUE(model.messageIsFailure());
         EXPECT_EQ(model.captures().size(), 1);
         EXPECT_TRUE(QFile::exists(capture));
         QFile::remove(capture);
     }},
};

} // namespace

TEST(TrashRefused, EveryPageThatTrashesSaysWhatStayed) {
    for (const Page& page : pages) {
        SCOPED_TRACE(page.name);
        // Made anew for each page, so each starts with the Trash blocked and an empty working
        // folder, and a file written by one page cannot be blamed on another.
        const BlockedTrash blocked;
        page.check();
        EXPECT_TRUE(blocked.written().isEmpty()) << blocked.written().join(", ").toStdString();
    }
}
