#pragma once
// Folders that the phone owner's other computer shows as one file (a Photos library, an
// application, a document bundle): the pages that walk folders never open them up into their
// files. The one list of their extensions, for every walk.

#include <QString>

namespace PackageFolders {

// True when a folder of that name is a package (the extension, in any case, is on the list).
bool isPackageName(const QString& name);

} // namespace PackageFolders
