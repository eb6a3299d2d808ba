#include "shell/shared/FileDialog.h"

#include "platform/FileNames.h"
#include "platform/FileStatus.h"
#include "platform/Paths.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

#include <optional>
#include <utility>

namespace {

QList<QStringList>& nextAnswers() {
    static QList<QStringList> answers;
    return answers;
}

// The folder the last save panel of this run was answered in.
QString& lastSaveFolder() {
    static QString folder;
    return folder;
}

QStringList& starts() {
    static QStringList folders;
    return folders;
}

// Where a panel asked to start at `wanted` opens, noted for tests.
QString start(const QString& wanted) {
    const QString folder = FileDialog::startingFolder(wanted);
    starts() << folder;
    return folder;
}

// The paths of the URLs a panel answers, by their bytes: a panel of the desktop's portal writes
// a name that is not UTF-8 as its bytes, which its path keeps.
QStringList pathsOf(const QList<QUrl>& urls) {
    QStringList paths;
    for (const QUrl& url : urls)
        if (const QString path = FileNames::pathOf(url); !path.isEmpty())
            paths << path;
    return paths;
}

std::optional<QStringList> takeTestAnswer() {
    if (nextAnswers().isEmpty())
        return std::nullopt;
    return nextAnswers().takeFirst();
}

// The panel of Qt itself, whose confirm button takes folders as well as files: a folder is
// entered by a double click and chosen by the button.
class ItemsDialog : public QFileDialog {
public:
    using QFileDialog::QFileDialog;

protected:
    void accept() override {
        if (!selectedFiles().isEmpty())
            QDialog::accept();
    }
};

} // namespace

namespace FileDialog {

QString startingFolder(const QString& wanted) {
    // A relative folder would be taken from the process's working folder.
    if (wanted.isEmpty() || QDir::isRelativePath(wanted))
        return QDir::homePath();
    QString folder = QDir::cleanPath(QDir(wanted).absolutePath());
    while (!QFileInfo(folder).isDir()) {
        const QString parent = QFileInfo(folder).path();
        if (parent == folder)
            return QDir::homePath();
        folder = parent;
    }
    return folder;
}

QStringList openItems(QWidget* parent, const QString& title, const QString& prompt,
                      const QString& startFolder, const QStringList& nameFilters) {
    const QString folder = start(startFolder);
    if (auto answer = takeTestAnswer())
        return *answer;
    ItemsDialog dialog(parent, title, folder);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    if (!nameFilters.isEmpty())
        dialog.setNameFilters(nameFilters);
    dialog.setLabelText(QFileDialog::Accept, prompt);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    QStringList chosen;
    for (const QString& path : pathsOf(dialog.selectedUrls())) {
        if (FileStatus::ofTarget(path))
            chosen << path;
    }
    return chosen;
}

QStringList openFiles(QWidget* parent, const QString& title, const QString& startFolder,
                      const QStringList& nameFilters, bool multiple) {
    const QString folder = start(startFolder);
    if (auto answer = takeTestAnswer())
        return *answer;
    const QString filter = nameFilters.join(QStringLiteral(";;"));
    if (multiple)
        return pathsOf(QFileDialog::getOpenFileUrls(parent, title, FileNames::urlOf(folder), filter));
    return pathsOf({QFileDialog::getOpenFileUrl(parent, title, FileNames::urlOf(folder), filter)});
}

QString openFolder(QWidget* parent, const QString& title, const QString& startFolder, const QString& prompt) {
    const QString folder = start(startFolder);
    if (auto answer = takeTestAnswer())
        return answer->value(0);
    if (prompt.isEmpty())
        return FileNames::pathOf(QFileDialog::getExistingDirectoryUrl(parent, title, FileNames::urlOf(folder)));
    // Qt's own panel: the system's one takes no title for its button.
    QFileDialog dialog(parent, title, folder);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    dialog.setLabelText(QFileDialog::Accept, prompt);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return pathsOf(dialog.selectedUrls()).value(0);
}

QString saveFile(QWidget* parent, const QString& title, const QString& suggested,
                 const QStringList& nameFilters) {
    // The suggested name is kept; only its folder moves up to one that exists. A name without a
    // folder of its own starts where the last save went, or in Documents.
    const QFileInfo wanted(suggested);
    const bool hasFolder = !suggested.isEmpty() && QDir::isAbsolutePath(suggested);
    const QString lastFolder = lastSaveFolder().isEmpty() ? Paths::documents() : lastSaveFolder();
    const QString folder = start(hasFolder ? wanted.path() : lastFolder);
    auto answer = takeTestAnswer();
    if (!answer) {
        const QString path = wanted.fileName().isEmpty() ? folder : QDir(folder).filePath(wanted.fileName());
        answer = QStringList{FileNames::pathOf(QFileDialog::getSaveFileUrl(
            parent, title, FileNames::urlOf(path), nameFilters.join(QStringLiteral(";;"))))};
    }
    const QString chosen = answer->value(0);
    if (!chosen.isEmpty())
        lastSaveFolder() = QFileInfo(chosen).path();
    return chosen;
}

void setNextAnswersForTesting(const QList<QStringList>& answers) { nextAnswers() = answers; }

QStringList takeStartsForTesting() {
    return std::exchange(starts(), {});
}

void resetForTesting() {
    nextAnswers().clear();
    starts().clear();
    lastSaveFolder().clear();
}

} // namespace FileDialog
