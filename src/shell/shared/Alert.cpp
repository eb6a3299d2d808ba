/*
 * Asks a question in a modal message box and returns the position of the chosen button in the
 * caller's list; while queued answers remain, it takes the next one and records the text without
 * showing a box.
 */
#include "shell/shared/Alert.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QPushButton>

namespace {

QList<int>& nextAnswers() {
    static QList<int> answers;
    return answers;
}

QStringList& asked() {
    static QStringList texts;
    return texts;
}

} // namespace

namespace Alert {

int ask(QWidget* parent, const QString& title, const QString& text, const QStringList& buttons, Style style) {
    if (!nextAnswers().isEmpty()) {
        asked() << title + QLatin1Char('\n') + text;
        return nextAnswers().takeFirst();
    }
    QMessageBox box(parent);
    box.setIcon(style == Style::critical  ? QMessageBox::Critical
                : style == Style::warning ? QMessageBox::Warning
                                          : QMessageBox::Information);
    box.setText(title);
    box.setInformativeText(text);
    QList<QAbstractButton*> made;
    // `made` keeps the order of `buttons`, so a position in it is the caller's index: with two
    // labels, a click on the second gives 1.
    for (const QString& label : buttons)
        made << box.addButton(label, made.isEmpty() ? QMessageBox::AcceptRole : QMessageBox::RejectRole);
    if (!made.isEmpty())
        box.setDefaultButton(qobject_cast<QPushButton*>(made.first()));
    box.exec();
    // indexOf gives -1 when no button of `made` was clicked.
    return int(made.indexOf(box.clickedButton()));
}

void setNextAnswersForTesting(const QList<int>& answers) {
    nextAnswers() = answers;
    asked().clear();
}

QStringList askedForTesting() { return asked(); }

} // namespace Alert
