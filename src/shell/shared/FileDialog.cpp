#include "shell/shared/FileDialog.h"

#include <QFileDialog>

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

} // namespace

namespace FileDialog {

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

QString openFolder(QWidget* parent, const QString& title, const QString& startFolder) {
    if (auto answer = takeTestAnswer())
        return answer->value(0);
    return QFileDialog::getExistingDirectory(parent, title, startFolder);
}

QString saveFile(QWidget* parent, const QString& title, const QString& suggested, const QStringList& nameFilters) {
    if (auto answer = takeTestAnswer())
        return answer->value(0);
    return QFileDialog::getSaveFileName(parent, title, suggested, nameFilters.join(QStringLiteral(";;")));
}

void setNextAnswersForTesting(const QList<QStringList>& answers) { nextAnswers() = answers; }

} // namespace FileDialog
