#pragma once
// A page that works on a folder the user can change (the folder to copy, the folder to examine)
// says when that folder is not there, a default one never made on a fresh account or a disk taken
// away, and offers another, rather than take the missing folder for an empty one.

#include <QString>

#include <functional>

class QBoxLayout;

namespace MissingFolder {

// True when nothing at `folder` leads to a folder (links followed), whatever the bytes of its name.
bool isMissing(const QString& folder);

// Adds the page's `sentence` to `column`, and under it the button "Choisir un autre dossier" that
// calls `chooseAnother`; they are named `<name>Message` and `<name>Button`.
void show(QBoxLayout* column, const QString& sentence, const QString& name,
          std::function<void()> chooseAnother);

} // namespace MissingFolder
