#pragma once
// Strict UTF-8 decoding, for bytes from outside (a request path, a link in an export, a stored
// secret) that are to be taken as text only when they are valid UTF-8 throughout.

#include <QByteArrayView>
#include <QString>

#include <optional>

namespace Utf8 {

// The text of the bytes, or no value when any of them is not valid UTF-8. A byte order mark at
// the start is dropped.
std::optional<QString> strict(QByteArrayView bytes);

// Percent escapes decoded as UTF-8; no value for a "%" without two hexadecimal digits after it,
// or for decoded bytes that are not UTF-8.
std::optional<QString> percentDecoded(const QString& text);

} // namespace Utf8
