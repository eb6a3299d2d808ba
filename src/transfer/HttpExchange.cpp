/*
 * Turns the bytes received on one connection into a decision and builds the bytes of the answer,
 * with no socket, file or changing state of its own. The caller passes its growing buffer to
 * read() until that returns something other than incomplete, then gives the path to route() and,
 * for a file, the Range value and the opened file's size to byteRange(). The result picks the head
 * to send. File contents are streamed by the caller, while the list page travels inside its
 * response.
 */
#include "transfer/HttpExchange.h"

#include "platform/Utf8.h"

#include <algorithm>
#include <limits>

namespace {

const QByteArray lineEnd = QByteArrayLiteral("\r\n");
const QByteArray headerEnd = QByteArrayLiteral("\r\n\r\n");

// The ampersand must go first, or the one in the entity written for "<" would be escaped again.
// Quotes are left alone, so the result fits text between tags, not attribute values.
QByteArray htmlText(const QString& text) {
    QString escaped = text;
    escaped.replace(u'&', QStringLiteral("&amp;"));
    escaped.replace(u'<', QStringLiteral("&lt;"));
    return escaped.toUtf8();
}

} // namespace

namespace HttpExchange {

Reading read(const QByteArray& buffer, Request& request) {
    const qsizetype lineLength = buffer.indexOf(lineEnd);
    if (lineLength < 0)
        return buffer.size() >= maxHeaderBytes ? Reading::drop : Reading::incomplete;
    // Checked even when the line has ended, so that a 9000-byte line arriving in one read is
    // judged as it would be in small pieces.
    if (lineLength + lineEnd.size() > maxHeaderBytes)
        return Reading::drop;

    // A line that cannot be decoded becomes an empty one, which has no words and is dropped below.
    const QStringList words =
        Utf8::strict(buffer.left(lineLength)).value_or(QString()).split(u' ', Qt::SkipEmptyParts);
    if (words.size() < 2)
        return Reading::drop;

    // A request line alone, ended by the blank line, has no header fields.
    const qsizetype end = buffer.indexOf(headerEnd, lineLength);
    if (end < 0)
        return buffer.size() >= maxHeaderBytes ? Reading::tooLarge : Reading::incomplete;
    if (end + headerEnd.size() > maxHeaderBytes)
        return Reading::tooLarge;
    request.method = words.at(0);
    request.path = words.at(1);
    request.range.reset();
    int ranges = 0;
    // The search for the blank line starts at the request line's own line end, so without fields
    // end equals lineLength and the length here would be -2.
    const QByteArray fields =
        end > lineLength ? buffer.mid(lineLength + 2, end - lineLength - 2) : QByteArray();
    // Splitting at the line feed can leave a carriage return at the end of a line; trimmed() takes
    // it off the value.
    for (const QByteArray& line : fields.split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon < 0 || line.left(colon).trimmed().toLower() != "range")
            continue;
        if (++ranges == 1)
            request.range = line.mid(colon + 1).trimmed();
    }
    if (ranges > 1) // two fields disagree, or repeat: neither is taken
        request.range.reset();
    return Reading::complete;
}

namespace {

// A run of decimal digits, within the 64-bit range; no value for anything else.
std::optional<qint64> digits(const QByteArray& text) {
    if (text.isEmpty())
        return std::nullopt;
    qint64 value = 0;
    for (const char c : text) {
        // Tested before multiplying, as signed overflow is undefined: after 922337203685477580 a 7
        // still fits and gives the maximum, an 8 is refused.
        if (c < '0' || c > '9' || value > (std::numeric_limits<qint64>::max() - (c - '0')) / 10)
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

} // namespace

ByteRange byteRange(const std::optional<QByteArray>& field, qint64 size) {
    if (!field)
        return {};
    const qsizetype equals = field->indexOf('=');
    if (equals < 0 || field->left(equals).trimmed().toLower() != "bytes")
        return {};
    const QByteArray spec = field->mid(equals + 1).trimmed();
    const qsizetype dash = spec.indexOf('-');
    if (dash < 0 || spec.contains(','))
        return {};
    const QByteArray start = spec.left(dash).trimmed();
    const QByteArray end = spec.mid(dash + 1).trimmed();
    if (start.isEmpty()) { // the last N bytes
        const auto length = digits(end);
        if (!length)
            return {};
        if (*length == 0 || size == 0)
            return {ByteRange::Kind::unsatisfiable};
        // For "bytes=-500", a file of 1000 bytes gives 500 to 999; one of 200 bytes gives 0 to
        // 199, as the length is cut to the size.
        return {ByteRange::Kind::part, size - std::min(*length, size), size - 1};
    }
    const auto first = digits(start);
    // An open end becomes the largest number, which the final line cuts to the last byte:
    // "bytes=500-" of 1000 bytes gives 500 to 999.
    const auto last = end.isEmpty() ? std::optional<qint64>(std::numeric_limits<qint64>::max()) : digits(end);
    if (!first || !last || *last < *first)
        return {};
    // An empty file always ends here, so size - 1 below cannot be negative.
    if (*first >= size)
        return {ByteRange::Kind::unsatisfiable};
    return {ByteRange::Kind::part, *first, std::min(*last, size - 1)};
}

QByteArray contentDisposition(const QString& name) {
    // Control characters are left out of both forms, as quotedName leaves them out.
    QString exact;
    for (const QChar c : name)
        if (c.unicode() >= 32 && c.unicode() != 127)
            exact.append(c);
    // The ASCII form: accents written apart and dropped, any other character as "_".
    QString ascii;
    bool plain = true;
    for (const QChar c : exact.normalized(QString::NormalizationForm_D)) {
        if (c.unicode() < 128) {
            ascii.append(c);
            continue;
        }
        plain = false;
        // A character beyond 16 bits is two surrogates; skipping the low one gives a single "_"
        // for it.
        if (c.category() != QChar::Mark_NonSpacing && !c.isLowSurrogate())
            ascii.append(u'_');
    }
    // "été.pdf" gives "ete.pdf" here, and the exact name follows as %C3%A9t%C3%A9.pdf.
    QByteArray value = "attachment; filename=" + quotedName(ascii);
    if (!plain) // the exact name, escaped as RFC 8187 says
        value += "; filename*=UTF-8''" + exact.toUtf8().toPercentEncoding("!#$&+^`|~");
    return value;
}

std::optional<qint64> parseInteger(const QString& text) {
    qsizetype i = 0;
    bool negative = false;
    if (!text.isEmpty() && (text.at(0) == u'+' || text.at(0) == u'-')) {
        negative = text.at(0) == u'-';
        i = 1;
    }
    if (i == text.size())
        return std::nullopt;
    // Accumulated as a negative number, which reaches the lowest value of the range too.
    qint64 value = 0;
    constexpr qint64 lowest = std::numeric_limits<qint64>::min();
    for (; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (c < '0' || c > '9')
            return std::nullopt;
        const int digit = c - '0';
        // Tested before multiplying: after -922337203685477580 a digit 8 reaches the lowest value
        // exactly, a 9 is refused.
        if (value < (lowest + digit) / 10)
            return std::nullopt;
        value = value * 10 - digit;
    }
    if (negative)
        return value;
    // The lowest value has no positive counterpart: -9223372036854775808 is accepted, the same
    // digits without the minus are not.
    if (value == lowest)
        return std::nullopt;
    return -value;
}

Route route(const QString& received, const QString& token, qsizetype fileCount) {
    if (token.isEmpty())
        return {};
    const QString path = percentDecoded(received).value_or(received);
    const QString prefix = u'/' + token;
    if (!path.startsWith(prefix))
        return {};
    const QString rest = path.mid(prefix.size());
    if (rest.isEmpty() || rest == QLatin1String("/"))
        return {Route::Kind::index};
    // Also turns away a path that merely begins with the token, such as the token followed by "x".
    if (!rest.startsWith(QLatin1String("/f/")))
        return {};
    // A missing number, as in "/f/", parses to nothing. With 3 files only 0 to 2 pass, so the
    // caller can index its list with the position directly.
    const auto number = parseInteger(rest.mid(3));
    if (!number || *number < 0 || *number >= fileCount)
        return {};
    return {Route::Kind::file, qsizetype(*number)};
}

QByteArray quotedName(const QString& name) {
    QString inner;
    inner.reserve(name.size());
    for (const QChar c : name) {
        const char16_t u = c.unicode();
        // Dropping carriage return and line feed keeps a name from ending its header line early.
        if (u < 32 || u == 127)
            continue;
        if (u == '\\' || u == '"')
            inner.append(u'\\');
        inner.append(c);
    }
    return '"' + inner.toUtf8() + '"';
}

QByteArray indexPage(const QStringList& names, const QString& token, const QString& heading) {
    QByteArray page;
    page += "<!doctype html><html><head><meta charset=\"utf-8\">"
            "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
    page += "<title>Ferrolin</title></head>\n";
    page += "<body style=\"background:#0B0D14;margin:0;padding:24px;\">\n";
    page += "<h2 style=\"font-family:-apple-system,sans-serif;color:#F2F4F8;\">";
    page += htmlText(heading);
    page += "</h2>\n";
    for (qsizetype i = 0; i < names.size(); ++i) {
        // The link carries the position, not the name, so names need no URL escaping. route()
        // reads the same number back, which requires names in the order of the served list.
        page += "<a href=\"/" + token.toUtf8() + "/f/" + QByteArray::number(i) +
                "\" style=\"display:block;padding:14px 16px;margin:10px 0;background:#151926;"
                "color:#5CF2C4;border-radius:14px;text-decoration:none;"
                "font-family:-apple-system,sans-serif;font-size:17px;border:1px solid #5CF2C4;\">";
        page += QStringLiteral("\u2B07\uFE0F ").toUtf8();
        page += htmlText(names.at(i));
        page += "</a>";
    }
    page += "\n</body></html>";
    return page;
}

// The page is already UTF-8, so its size counts bytes, as Content-Length must, and not characters.
QByteArray indexResponse(const QByteArray& page) {
    return "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
           QByteArray::number(page.size()) + "\r\nConnection: close\r\n\r\n" + page;
}

// Ends at the blank line: it answers HEAD as it is, and for GET the caller must send exactly
// `size` bytes after it.
QByteArray fileHead(qint64 size, const QString& name) {
    return "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
           QByteArray::number(size) +
           "\r\nAccept-Ranges: bytes\r\nContent-Disposition: " + contentDisposition(name) +
           "\r\nConnection: close\r\n\r\n";
}

// Needs a range of kind `part`. Both ends are included, hence the + 1: 500 to 999 of 1000 bytes
// gives length 500 and "bytes 500-999/1000".
QByteArray partialFileHead(const ByteRange& range, qint64 size, const QString& name) {
    return "HTTP/1.1 206 Partial Content\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
           QByteArray::number(range.last - range.first + 1) + "\r\nContent-Range: bytes " +
           QByteArray::number(range.first) + '-' + QByteArray::number(range.last) + '/' +
           QByteArray::number(size) +
           "\r\nAccept-Ranges: bytes\r\nContent-Disposition: " + contentDisposition(name) +
           "\r\nConnection: close\r\n\r\n";
}

// The asterisk stands in place of a range; the size after it lets the client ask again within the
// file.
QByteArray rangeNotSatisfiableResponse(qint64 size) {
    return "HTTP/1.1 416 Range Not Satisfiable\r\nContent-Range: bytes */" + QByteArray::number(size) +
           "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
}

// The methods listed under Allow must match those the caller accepts.
QByteArray methodNotAllowedResponse() {
    return QByteArrayLiteral("HTTP/1.1 405 Method Not Allowed\r\nAllow: GET, HEAD\r\nContent-Length: "
                             "0\r\nConnection: close\r\n\r\n");
}

QByteArray notFoundResponse() {
    return QByteArrayLiteral("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
}

// Meant for a request whose first line was usable; without one, read() reports drop and nothing is
// answered.
QByteArray tooLargeResponse() {
    return QByteArrayLiteral(
        "HTTP/1.1 431 Request Header Fields Too Large\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
}

} // namespace HttpExchange
