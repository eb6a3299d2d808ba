#pragma once
// The sentence a page shows for the files it needed and could not read (a picture too damaged or
// too large to decode, a PDF its parser refuses): how many, and their names, so that none is left
// out in silence.

#include <QString>
#include <QStringList>

namespace UnreadFiles {

// The names shown at most; the others are counted.
inline constexpr qsizetype shownNames = 5;

// "2 fichiers illisibles : a.heic, b.jpg" in the interface language; empty for no file.
QString sentence(const QStringList& names);

// What stands in a document where the picture `name` could not be placed.
QString inPlaceOf(const QString& name);

} // namespace UnreadFiles
