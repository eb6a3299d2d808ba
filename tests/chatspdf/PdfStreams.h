#pragma once
// The deflated streams of a PDF, for the tests that read what its pages and fonts say.

#include <QByteArray>
#include <QList>
#include <QRegularExpression>
#include <QString>

// Every stream of `pdf` that inflates, inflated, in the file's order; others (pictures) are left out.
inline QList<QByteArray> inflatedStreams(const QByteArray& pdf) {
    QList<QByteArray> streams;
    static const QRegularExpression starts(R"(stream\r?\n)");
    for (auto match = starts.globalMatch(QString::fromLatin1(pdf)); match.hasNext();) {
        const auto found = match.next();
        const qsizetype end = pdf.indexOf("endstream", found.capturedEnd());
        // Only zlib data (its first byte 0x78) is inflated: a picture's JPEG is not.
        if (end < 0 || pdf.at(found.capturedEnd()) != '\x78')
            continue;
        // qUncompress wants the expected size in front of the zlib data.
        const QByteArray content = qUncompress(QByteArray::fromHex("00100000") +
                                               pdf.mid(found.capturedEnd(), end - found.capturedEnd()));
        if (!content.isEmpty())
            streams << content;
    }
    return streams;
}
