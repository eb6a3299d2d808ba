#include "shell/shared/FileDialog.h"

#include <QFileDialog>
#include <QFileInfo>

#include <optional>

namespace {

QList<QStringList>& nextAnswers() {
    static QList<QStringList> answers;
    return answers;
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

QStringList openItems(QWidget* parent, const QString& title, const QString& prompt, const QString& startFolder,
                      const QStringList& nameFilters) {
    if (auto answer = takeTestAnswer())
        return *answer;
    ItemsDialog dialog(parent, title, startFolder);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    if (!nameFilters.isEmpty())
        dialog.setNameFilters(nameFilters);
    dialog.setLabelText(QFileDialog::Accept, prompt);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    QStringList chosen;
    for (const QString& path : dialog.selectedFiles()) {
        if (QFileInfo::exists(path))
            chosen << path;
    }
    return chosen;
}

QStringList openFiles(QWidget* parent, const QString& title, const QString& startFolder,
                      const QStringList& nameFilters, bool multiple) {
    if (auto answer = takeTestAnswer())
        return *answer;
    const QString filter = nameFilters.join(QStringLiteral(";;"));
    if (multiple)
        return QFileDialog::getOpenFileNames(parent, title, startFolder, filter);
    const QString one = QFileDialog::getOpenFileName(parent, title, startFolder, filter);
    return one.isEmpty() ? QStringList() : QStringList{one};
}

QString openFolder(QWidget* parent, const QString& title, const QString& startFolder, const QString& prompt) {
    if (auto answer = takeTestAnswer())
        return answer->value(0);
    if (prompt.isEmpty())
        return QFileDialog::getExistingDirectory(parent, title, startFolder);
    // Qt's own panel: the system's one takes no title for its button.
    QFileDialog dialog(parent, title, startFolder);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    dialog.setLabelText(QFileDialog::Accept, prompt);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.selectedFiles().value(0);
}

QString saveFile(QWidget* parent, const QString& title, const QString& suggested, const QStringList& nameFilters) {
    if (auto answer = takeTestAnswer())
        return answer->value(0);
    return QFileDialog::getSaveFileName(parent, title, suggested, nameFilters.join(QStringLiteral(";;")));
}

void setNextAnswersForTesting(const QList<QStringList>& answers) { nextAnswers() = answers; }

} // namespace FileDialog
