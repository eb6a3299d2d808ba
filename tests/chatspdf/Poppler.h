#pragma once
// What poppler's tools read back from a PDF: its text as pdftotext extracts it (what a search or a
// copy finds), where it puts each word, and a page as pdftoppm renders it; and the text MuPDF's
// tool reads.

#include <QImage>
#include <QList>
#include <QProcess>
#include <QRectF>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QString>
#include <QTemporaryDir>

namespace Poppler {

inline bool installed() {
    return !QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty() &&
           !QStandardPaths::findExecutable(QStringLiteral("pdftoppm")).isEmpty();
}

// The output of `program` with `arguments`, empty when it fails.
inline QByteArray run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        return {};
    return process.readAllStandardOutput();
}

// The text of the whole document, pages in turn.
inline QString text(const QString& pdf) {
    return QString::fromUtf8(
        run(QStringLiteral("pdftotext"),
            {QStringLiteral("-enc"), QStringLiteral("UTF-8"), pdf, QStringLiteral("-")}));
}

struct Word {
    int page = 0; // from 1
    QString text;
    QRectF box; // in points from the page's top left
};

// Each word with its box, as pdftotext -bbox lists them.
inline QList<Word> words(const QString& pdf) {
    const QString html = QString::fromUtf8(
        run(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")}));
    static const QRegularExpression tag(
        R"re(<page |<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re");
    QList<Word> found;
    int page = 0;
    for (auto match = tag.globalMatch(html); match.hasNext();) {
        const auto m = match.next();
        if (m.captured(0) == QLatin1String("<page ")) {
            ++page;
            continue;
        }
        QString word = m.captured(5);
        word.replace(QLatin1String("&lt;"), QLatin1String("<"))
            .replace(QLatin1String("&gt;"), QLatin1String(">"))
            .replace(QLatin1String("&quot;"), QLatin1String("\""))
            .replace(QLatin1String("&amp;"), QLatin1String("&"));
        const QPointF topLeft(m.captured(1).toDouble(), m.captured(2).toDouble());
        const QPointF bottomRight(m.captured(3).toDouble(), m.captured(4).toDouble());
        found.append({page, word, QRectF(topLeft, bottomRight)});
    }
    return found;
}

// Page `page` (from 1) rendered at `dpi`.
inline QImage render(const QString& pdf, int page, int dpi) {
    QTemporaryDir dir;
    const QString prefix = dir.filePath(QStringLiteral("page"));
    run(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QString::number(dpi),
                                     QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"),
                                     QString::number(page), QStringLiteral("-singlefile"), pdf, prefix});
    return QImage(prefix + QStringLiteral(".png"));
}

} // namespace Poppler

// What MuPDF's tool reads back from a PDF: readers built on MuPDF take a glyph's text from its font's
// character map only.
namespace MuPdf {

inline bool installed() {
    return !QStandardPaths::findExecutable(QStringLiteral("mutool")).isEmpty();
}

// The text of the whole document, pages in turn.
inline QString text(const QString& pdf) {
    return QString::fromUtf8(Poppler::run(
        QStringLiteral("mutool"), {QStringLiteral("draw"), QStringLiteral("-q"), QStringLiteral("-F"),
                                   QStringLiteral("txt"), QStringLiteral("-o"), QStringLiteral("-"), pdf}));
}

} // namespace MuPdf
