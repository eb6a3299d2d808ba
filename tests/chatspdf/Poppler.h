#pragma once
// What poppler's tools read back from a PDF: its text as pdftotext extracts it (what a search or a
// copy finds), where it puts each word, and a page as pdftoppm renders it; and the text MuPDF's
// tool reads.

#include <QColor>
#include <QHash>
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

// The text of the whole document, pages in turn, in the UTF-8 the tool writes.
inline QByteArray textBytes(const QString& pdf) {
    return Poppler::run(QStringLiteral("mutool"),
                        {QStringLiteral("draw"), QStringLiteral("-q"), QStringLiteral("-F"),
                         QStringLiteral("txt"), QStringLiteral("-o"), QStringLiteral("-"), pdf});
}

inline QString text(const QString& pdf) {
    return QString::fromUtf8(textBytes(pdf));
}

// A glyph as MuPDF draws it: its text from the font's character map, its origin on the baseline and
// its advance in points (from the page's bottom left), and the colour it is filled with, invalid
// when it is drawn invisible (over a picture or a shape) or stroked only.
struct Glyph {
    int page = 0; // from 1
    QString text;
    QPointF origin;
    qreal advance = 0;
    qreal size = 0; // of its font, in points
    QColor colour;
};

// Every glyph of text of the document, visible or not, as `mutool trace` lists them; a glyph filled
// and stroked (a face made bold) is listed once.
inline QList<Glyph> glyphs(const QString& pdf) {
    const QString trace =
        QString::fromUtf8(Poppler::run(QStringLiteral("mutool"), {QStringLiteral("trace"), pdf}));
    static const QRegularExpression tag(
        R"re(<page number="(\d+)"|<(fill_text|stroke_text|clip_text|clip_stroke_text|ignore_text)([^>]*)>|<span [^>]*trm="([^"]*)"|<g unicode="([^"]*)" glyph="[^"]*" x="([^"]*)" y="([^"]*)" adv="([^"]*)")re");
    static const QRegularExpression filled(R"re(color="([^"]*)")re");
    QList<Glyph> found;
    QHash<QString, qsizetype> seen; // page, origin and text: a glyph stroked over its fill
    int page = 0;
    QColor colour;
    qreal size = 0;
    for (auto match = tag.globalMatch(trace); match.hasNext();) {
        const auto m = match.next();
        if (!m.captured(1).isEmpty()) {
            page = m.captured(1).toInt();
        } else if (!m.captured(2).isEmpty()) {
            // In grey (a page's black, which it starts with) or in red, green and blue.
            const QStringList values =
                filled.match(m.captured(3)).captured(1).split(u' ', Qt::SkipEmptyParts);
            const QStringList rgb =
                values.size() == 1 ? QStringList{values[0], values[0], values[0]} : values;
            colour = m.captured(2) == QLatin1String("fill_text") && rgb.size() == 3
                         ? QColor::fromRgbF(rgb[0].toFloat(), rgb[1].toFloat(), rgb[2].toFloat())
                         : QColor();
        } else if (!m.captured(4).isEmpty()) {
            size = m.captured(4).split(u' ').value(0).toDouble();
        } else {
            QString text = m.captured(5);
            text.replace(QLatin1String("&lt;"), QLatin1String("<"))
                .replace(QLatin1String("&gt;"), QLatin1String(">"))
                .replace(QLatin1String("&quot;"), QLatin1String("\""))
                .replace(QLatin1String("&apos;"), QLatin1String("'"))
                .replace(QLatin1String("&amp;"), QLatin1String("&"));
            const QPointF origin(m.captured(6).toDouble(), m.captured(7).toDouble());
            const QString key = QStringLiteral("%1 %2 %3 ").arg(page).arg(origin.x()).arg(origin.y()) + text;
            if (const auto known = seen.constFind(key); known != seen.constEnd()) {
                if (colour.isValid())
                    found[*known].colour = colour;
                continue;
            }
            seen.insert(key, found.size());
            found.append({page, text, origin, m.captured(8).toDouble() * size, size, colour});
        }
    }
    return found;
}

} // namespace MuPdf
