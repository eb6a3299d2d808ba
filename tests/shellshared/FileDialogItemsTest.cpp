/*
 * Drives real file panels from the inside. Opening a panel blocks until it is answered, so each
 * test first queues a zero-delay timer and only then makes the call. The panel's own event loop
 * fires the timer, whose callback finds the panel as the active modal widget, fills or reads it,
 * and closes it so that the call can return. Queued after the call, the timer would come too late.
 */
#include "shell/shared/FileDialog.h"
#include "support/TestDir.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QFileDialog>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Answers the panel that is about to open: selects `names` in `folder` and confirms, or
// cancels when `names` is empty.
void answerNextPanel(const QString& folder, const QStringList& names) {
    // Copies are captured because the callback runs after this function has returned.
    QTimer::singleShot(0, [folder, names] {
        auto* panel = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(panel, nullptr);
        if (names.isEmpty()) {
            panel->reject();
            return;
        }
        panel->setDirectory(folder);
        // Quotes keep several names apart in the one name field: Album and notes.txt become
        // "Album" "notes.txt".
        QStringList quoted;
        for (const QString& name : names)
            quoted << '"' + name + '"';
        panel->selectFile(quoted.join(' '));
        auto* buttons = panel->findChild<QDialogButtonBox*>();
        ASSERT_NE(buttons, nullptr);
        QPushButton* confirm = buttons->button(QDialogButtonBox::Open);
        ASSERT_NE(confirm, nullptr);
        confirm->click();
    });
}

TEST(FileDialogItems, TakesFoldersAndFilesTogether) {
    TestDir dir;
    dir.createFile("Album/1.jpg", "j");
    dir.createFile("notes.txt", "n");
    answerNextPanel(dir.path(), {"Album", "notes.txt"});
    QStringList chosen = FileDialog::openItems(nullptr, "Choisir", "Choisir", dir.path());
    // The order of the selection is not part of the contract, so it is sorted before comparing.
    chosen.sort();
    EXPECT_EQ(chosen, QStringList({dir.filePath("Album"), dir.filePath("notes.txt")}));

    answerNextPanel(dir.path(), {"Album"});
    EXPECT_EQ(FileDialog::openItems(nullptr, "Choisir", "Choisir", dir.path()), QStringList({dir.filePath("Album")}));

    answerNextPanel(dir.path(), {});
    EXPECT_EQ(FileDialog::openItems(nullptr, "Choisir", "Choisir", dir.path()), QStringList());
}

// A remembered folder that is gone or not made yet opens the panel in the nearest folder that
// exists, with nothing typed in its name field.
TEST(FileDialogItems, AMissingStartOpensAtTheNearestExistingFolderWithNoName) {
    TestDir dir;
    dir.createFolder("Photos");
    // Two levels are missing below Photos, so looking only at the direct parent would not be
    // enough.
    const QString missing = dir.filePath("Photos/Ferrolin/2026");
    for (int panel = 0; panel < 2; ++panel) {
        QString shownFolder, typedName;
        // Capturing by reference works here: the panel call below blocks within this same pass, so
        // both strings outlive the callback.
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            shownFolder = dialog->directory().absolutePath();
            if (auto* name = dialog->findChild<QLineEdit*>("fileNameEdit"))
                typedName = name->text();
            dialog->reject();
        });
        if (panel == 0)
            FileDialog::openFolder(nullptr, "Dossier", missing, "Choisir");
        else
            FileDialog::openItems(nullptr, "Choisir", "Choisir", missing);
        EXPECT_EQ(shownFolder, dir.filePath("Photos")) << panel;
        EXPECT_EQ(typedName, QString()) << panel;
    }
    // An existing folder is kept, a/b/c climbs three levels to the test folder, and a file gives
    // the folder it is in. Empty and relative paths go to the home folder, even "." which does
    // exist.
    const std::pair<QString, QString> cases[] = {
        {dir.filePath("Photos"), dir.filePath("Photos")},
        {dir.filePath("a/b/c"), dir.path()},
        {dir.createFile("Photos/x.pdf", "p"), dir.filePath("Photos")},
        {QString(), QDir::homePath()},
        {QStringLiteral("."), QDir::homePath()},
        {QStringLiteral("Photos"), QDir::homePath()},
    };
    for (const auto& [wanted, expected] : cases)
        EXPECT_EQ(FileDialog::startingFolder(wanted), expected) << wanted.toStdString();
}

} // namespace
