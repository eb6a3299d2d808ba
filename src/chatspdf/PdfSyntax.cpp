/*
 * Each function builds one PDF value as a new byte string, in plain ASCII whatever the text given,
 * and shares no state.
 */
#include "chatspdf/PdfSyntax.h"

#include <QDateTime>

#include <cstdlib>

namespace PdfSyntax {

QByteArray reference(int object) {
    QByteArray out;
    putInt(out, object);
    out += " 0 R";
    return out;
}

QByteArray textString(QStringView text) {
    QByteArray out = "<FEFF";
    // A character past the first 65,536 goes out as its two surrogates, eight digits in all.
    for (const QChar c : text)
        putHex4(out, c.unicode());
    return out + '>';
}

QByteArray date(const QDateTime& when) {
    const QDateTime local = when.toLocalTime();
    const int offset = local.offsetFromUtc() / 60;
    QByteArray out = "(D:" + local.toString(QStringLiteral("yyyyMMddHHmmss")).toLatin1();
    // The sign is written apart from the absolute minutes, so an offset of -210 gives -03'30'.
    out += offset == 0 ? QByteArray("Z")
                       : QString::asprintf("%c%02d'%02d'", offset < 0 ? '-' : '+', std::abs(offset) / 60,
                                           std::abs(offset) % 60)
                             .toLatin1();
    return out + ')';
}

QByteArray nameOf(const QString& text) {
    QByteArray out;
    for (const QChar c : text)
        if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'-')
            out += char(c.unicode());
    // A family name wholly in Chinese keeps no character above, and an empty name would leave a
    // bare slash.
    return out.isEmpty() ? QByteArray("Font") : out;
}

} // namespace PdfSyntax
