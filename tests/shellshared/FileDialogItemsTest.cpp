#include "shell/shared/FileDialog.h"
#include "support/TestDir.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QFileDialog>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Answers the panel that is about to open: selects `names` in `folder` and confirms, or
// cancels when `names` is empty.
void answerNextPanel(const QString& folder, const QStringList& names) {
    QTimer::singleShot(0, [folder, names] {
        auto* panel = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(panel, nullptr);
        if (names.isEmpty()) {
            panel->reject();
            return;
        }
        panel->setDirectory(folder);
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
    chosen.sort();
    EXPECT_EQ(chosen, QStringList({dir.filePath("Album"), dir.filePath("notes.txt")}));

    answerNextPanel(dir.path(), {"Album"});
    EXPECT_EQ(FileDialog::openItems(nullptr, "Choisir", "Choisir", dir.path()), QStringList({dir.filePath("Album")}));

    answerNextPanel(dir.path(), {});
    EXPECT_EQ(FileDialog::openItems(nullptr, "Choisir", "Choisir", dir.path()), QStringList());
}

} // namespace
