#pragma once
// What the Wi-Fi file server says on one connection, without the connection itself: reading a
// request from the bytes gathered so far, routing its path, and the bytes of each response.
//
// The protocol is a small part of HTTP/1.1: one request per connection, the request line and the
// Range field are looked at (the other header fields are read to their end and bounded, never
// interpreted), and every response closes the connection. Nothing is served outside "/<token>":
// the file list page at "/<token>" and "/<token>/", and the file at position n of the list at
// "/<token>/f/<n>", to GET and HEAD alone; a single byte range of a file is served on request,
// so that a download cut off can resume.

#include "platform/Utf8.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace HttpExchange {

// The request line must end within this many bytes, and so must the whole header block.
inline constexpr qsizetype maxHeaderBytes = 8192;

struct Request {
    QString method;
    QString path; // as received, escapes not decoded
    // The value of the Range field, when there is exactly one.
    std::optional<QByteArray> range;
};

enum class Reading {
    incomplete, // wait for more bytes
    complete,   // the request and its header block have arrived
    drop,       // close without an answer: no request line within the bound, or one word only
    tooLarge,   // a request line, but a header block beyond the bound: answer 431
};

// Looks at the bytes gathered so far; fills `request` when the reading is complete. The
// outcome depends only on the bytes, never on how they were cut into reads.
Reading read(const QByteArray& buffer, Request& request);

struct Route {
    enum class Kind { notFound, index, file };
    Kind kind = Kind::notFound;
    qsizetype position = -1; // for `file`: the file's position in the list
};

// Where a path leads for the current token and number of files. An empty token (a stopped
// server) leads nowhere. Percent escapes are decoded first (as UTF-8; a path whose escapes do
// not decode is compared as received); the comparison with the token is exact.
Route route(const QString& path, const QString& token, qsizetype fileCount);

// Percent escapes decoded as UTF-8; nothing for a malformed escape or bytes that are not UTF-8.
using Utf8::percentDecoded;

// A base-10 integer: digits with at most one leading "+" or "-", nothing else, in the 64-bit
// signed range.
std::optional<qint64> parseInteger(const QString& text);

// The name between double quotes for a header: backslash and double quote escaped by a
// backslash, control characters (0 to 31 and 127) left out, everything else as UTF-8.
QByteArray quotedName(const QString& name);

// The part of a file of `size` bytes a Range field asks for (RFC 9110, 14.1): one range of bytes
// ("bytes=0-499", "bytes=500-", "bytes=-500"), its end kept within the file. Anything else (several
// ranges, another unit, a malformed value) is answered with the whole file, as the RFC allows; a
// range that starts at or beyond the end cannot be satisfied.
struct ByteRange {
    enum class Kind { whole, part, unsatisfiable };
    Kind kind = Kind::whole;
    qint64 first = 0; // for `part`: the first and last bytes served, both included
    qint64 last = 0;
};
ByteRange byteRange(const std::optional<QByteArray>& field, qint64 size);

// The Content-Disposition field's value for a download named `name` (RFC 6266): the name in
// ASCII (accents dropped, other characters as "_") between quotes, and the exact name in UTF-8
// beside it when it is not plain ASCII.
QByteArray contentDisposition(const QString& name);

// The file list page: its heading (in the interface language) and the files' names.
QByteArray indexPage(const QStringList& names, const QString& token, const QString& heading);

QByteArray indexResponse(const QByteArray& page);
// The head of a whole file (200), or of the part `range` of a file of `size` bytes (206).
QByteArray fileHead(qint64 size, const QString& name);
QByteArray partialFileHead(const ByteRange& range, qint64 size, const QString& name);
QByteArray rangeNotSatisfiableResponse(qint64 size);
QByteArray methodNotAllowedResponse();
QByteArray notFoundResponse();
QByteArray tooLargeResponse();

} // namespace HttpExchange
