#pragma once
// What a page adds to its result when some of the files it was to put in the Trash could not go
// there (no usable Trash, a read-only folder): how many stayed where they were.

#include <QString>

namespace TrashText {

QString stayed(qsizetype count);

} // namespace TrashText
