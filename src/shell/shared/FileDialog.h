#pragma once
// The open and save panels of the pages. Tests give the answers of the next panels instead of
// showing them (the panel is then never opened).

#include <QList>
#include <QString>
#include <QStringList>

class QWidget;

namespace FileDialog {

// Every panel opens in the nearest existing folder at or above the one asked (the home folder when
// none is, or none is given), with an empty name field: a remembered folder that is gone, or not
// made yet, never opens the panel in the process's working folder with its name typed in. A
// relative folder counts as none.
QString startingFolder(const QString& wanted);

// Files to open, several when `multiple`; empty when the user cancels.
// `nameFilters` in Qt's form, e.g. "Images (*.jpg *.png)".
QStringList openFiles(QWidget* parent, const QString& title, const QString& startFolder,
                      const QStringList& nameFilters = {}, bool multiple = true);

// Several files and folders in one panel; empty when the user cancels. `prompt` is the title of
// the confirm button; `nameFilters` narrow the files shown (folders always show).
QStringList openItems(QWidget* parent, const QString& title, const QString& prompt, const QString& startFolder,
                      const QStringList& nameFilters = {});

// One folder; empty when the user cancels. `prompt`, when given, is the title of the confirm button.
QString openFolder(QWidget* parent, const QString& title, const QString& startFolder, const QString& prompt = {});

// Where to save; `suggested` is the proposed path (folder and name), or a name alone, which the
// panel proposes in the folder the last save of this run went to, else in Documents; empty when
// the user cancels.
QString saveFile(QWidget* parent, const QString& title, const QString& suggested, const QStringList& nameFilters = {});

// The answers of the next panels, in order (an empty list stands for a cancelled panel). For tests.
void setNextAnswersForTesting(const QList<QStringList>& answers);
// The folders the panels opened (or would have opened) in, since the last call. For tests.
QStringList takeStartsForTesting();
// Forgets the answers, the starts and the folder of the last save. For tests.
void resetForTesting();

} // namespace FileDialog
