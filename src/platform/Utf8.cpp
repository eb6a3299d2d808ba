/*
 * Decodes bytes to text only when all are valid UTF-8; percent escapes become raw bytes first and
 * then pass the same check.
 */
#include "platform/Utf8.h"

#include <QByteArray>
#include <QStringDecoder>

namespace Utf8 {

namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

std::optional<QString> strict(QByteArrayView bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // decode() converts lazily: assigning to a QString runs it, so hasError() must come after.
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

std::optional<QString> percentDecoded(const QString& text) {
    if (!text.contains(u'%'))
        return text;
    const QByteArray raw = text.toUtf8();
    QByteArray bytes;
    bytes.reserve(raw.size());
    for (qsizetype i = 0; i < raw.size(); ++i) {
        if (raw.at(i) != '%') {
            bytes.append(raw.at(i));
            continue;
        }
        // For "%4", 0 + 2 >= 2 refuses the cut-off escape.
        if (i + 2 >= raw.size())
            return std::nullopt;
        const int high = hexValue(raw.at(i + 1));
        const int low = hexValue(raw.at(i + 2));
        if (high < 0 || low < 0)
            return std::nullopt;
        bytes.append(char(high * 16 + low));
        i += 2;
    }
    // Checked only once whole, since one character may span escapes: "%C3%A9" gives 0xC3 and 0xA9,
    // then "é".
    return strict(bytes);
}

} // namespace Utf8
