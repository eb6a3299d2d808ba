#include "chats/ConversationPDF.h"

#include "chats/ChatsLog.h"
#include "chats/PdfWriter.h"
#include "chats/ShapedText.h"
#include "chats/TextLines.h"

#include "i18n/Localizer.h"
#include "i18n/UnreadFiles.h"
#include "platform/Background.h"
#include "platform/ColourGlyphs.h"
#include "platform/Crypto.h"
#include "platform/DateFormat.h"
#include "platform/FileCopy.h"
#include "platform/FileNames.h"
#include "platform/ImageIO.h"
#include "platform/Paths.h"
#include "platform/PrivateFile.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImageWriter>
#include <QMutex>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QRawFont>
#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <QThread>
#include <QVarLengthArray>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <span>
#include <unordered_map>

namespace {

// Page geometry in PDF points, origin at the top left.
constexpr qreal pageWidth = 595;
constexpr qreal pageHeight = 842;
constexpr qreal frameWidth = 495;
constexpr qreal frameHeight = 732;
constexpr QPointF frameOrigin{50, 50};
constexpr QPointF footerOrigin{50, 804};
constexpr int maximumPages = 20000;
constexpr int thumbnailSide = 440;
constexpr qreal maximumImageWidth = 220;

const QColor black = Qt::black;
const QColor grey = QColor::fromRgbF(0.45f, 0.45f, 0.45f);
const QColor noticeRed = QColor::fromRgbF(0.75f, 0.07f, 0.24f);
const QColor palette[] = {
    QColor::fromRgbF(0.11f, 0.31f, 0.85f), QColor::fromRgbF(0.02f, 0.47f, 0.34f),
    QColor::fromRgbF(0.71f, 0.33f, 0.04f), QColor::fromRgbF(0.49f, 0.23f, 0.93f),
    QColor::fromRgbF(0.75f, 0.07f, 0.24f),
};

// Whether `text` holds a script that has a face of its own below: Hebrew, Arabic (and its
// presentation forms), Devanagari, Thai and the scripts between them.
bool needsScriptFaces(QStringView text) {
    return std::any_of(text.begin(), text.end(), [](QChar c) {
        const char16_t u = c.unicode();
        return (u >= 0x0590 && u < 0x0E80) || (u >= 0xFB1D && u < 0xFE00) || (u >= 0xFE70 && u < 0xFF00);
    });
}

// The faces of the text: with `scriptFaces`, the scripts people write, each in the face made for
// it. Each family a font lists is one more face the text engine looks through, under the font
// database's lock that the layout threads share, so a text without those scripts (most
// messages) lists only the faces it uses: that made a conversation a third faster to lay out.
QFont font(qreal points, bool bold, bool scriptFaces = true) {
    static const QString emoji = QStringLiteral("Noto Color Emoji");
    QFont f;
    // Emoji in colour (laid out with the colour font's layout face, drawn with its pictures); what
    // none of the faces has comes from the faces the system finds for it (Chinese, Japanese and
    // Korean among them, whose common characters take the forms of the language they find), and
    // a character without any is drawn as a box.
    const QString colour = ColourGlyphs::layoutFamily(emoji).value_or(emoji);
    if (scriptFaces)
        f.setFamilies({QStringLiteral("Noto Sans"), QStringLiteral("Noto Sans Arabic"),
                       QStringLiteral("Noto Sans Hebrew"), QStringLiteral("Noto Sans Devanagari"),
                       QStringLiteral("Noto Sans Thai"), colour});
    else
        f.setFamilies({QStringLiteral("Noto Sans"), colour});
    f.setPointSizeF(points);
    f.setBold(bold);
    f.setStyleStrategy(QFont::PreferOutline);
    return f;
}

QTextCharFormat charFormat(qreal points, bool bold, const QColor& colour, bool scriptFaces = true) {
    QTextCharFormat format;
    format.setFont(font(points, bold, scriptFaces));
    format.setForeground(colour);
    return format;
}

// A PDF writer with the page of the conversation PDF: 595 x 842 points, no margins, one unit a point.
void setUpWriter(QPdfWriter& writer) {
    writer.setPageSize(
        QPageSize(QSizeF(pageWidth, pageHeight), QPageSize::Point, QString(), QPageSize::ExactMatch));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Point);
    writer.setResolution(72);
}

QString localeName() {
    return AppLanguages::localeName(Localizer::resolved());
}

// A paragraph's style: the space above and below it (in pixels at 96 dpi, as a text document
// counts them; the larger of two neighbours' spaces separates them) and its alignment.
struct Block {
    qreal before = 0;
    qreal after = 0;
    Qt::Alignment alignment = Qt::AlignLeft;
};

// A run of text in one style.
struct Run {
    QString text;
    const QTextCharFormat* format;
};

// The stretches of `text` that are emoji sequences, as starts and lengths: a flag of two regional
// letters, or a character followed by skin tones, tags, U+FE0F (the emoji form asked) or a keycap's
// frame, and by more such characters each after a zero-width joiner; when the first is a symbol or
// the emoji form is asked, and the text form (U+FE0E) is not.
QList<std::pair<int, int>> emojiSequences(QStringView text) {
    QList<std::pair<int, int>> found;
    const bool maybe = std::any_of(text.begin(), text.end(), [](QChar c) {
        return c.isHighSurrogate() || c.unicode() == 0xFE0F || c.unicode() == 0x20E3 ||
               (c.unicode() >= 0xA9 && c.category() == QChar::Symbol_Other);
    });
    if (!maybe)
        return found;
    const qsizetype n = text.size();
    const auto at = [&](qsizetype i) -> char32_t {
        return text[i].isHighSurrogate() && i + 1 < n && text[i + 1].isLowSurrogate()
                   ? QChar::surrogateToUcs4(text[i], text[i + 1])
                   : text[i].unicode();
    };
    const auto width = [](char32_t c) { return c > 0xFFFF ? 2 : 1; };
    const auto regional = [](char32_t c) { return c >= 0x1F1E6 && c <= 0x1F1FF; };
    const auto modifies = [](char32_t c) {
        return c == 0xFE0F || c == 0xFE0E || c == 0x20E3 || (c >= 0x1F3FB && c <= 0x1F3FF) ||
               (c >= 0xE0020 && c <= 0xE007F);
    };
    for (qsizetype i = 0; i < n;) {
        const qsizetype start = i;
        const char32_t first = at(i);
        i += width(first);
        if (regional(first) && i < n && regional(at(i))) {
            i += 2;
            found.append({int(start), int(i - start)});
            continue;
        }
        bool asked = false;
        bool plain = false;
        for (;;) {
            while (i < n && modifies(at(i))) {
                asked = asked || at(i) == 0xFE0F || at(i) == 0x20E3;
                plain = plain || at(i) == 0xFE0E;
                i += width(at(i));
            }
            if (i + 1 < n && at(i) == 0x200D) {
                i += 1 + width(at(i + 1));
                continue;
            }
            break;
        }
        if (i - start > width(first) && !plain && (asked || QChar::category(first) == QChar::Symbol_Other))
            found.append({int(start), int(i - start)});
    }
    return found;
}

// `format` with the colour emoji font first: the text engine takes each character from the first
// font that has it, and an emoji sequence drawn as one picture must be in one font, whose first
// character (a keycap's digit, a sign) the text's faces have too.
QTextCharFormat emojiFirst(const QTextCharFormat& format) {
    QFont font = format.font();
    QStringList families = font.families();
    const QString colour = ColourGlyphs::layoutFamily(QStringLiteral("Noto Color Emoji"))
                               .value_or(QStringLiteral("Noto Color Emoji"));
    families.removeAll(colour);
    families.prepend(colour);
    font.setFamilies(families);
    QTextCharFormat emoji = format;
    emoji.setFont(font);
    return emoji;
}

// What the pages show, written to the PDF as the layout places it: the content in the frame's
// coordinates, where page n starts at n times its height, clipped to the frame; each page's footer
// is drawn at the end, once the number of pages is known.
class Pages {
public:
    // `footer` is what a page's footer reads, as far as its letters go.
    Pages(PdfWriter& writer, QString footer) : m_writer(writer), m_footerText(std::move(footer)) { page(0); }

    int count() const { return int(m_footers.size()); }

    // Starts page `number` (from 0), and any page before it not started yet.
    void page(int number) {
        while (count() <= number) {
            if (!m_footers.isEmpty())
                endPage();
            const int next = count();
            m_writer.beginPage(QSizeF(pageWidth, pageHeight));
            m_writer.save();
            m_writer.translate(QPointF(frameOrigin.x(), frameOrigin.y() - next * frameHeight));
            m_writer.clip(QRectF(0, next * frameHeight, frameWidth, frameHeight));
            m_footers.append(m_writer.reserveDrawing());
        }
    }

    // A line whose glyphs are positioned from its top, `top` points down the frame.
    template <typename Line> void line(const Line& line, qreal top) {
        m_writer.beginLine(line.text, line.inOrder);
        for (const auto& glyphs : line.glyphs) {
            m_writer.setColour(glyphs.colour);
            m_writer.glyphs(glyphs.run, QPointF(0, top));
        }
        m_writer.endLine();
    }

    void picture(const QRectF& place, const QByteArray& jpeg) {
        if (!m_writer.picture(jpeg, place))
            qCWarning(lcChats) << "a picture measured for the conversation PDF could not be drawn";
    }

    // Ends the last page and draws the footer of each, with `footer(writer, n)` for page n. False
    // once `stopped()`.
    bool finish(const std::function<void(PdfWriter&, int)>& footer, const std::function<bool()>& stopped) {
        endPage();
        // The fonts are made while the footers are drawn: they draw few glyphs the pages have not.
        m_writer.packFonts();
        for (int page = 0; page < count(); ++page) {
            if (page % 64 == 0 && stopped())
                return false;
            m_writer.beginDrawing(m_footers[page], QSizeF(pageWidth, pageHeight));
            footer(m_writer, page);
            m_writer.endDrawing();
        }
        return true;
    }

private:
    void endPage() {
        m_writer.restore();
        m_writer.placeDrawing(m_footers.last(), m_footerText);
        m_writer.endPage();
    }

    PdfWriter& m_writer;
    QString m_footerText;
    QList<int> m_footers; // of each page started
};

// The picture as placed in the PDF: a thumbnail of at most 440 pixels, orientation applied,
// re-encoded as JPEG at quality 0.6. No value when any step fails.
struct PdfPicture {
    QByteArray jpeg;
    QSize size;
};

std::optional<PdfPicture> pdfPicture(const QString& path) {
    std::optional<QImage> image = ImageIO::thumbnail(path, thumbnailSide);
    if (!image || image->isNull())
        return std::nullopt;
    if (std::max(image->width(), image->height()) > thumbnailSide)
        image = image->scaled(thumbnailSide, thumbnailSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    // A JPEG has no transparency: what shows through a picture is the white of the page.
    QImage opaque(image->size(), QImage::Format_RGB32);
    opaque.fill(Qt::white);
    QPainter(&opaque).drawImage(0, 0, *image);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(60);
    if (!writer.write(opaque) || opaque.size().isEmpty())
        return std::nullopt;
    return PdfPicture{jpeg, opaque.size()};
}

// A paragraph or a picture of the content, as it is given and as it is made: a paragraph's lines
// with their height, the glyphs they draw (positioned from the line's top) and their text, a
// picture's JPEG and size in points (empty when it could not be made). A paragraph may have a lead:
// runs shown before it on its first line, a paragraph of their own read from left to right (a
// message's time and sender), so that the paragraph is laid out in the direction of its own text.
struct Piece {
    QList<Run> lead;
    QList<Run> runs;
    QFont font;
    Block block;
    QString picturePath;

    struct Glyphs {
        QColor colour;
        ShapedRun run;
    };
    struct Line {
        qreal height = 0;
        qreal ascent = 0;
        qreal descent = 0;
        qreal leading = 0;
        QList<Glyphs> glyphs;
        QString text;        // as it is read
        bool inOrder = true; // seen from left to right in the order it is read
    };
    QList<Line> lines;
    QByteArray jpeg;
    QSizeF pictureSize;
    int maker = -1; // the thread of the flow's makers that made it
};

Qt::Alignment visualAlignment(Qt::LayoutDirection direction, Qt::Alignment alignment) {
    if (!(alignment & Qt::AlignHorizontal_Mask))
        alignment |= Qt::AlignLeft;
    if (!(alignment & Qt::AlignAbsolute) && (alignment & (Qt::AlignLeft | Qt::AlignRight))) {
        if (direction == Qt::RightToLeft)
            alignment ^= (Qt::AlignLeft | Qt::AlignRight);
        alignment |= Qt::AlignAbsolute;
    }
    return alignment;
}

// Whether two fonts are one face at one size, as the PDF draws them: fonts of one face made on two
// layout threads are two fonts to Qt.
bool sameFace(const QRawFont& a, const QRawFont& b) {
    return a == b || (a.pixelSize() == b.pixelSize() && a.weight() == b.weight() && a.style() == b.style() &&
                      a.familyName() == b.familyName() && a.styleName() == b.styleName());
}

// Joins the runs of a line that follow one another in one font and one colour, most of them words
// of two scripts or a space after an emoji: drawn as one, they cost the PDF one piece of text
// instead of several. Only on a line without right-to-left runs, whose runs are in the order of
// the text and each takes up where the one before it ends.
void joinRuns(QList<Piece::Glyphs>& glyphs) {
    const auto whole = [](const ShapedRun& run) {
        return !run.rightToLeft && !run.text.isEmpty() && !run.clusters.isEmpty() &&
               run.clusters.first().text == 0 && run.clusters.first().glyph == 0;
    };
    if (glyphs.size() < 2 || !std::all_of(glyphs.cbegin(), glyphs.cend(),
                                          [](const Piece::Glyphs& each) { return !each.run.rightToLeft; }))
        return;
    qsizetype kept = 0;
    for (qsizetype i = 1; i < glyphs.size(); ++i) {
        ShapedRun& last = glyphs[kept].run;
        const ShapedRun& next = glyphs[i].run;
        if (glyphs[kept].colour == glyphs[i].colour && sameFace(last.font, next.font) && whole(last) &&
            whole(next)) {
            const qsizetype textShift = last.text.size();
            const qsizetype glyphShift = last.glyphs.size();
            last.glyphs += next.glyphs;
            last.positions += next.positions;
            last.text += next.text;
            for (const ShapedRun::Cluster& cluster : next.clusters)
                last.clusters.append({cluster.text + textShift, cluster.glyph + glyphShift});
            continue;
        }
        if (++kept != i)
            glyphs[kept] = std::move(glyphs[i]);
    }
    glyphs.resize(kept + 1);
}

// Moves every glyph of `line` by `offset`.
void shift(Piece::Line& line, const QPointF& offset) {
    for (Piece::Glyphs& glyphs : line.glyphs)
        for (QPointF& position : glyphs.run.positions)
            position += offset;
}

// Puts `next` after the end of `line`, on its baseline, with the metrics the text layout gives a
// line of both: the larger ascent and descent, and a leading that keeps the larger of the two lines'
// leadings above their ascents.
void append(Piece::Line& line, Piece::Line&& next) {
    const qreal ascent = std::max(line.ascent, next.ascent);
    for (Piece::Line* each : {&line, &next})
        if (each->ascent != ascent)
            shift(*each, QPointF(0, ascent - each->ascent));
    line.leading = std::max(line.leading + line.ascent, next.leading + next.ascent) - ascent;
    line.descent = std::max(line.descent, next.descent);
    line.ascent = ascent;
    line.height = std::ceil(line.ascent + line.descent + std::max<qreal>(0, line.leading));
    line.glyphs += std::move(next.glyphs);
    line.text += next.text;
    line.inOrder = line.inOrder && next.inOrder;
    joinRuns(line.glyphs);
}

// An emoji sequence the layout's font draws: the range of it, the format that would give it a font
// of its own, and the metrics that font gives a line.
struct Emoji {
    qsizetype range = 0;
    QTextCharFormat format;
    Piece::Line metrics;
};

// The script the text engine gives the characters common to scripts (an emoji sequence) at
// `position` of `text`: that of the last letter of a script before them, a mark taking the script
// of its letter; with none, that of the first one after them.
QChar::Script commonScript(QStringView text, qsizetype position) {
    const auto isMark = [](char32_t c) {
        const QChar::Category category = QChar::category(c);
        return category == QChar::Mark_NonSpacing || category == QChar::Mark_SpacingCombining ||
               category == QChar::Mark_Enclosing;
    };
    std::optional<QChar::Script> firstMark;
    for (qsizetype i = position; i > 0;) {
        char32_t c = text[--i].unicode();
        if (QChar::isLowSurrogate(c) && i > 0 && text[i - 1].isHighSurrogate())
            c = QChar::surrogateToUcs4(text[--i].unicode(), char16_t(c));
        const QChar::Script script = QChar::script(c);
        if (script <= QChar::Script_Common)
            continue;
        if (!isMark(c))
            return script;
        firstMark = script;
    }
    if (firstMark)
        return *firstMark;
    for (qsizetype i = position; i < text.size(); ++i) {
        char32_t c = text[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            c = QChar::surrogateToUcs4(char16_t(c), text[++i].unicode());
        if (const QChar::Script script = QChar::script(c); script > QChar::Script_Common)
            return script;
    }
    return QChar::Script_Common;
}

// The lines of `text` in `font` with `option`, the first `indent` points in, the glyphs and colours
// of each range of `formats`, which give their fonts to the layout with `ownFonts`, else their
// colours only; `end` gets where the last line's text ends. A line takes the metrics of each emoji
// sequence of `inLayoutFont` it holds, as if it were in its own font: none for a line that holds
// nothing else but spaces, whose metrics only the sequences' fonts would give.
std::optional<QList<Piece::Line>> linesOf(const QString& text, const QFont& font, const QTextOption& option,
                                          qreal indent, const QList<QTextLayout::FormatRange>& formats,
                                          bool ownFonts, std::span<const Emoji> inLayoutFont, qreal* end) {
    QTextLayout layout(text, font);
    layout.setTextOption(option);
    // Colours are taken from the ranges below: a layout given ranges, even of colour alone, asks the
    // font database again for each stretch it shapes or measures.
    if (ownFonts)
        layout.setFormats(formats);
    // The glyphs are taken from the shapes the layout made instead of making them again.
    layout.setCacheEnabled(true);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLeadingIncluded(true);
        const qreal in = line.lineNumber() == 0 ? indent : 0;
        line.setLineWidth(frameWidth - in);
        line.setPosition(QPointF(in, 0));
    }
    layout.endLayout();
    QList<Piece::Line> lines(layout.lineCount());
    for (int i = 0; i < layout.lineCount(); ++i) {
        const QTextLine line = layout.lineAt(i);
        Piece::Line& made = lines[i];
        made.height = line.height();
        made.ascent = line.ascent();
        made.descent = line.descent();
        made.leading = line.leading();
        const int start = line.textStart();
        const int stop = start + line.textLength();
        made.text = text.mid(start, stop - start);
        QVarLengthArray<const Emoji*, 4> emoji; // of the line, in the layout's font
        for (qsizetype r = 0; r < formats.size(); ++r) {
            const QTextLayout::FormatRange& range = formats[r];
            const int from = std::max(start, range.start);
            const int to = std::min(stop, range.start + range.length);
            if (from >= to)
                continue;
            for (const Emoji& each : inLayoutFont)
                if (each.range == r)
                    emoji.append(&each);
            const QColor colour = range.format.foreground().color();
            for (ShapedRun& run : ShapedText::runs(layout, line, from, to - from)) {
                // Right-to-left glyphs, but for spaces, put the line out of the order it is read in.
                const bool blank =
                    std::all_of(run.text.cbegin(), run.text.cend(), [](QChar c) { return c.isSpace(); });
                made.inOrder = made.inOrder && (!run.rightToLeft || blank);
                made.glyphs.append({colour, std::move(run)});
            }
        }
        if (!emoji.isEmpty()) {
            // In their own fonts, the sequences would be stretches of their own, whose metrics the
            // line takes with those of the rest of its text.
            for (int c = start; c < stop; ++c) {
                const bool inSequence = std::any_of(emoji.cbegin(), emoji.cend(), [&](const Emoji* each) {
                    const QTextLayout::FormatRange& range = formats[each->range];
                    return c >= range.start && c < range.start + range.length;
                });
                if (!inSequence && !text[c].isSpace())
                    break;
                if (c == stop - 1)
                    return std::nullopt;
            }
            for (const Emoji* each : emoji) {
                Piece::Line metrics = each->metrics;
                append(made, std::move(metrics));
            }
        }
        joinRuns(made.glyphs);
        if (end && i == layout.lineCount() - 1)
            *end = line.cursorToX(stop);
    }
    return lines;
}

// What the threads that make pieces find once for all of them, by style and text.
template <typename Value> class ByStyledText {
public:
    std::optional<Value> find(const QTextCharFormat* style, const QString& text) {
        const QMutexLocker locked(&m_mutex);
        const auto known = m_known.constFind({style, text});
        if (known == m_known.constEnd())
            return std::nullopt;
        return std::optional<Value>(*known); // a value that is itself optional, found, stays one
    }

    void insert(const QTextCharFormat* style, const QString& text, const Value& value) {
        const QMutexLocker locked(&m_mutex);
        m_known.insert({style, text}, value);
    }

private:
    QMutex m_mutex;
    QHash<std::pair<const QTextCharFormat*, QString>, Value> m_known;
};

// The emoji sequences a paragraph's font draws as a font with the colour font first would: the same
// glyphs of the same face, which the text engine takes from the colour font when none of the faces
// before it has their characters (most emoji, flags, skin tones). Such a sequence needs no font of
// its own, which would have the text engine ask the font database again, under the lock the layout
// threads share, for every stretch of its paragraph; only the metrics that font gives its line.
// Asked once for all the threads that make pieces, for each style and sequence: a style's font
// sets the faces, the size and the weight of the paragraphs laid out in it.
class EmojiFonts {
public:
    // The metrics a line takes from `sequence` in the font of `own` when the paragraph's font `font`,
    // made from the style `base`, draws it with the same glyphs; none when it needs that font to.
    std::optional<Piece::Line> drawnAlike(const QTextCharFormat* base, const QString& sequence,
                                          const QFont& font, const QTextCharFormat& own) {
        if (std::optional<std::optional<Piece::Line>> known = m_known.find(base, sequence))
            return *known;
        const QList<Piece::Line> lines = alone(sequence, font);
        const QList<Piece::Line> ownLines = alone(sequence, own.font().resolve(font));
        const bool same = lines.size() == 1 && ownLines.size() == 1 && lines[0].glyphs.size() == 1 &&
                          ownLines[0].glyphs.size() == 1 &&
                          lines[0].glyphs[0].run.glyphs == ownLines[0].glyphs[0].run.glyphs &&
                          sameFace(lines[0].glyphs[0].run.font, ownLines[0].glyphs[0].run.font);
        std::optional<Piece::Line> metrics;
        if (same) {
            metrics = ownLines[0];
            metrics->glyphs.clear();
            metrics->text.clear();
        }
        m_known.insert(base, sequence, metrics);
        return metrics;
    }

private:
    // The lines of `text` alone in `font`.
    static QList<Piece::Line> alone(const QString& text, const QFont& font) {
        return linesOf(text, font, QTextOption(), 0, {{0, int(text.size()), QTextCharFormat()}}, false, {},
                       nullptr)
            .value_or(QList<Piece::Line>());
    }

    ByStyledText<std::optional<Piece::Line>> m_known;
};

// The fonts of the layouts one thread makes, each made once: a font keeps the faces the
// font database found it for each script, where a font made for each layout has them looked up
// again, under the lock the layout threads share (a quarter of those lookups for 10,000 messages).
// Used and ended on the thread that made it: its faces are that thread's font cache's. Gives too
// what all the threads know of the emoji sequences their paragraphs' fonts draw.
class LayoutFonts {
public:
    explicit LayoutFonts(EmojiFonts& emoji) : m_emoji(emoji) {}

    EmojiFonts& emoji() { return m_emoji; }

    // `font` with the font of `base` over it.
    const QFont& of(const QTextCharFormat* base, const QFont& font) {
        for (const Known& known : m_known)
            if (known.base == base && known.given == font)
                return known.font;
        m_known.push_back({base, font, base ? base->font().resolve(font) : font});
        return m_known.back().font;
    }

private:
    struct Known {
        const QTextCharFormat* base;
        QFont given;
        QFont font;
    };
    EmojiFonts& m_emoji;
    std::deque<Known> m_known; // a few: one for each style of the pieces
};

// The lines of a paragraph of `runs` laid out 495 points wide as a text document would, in the
// direction of its text or `direction`, its first line starting `indent` points in; `end` gets
// where its last line's text ends (for a paragraph read from left to right).
QList<Piece::Line> layOut(const QList<Run>& runs, const QFont& font, LayoutFonts& fonts,
                          Qt::Alignment alignment, std::optional<Qt::LayoutDirection> direction, qreal indent,
                          qreal* end = nullptr) {
    // The format of most of the text gives the layout its font, and its runs only their colour: the
    // text engine takes a run without a font of its own in the layout's font, whose faces it has
    // found once, where for a font of the run's own it asks the font database again, under the
    // lock the layout threads share, for every stretch of it it shapes or measures.
    const QTextCharFormat* base = nullptr;
    {
        QVarLengthArray<std::pair<const QTextCharFormat*, qsizetype>, 8> lengths;
        for (const Run& run : runs) {
            auto known = std::find_if(lengths.begin(), lengths.end(),
                                      [&](const auto& each) { return each.first == run.format; });
            if (known == lengths.end())
                lengths.append({run.format, run.text.size()});
            else
                known->second += run.text.size();
        }
        const auto most = std::max_element(lengths.cbegin(), lengths.cend(),
                                           [](const auto& a, const auto& b) { return a.second < b.second; });
        if (most != lengths.cend() && most->second > 0)
            base = most->first;
    }
    QTextCharFormat baseColour;
    if (base)
        baseColour.setForeground(base->foreground());
    const QFont& layoutFont = fonts.of(base, font);
    QString text;
    for (const Run& run : runs)
        text += run.text;
    QList<QTextLayout::FormatRange> formats;
    formats.reserve(runs.size());
    std::optional<std::pair<const QTextCharFormat*, QTextCharFormat>> emoji; // the last one made
    bool ownFonts = false; // whether a run has a font of its own, or only its colour
    QVarLengthArray<Emoji, 4> inLayoutFont;
    int start = 0;
    for (const Run& run : runs) {
        ownFonts = ownFonts || run.format != base;
        const QTextCharFormat& format = run.format == base ? baseColour : *run.format;
        // Emoji sequences in the colour font, each drawn as one picture: most of them by the
        // layout's font, the others by a font of their own.
        int from = 0;
        for (const auto& [at, length] : emojiSequences(run.text)) {
            if (at > from)
                formats.append({start + from, at - from, format});
            if (!emoji || emoji->first != run.format)
                emoji.emplace(run.format, emojiFirst(*run.format));
            // Among letters of another script, that font would give the line the metrics of its face
            // for that script, which the colour font is not: there the sequence keeps its font.
            std::optional<Piece::Line> metrics;
            if (run.format == base && commonScript(text, start + at) <= QChar::Script_Latin)
                metrics = fonts.emoji().drawnAlike(base, run.text.mid(at, length), layoutFont, emoji->second);
            if (metrics)
                inLayoutFont.append({formats.size(), emoji->second, *metrics});
            else
                ownFonts = true;
            formats.append({start + at, length, metrics ? format : emoji->second});
            from = at + length;
        }
        if (from < run.text.size() || run.text.isEmpty())
            formats.append({start + from, int(run.text.size()) - from, format});
        start += int(run.text.size());
    }
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    const Qt::LayoutDirection shown =
        direction.value_or(text.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
    option.setTextDirection(shown);
    option.setAlignment(visualAlignment(shown, alignment));
    if (!ownFonts)
        if (std::optional<QList<Piece::Line>> lines =
                linesOf(text, layoutFont, option, indent, formats, false, inLayoutFont, end))
            return std::move(*lines);
    for (const Emoji& each : std::as_const(inLayoutFont))
        formats[each.range].format = each.format;
    return linesOf(text, layoutFont, option, indent, formats, true, {}, end).value_or(QList<Piece::Line>());
}

// The runs of messages' leads, each laid out once for all the threads that make pieces: a
// conversation has a few senders, and a time for each minute of the day. Each is a line of its
// own, read from left to right, and its runs follow one another on one line as a text layout puts
// them: in runs of their own fonts, shaped apart.
class LeadRuns {
public:
    // The line of `lead` laid out from left to right, with `width` where it ends; none when it
    // takes more than three quarters of a line, which a paragraph after it would not follow.
    std::optional<Piece::Line> line(const QList<Run>& lead, const QFont& font, LayoutFonts& fonts,
                                    qreal& width) {
        std::optional<Piece::Line> line;
        width = 0;
        for (const Run& run : lead) {
            if (run.text.isEmpty())
                continue;
            std::optional<Laid> laid = m_laid.find(run.format, run.text);
            if (!laid) {
                qreal end = 0;
                QList<Piece::Line> lines =
                    layOut({run}, font, fonts, Qt::AlignLeft, Qt::LeftToRight, 0, &end);
                laid = Laid{lines.size() == 1 ? std::optional(std::move(lines.first())) : std::nullopt, end};
                m_laid.insert(run.format, run.text, *laid);
            }
            if (!laid->line)
                return std::nullopt;
            Piece::Line next = *laid->line;
            if (width != 0)
                shift(next, QPointF(width, 0));
            if (line)
                append(*line, std::move(next));
            else
                line = std::move(next);
            width += laid->width;
            if (frameWidth - width < frameWidth / 4)
                return std::nullopt;
        }
        return line;
    }

private:
    struct Laid {
        std::optional<Piece::Line> line; // none when it takes more than a line
        qreal width = 0;
    };

    ByStyledText<Laid> m_laid;
};

// Whether a text layout may end a line at `position` of `text` without breaking a word.
bool breaksBetweenWords(const QString& text, qsizetype position) {
    QTextBoundaryFinder lines(QTextBoundaryFinder::Line, text);
    lines.setPosition(position);
    return lines.isAtBoundary();
}

// Makes a piece: lays a paragraph out 495 points wide as a text document would, or makes a
// picture. Pieces are made on several threads at once; each is independent of where it lands.
void make(Piece& piece, LeadRuns& leads, LayoutFonts& fonts, const std::function<bool()>& stopped) {
    if (!piece.picturePath.isEmpty()) {
        if (stopped())
            return;
        const std::optional<PdfPicture> picture = pdfPicture(piece.picturePath);
        if (!picture) {
            // The picture is named where it would be: the paragraph it was given to stand in.
            qCWarning(lcChats) << "Picture of a message not read for the PDF";
            piece.picturePath.clear();
            piece.lines = layOut(piece.runs, piece.font, fonts, piece.block.alignment, std::nullopt, 0);
            return;
        }
        const QSize size = picture->size;
        const qreal width = std::min<qreal>(size.width(), maximumImageWidth);
        piece.pictureSize = QSizeF(width, size.height() * width / size.width());
        piece.jpeg = picture->jpeg;
        return;
    }
    if (piece.lead.isEmpty()) {
        piece.lines = layOut(piece.runs, piece.font, fonts, piece.block.alignment, std::nullopt, 0);
        return;
    }
    const auto rightToLeft = [](const QString& text) {
        return std::any_of(text.cbegin(), text.cend(), [](QChar c) {
            const QChar::Direction d = c.direction();
            return d == QChar::DirR || d == QChar::DirAL || d == QChar::DirRLE || d == QChar::DirRLO ||
                   d == QChar::DirRLI || d == QChar::DirFSI;
        });
    };
    QString body;
    for (const Run& run : std::as_const(piece.runs))
        body += run.text;
    // A lead without right-to-left letters before a paragraph read from left to right is one
    // paragraph with it, from left to right; otherwise the paragraph is laid out in its own
    // direction from where the lead's last line ends, unless that leaves it too little room.
    const bool oneParagraph = std::none_of(piece.lead.cbegin(), piece.lead.cend(),
                                           [&](const Run& run) { return rightToLeft(run.text); }) &&
                              !body.isRightToLeft();
    // Most leads fit on a line with room to spare: their runs, laid out once, then the paragraph
    // from where they end, in its own direction, its first line joined to theirs; which for one
    // paragraph from left to right places every character where laying the two out together would,
    // unless its first word does not fit after the lead.
    qreal end = 0;
    if (std::optional<Piece::Line> lead = leads.line(piece.lead, piece.font, fonts, end)) {
        if (body.isEmpty()) {
            piece.lines = {std::move(*lead)};
            return;
        }
        QList<Piece::Line> lines =
            layOut(piece.runs, piece.font, fonts, piece.block.alignment, std::nullopt, end);
        if (!lines.isEmpty() &&
            (!oneParagraph || lines.size() == 1 || breaksBetweenWords(body, lines.first().text.size()))) {
            append(*lead, std::move(lines.first()));
            lines.first() = std::move(*lead);
            piece.lines = std::move(lines);
            return;
        }
    }
    if (oneParagraph) {
        piece.lines =
            layOut(piece.lead + piece.runs, piece.font, fonts, piece.block.alignment, Qt::LeftToRight, 0);
        return;
    }
    piece.lines = layOut(piece.lead, piece.font, fonts, Qt::AlignLeft, Qt::LeftToRight, 0, &end);
    if (body.isEmpty())
        return;
    const bool sameLine = frameWidth - end >= frameWidth / 4;
    QList<Piece::Line> lines =
        layOut(piece.runs, piece.font, fonts, piece.block.alignment, std::nullopt, sameLine ? end : 0);
    if (sameLine && !piece.lines.isEmpty() && !lines.isEmpty())
        append(piece.lines.last(), lines.takeFirst());
    piece.lines += std::move(lines);
}

// The threads that make pieces, started as a flow needs them and kept for all of it, each freeing
// the lines it made once they are placed. The allocator gives each thread memory from an arena of
// its own: a thread that frees another's lines takes that arena's lock for each of their
// thousands of small lists while their maker allocates in it (10,000 messages, their lines freed
// on a thread of their own: 12% more processor time, 4% more time).
class Makers {
public:
    // At most `most` threads.
    Makers(int most, EmojiFonts& emoji, LeadRuns& leads, std::function<bool()> stopped)
        : m_most(most), m_emoji(emoji), m_leads(leads), m_stopped(std::move(stopped)) {}
    // Has each thread free what it has left to, then ends them.
    ~Makers() {
        {
            const std::lock_guard lock(m_mutex);
            m_ending = true;
        }
        m_changed.notify_all();
        for (Worker& worker : m_workers)
            worker.thread->wait();
    }
    Makers(const Makers&) = delete;
    Makers& operator=(const Makers&) = delete;

    // Has `pieces` made, which stay where they are until `wait` returns. On a thread for each 64
    // of them, up to the most: each thread makes its fonts the first time it lays out a script,
    // under the lock the threads share, which for a few dozen pieces costs more than sharing them
    // out saves (25 messages: 85 ms on four threads, 67 on one).
    void start(QList<Piece>& pieces) {
        bool threads = false;
        {
            const std::lock_guard lock(m_mutex);
            const int wanted = int(std::clamp<qsizetype>((pieces.size() + 63) / 64, 1, m_most));
            while (int(m_workers.size()) < wanted) {
                const int index = int(m_workers.size());
                m_workers.push_back(
                    {std::unique_ptr<QThread>(QThread::create([this, index] { run(index); })), {}});
                m_workers.back().thread->start();
                if (!m_workers.back().thread->isRunning()) {
                    qCWarning(lcChats)
                        << "no thread to lay a conversation's messages out on:" << m_workers.size() - 1
                        << "of" << wanted << "lay them out";
                    m_workers.pop_back();
                    break;
                }
            }
            m_next = 0;
            threads = !m_workers.empty();
            if (threads) {
                m_pieces = pieces.data();
                m_count = pieces.size();
                m_done = 0;
                ++m_round;
            }
        }
        if (threads) {
            m_changed.notify_all();
            return;
        }
        // None at all: made here, and freed here.
        LayoutFonts fonts(m_emoji);
        makeEach(pieces.data(), pieces.size(), fonts, -1);
    }

    // Waits for the pieces given last to be made.
    void wait() {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_done == int(m_workers.size()); });
    }

    // Has the lines of each piece of `placed` freed by the thread that made them; the rest, given
    // by this thread, is freed here.
    void free(QList<Piece> placed) {
        {
            const std::lock_guard lock(m_mutex);
            for (Piece& piece : placed)
                if (piece.maker >= 0)
                    m_workers[std::size_t(piece.maker)].placed.append(std::move(piece.lines));
        }
        m_changed.notify_all();
    }

private:
    struct Worker {
        std::unique_ptr<QThread> thread;
        QList<QList<Piece::Line>> placed; // made by it, to free
    };

    void run(int index) {
        Worker* self = nullptr;
        {
            const std::lock_guard lock(m_mutex);
            self = &m_workers[std::size_t(index)];
        }
        LayoutFonts fonts(m_emoji);
        quint64 seen = 0;
        for (;;) {
            QList<QList<Piece::Line>> placed;
            Piece* pieces = nullptr;
            qsizetype count = 0;
            bool ending = false;
            {
                std::unique_lock lock(m_mutex);
                m_changed.wait(lock, [&] { return m_ending || m_round != seen || !self->placed.isEmpty(); });
                placed.swap(self->placed);
                if (m_round != seen) {
                    seen = m_round;
                    pieces = m_pieces;
                    count = m_count;
                }
                ending = m_ending;
            }
            placed = {};
            if (!pieces) {
                if (ending)
                    return;
                continue;
            }
            makeEach(pieces, count, fonts, index);
            {
                const std::lock_guard lock(m_mutex);
                ++m_done;
            }
            m_changed.notify_all();
        }
    }

    // Makes the next piece of the `count` at `pieces` none has taken yet, until none is left, as
    // the thread `maker`.
    void makeEach(Piece* pieces, qsizetype count, LayoutFonts& fonts, int maker) {
        for (qsizetype i = m_next++; i < count; i = m_next++) {
            if (m_stopped())
                continue;
            make(pieces[i], m_leads, fonts, m_stopped);
            pieces[i].maker = maker;
        }
    }

    const int m_most;
    EmojiFonts& m_emoji;
    LeadRuns& m_leads;
    const std::function<bool()> m_stopped;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Worker> m_workers; // where they are while the threads run
    Piece* m_pieces = nullptr;    // of the round being made
    qsizetype m_count = 0;
    std::atomic<qsizetype> m_next = 0;
    quint64 m_round = 0;
    int m_done = 0; // threads done with the round
    bool m_ending = false;
};

// Lays paragraphs and pictures down frames of 495 x 732 points the way Qt's text document pages
// them: its spacing between paragraphs, its line heights, and its rule that a line that does not
// fit at the bottom of a frame starts the next one. Pieces are made a few hundred at a time, on
// up to four threads, then placed in order while the next few hundred are made; nothing of the
// pieces placed is kept, so memory stays the same however long the conversation. What the pages
// show goes to `pages`.
class PageFlow {
public:
    // Each layout asks Qt's font database, under one lock, for the fonts of its runs: past four
    // threads they wait on it more than they lay out (10,000 messages: 1.4 s on 4, 1.9 s on 8).
    PageFlow(QPaintDevice* device, Pages& pages, std::function<bool()> stopped)
        : m_device(device), m_pages(pages), m_scaling(qreal(device->logicalDpiY()) / 96),
          m_makers(std::clamp(QThread::idealThreadCount(), 1, 4), m_emoji, m_leads, std::move(stopped)) {}

    // The number of pages, once everything is placed.
    int pageCount() const { return m_page + 1; }

    // One paragraph of runs (lines of the source text are separate paragraphs), after the `lead`
    // on its first line. `font` sizes an empty paragraph.
    void paragraph(const QList<Run>& runs, const QFont& font, const Block& block,
                   const QList<Run>& lead = {}) {
        Piece piece;
        piece.lead = lead;
        piece.runs = runs;
        piece.font = QFont(font, m_device);
        piece.block = block;
        add(std::move(piece));
    }

    // The picture at `path`, alone on its line; `inPlace` instead when it cannot be read.
    void picture(const QString& path, const Block& block, const Run& inPlace) {
        Piece piece;
        piece.picturePath = path;
        piece.runs = {inPlace};
        piece.font = QFont(inPlace.format->font(), m_device);
        piece.block = block;
        add(std::move(piece));
    }

    // Makes and places what is left.
    void finish() {
        send();
        send();
    }

private:
    using Fixed = qint64; // a 64th of a point, as the text layout counts

    static Fixed fixed(qreal value) { return Fixed(value * 64); }
    static qreal real(Fixed value) { return qreal(value) / 64; }

    static constexpr qsizetype piecesAtOnce = 256;

    void add(Piece&& piece) {
        m_pieces.append(std::move(piece));
        if (m_pieces.size() >= piecesAtOnce)
            send();
    }

    // Has the pieces given made, and places those made before meanwhile.
    void send() {
        m_makers.wait();
        QList<Piece> made = std::move(m_making);
        m_making = std::move(m_pieces);
        m_pieces = {};
        if (!m_making.isEmpty())
            m_makers.start(m_making);
        for (const Piece& piece : std::as_const(made))
            place(piece);
        m_makers.free(std::move(made));
    }

    void place(const Piece& piece) {
        if (!piece.picturePath.isEmpty()) {
            startBlock(piece.block);
            // An inline object's line is as high as the object, its size in the layout's fixed point.
            const qreal width = real(fixed(piece.pictureSize.width()));
            const qreal height = real(fixed(piece.pictureSize.height()));
            const Fixed y = place(std::ceil(height));
            m_pages.page(m_page);
            m_pages.picture(QRectF(0, real(y), width, height), piece.jpeg);
            return;
        }
        startBlock(piece.block);
        for (const Piece::Line& line : piece.lines) {
            const Fixed y = place(line.height);
            m_pages.page(m_page);
            m_pages.line(line, real(y));
        }
    }

    void startBlock(const Block& block) {
        if (m_started)
            m_y += fixed(std::max(block.before, m_after) * m_scaling);
        m_started = true;
        m_after = block.after;
    }

    // The top of a line `height` high, on the next page when it would cross this one's bottom.
    Fixed place(qreal height) {
        const Fixed breakHeight = fixed(height);
        const Fixed pageHeight = fixed(frameHeight);
        if (m_y + breakHeight > (m_page + 1) * pageHeight && pageHeight >= breakHeight) {
            // The space above a paragraph may already reach into the next page.
            ++m_page;
            m_y = std::max(m_y, m_page * pageHeight);
        }
        const Fixed top = m_y;
        // Two points more between lines, as the paragraphs ask.
        m_y += fixed(height + 2 * m_scaling);
        return top;
    }

    QPaintDevice* m_device;
    Pages& m_pages;
    qreal m_scaling;
    Fixed m_y = 0;
    int m_page = 0;
    bool m_started = false;
    qreal m_after = 0;
    QList<Piece> m_pieces; // given, not sent yet
    QList<Piece> m_making; // sent to be made
    LeadRuns m_leads;
    EmojiFonts m_emoji;
    // Ends first: the pieces its threads make are the flow's.
    Makers m_makers;
};

// Lines of text become paragraphs of the same style, as in the source text, each in the direction
// of its own text: `lead` runs before the first line, on its first line.
void addParagraphs(PageFlow& flow, const QList<Run>& lead, const QString& text, const QTextCharFormat& format,
                   const QFont& font, const Block& block) {
    if (std::none_of(text.cbegin(), text.cend(), TextLines::isLineBreak)) {
        flow.paragraph({{text, &format}}, font, block, lead); // most messages are one line
        return;
    }
    bool first = true;
    TextLines::forEach(text, [&](QStringView line) {
        flow.paragraph({{line.toString(), &format}}, first && !lead.isEmpty() ? font : format.font(), block,
                       first ? lead : QList<Run>());
        first = false;
    });
}

// A name or a title as the pages show it: at most `shownLength` characters, cut between two of the
// characters a reader sees and ended with an ellipsis. Only the start of a longer text is read, so
// a name of a megabyte costs what a short one does; the fingerprint covers the whole text.
constexpr qsizetype shownLength = 300;
QString shown(const QString& text) {
    if (text.size() <= shownLength)
        return text;
    const QStringView head = QStringView(text).left(shownLength + 1);
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, head.data(), head.size());
    graphemes.setPosition(shownLength);
    const qsizetype cut =
        graphemes.isAtBoundary() ? shownLength : std::max<qsizetype>(0, graphemes.toPreviousBoundary());
    return text.left(cut) + QChar(0x2026);
}

QString systemError() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

// The working names of a PDF and its side file while they are made: hidden, and swept at the next
// start if the program is killed before they take their names.
const QString workingPrefix = QStringLiteral(".ferrolin-");
const QString workingSuffix = QStringLiteral(".new");

// A working file in `folder`, readable as the user's own files are.
std::expected<PrivateFile, FileError> workingFile(const QString& folder) {
    return PrivateFile::createIn(folder, workingPrefix, workingSuffix, PrivateFile::Access::ordinary);
}

// Gives the working file `from` the name `to` unless something is there already (false then, with
// errno EEXIST).
bool giveName(const QString& from, const QString& to) {
    return FileCopy::renameWithoutReplacing(FileNames::encode(from), FileNames::encode(to));
}

// Writes `bytes` as a side file under a working name, to be given its name once its PDF has its
// own. None when it cannot be written: a failure is logged, and costs only the side file.
std::optional<QString> writeSideFile(const QString& folder, const QByteArray& bytes) {
    auto file = workingFile(folder);
    if (!file) {
        qCWarning(lcChats) << "side file of a conversation PDF not written:" << file.error().text();
        return std::nullopt;
    }
    // A file not written whole goes with `file`.
    if (auto written = file->write(bytes); !written) {
        qCWarning(lcChats) << "side file of a conversation PDF not written:" << written.error().text();
        return std::nullopt;
    }
    if (auto closed = file->close(); !closed) {
        qCWarning(lcChats) << "side file of a conversation PDF not written:" << closed.error().text();
        return std::nullopt;
    }
    return file->path();
}

// The first line of a side file, which names its PDF.
const QString sideFileHead = QStringLiteral("Fichier : ");

// The content fingerprint of the messages in `order`.
QString fingerprintOf(const QList<const ChatMessage*>& order) {
    // The digest of the lines joined by line breaks, taken line by line rather than from one
    // string of the whole conversation.
    Crypto::Sha256 digest;
    QString line;
    for (qsizetype i = 0; i < order.size(); ++i) {
        const ChatMessage& message = *order[i];
        line.clear();
        if (i > 0)
            line += u'\n';
        line += message.date.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        line += u'|';
        line += message.sender;
        line += u'|';
        line += message.text;
        line += u'|';
        for (qsizetype k = 0; k < message.images.size(); ++k) {
            if (k > 0)
                line += u',';
            line += QFileInfo(message.images[k]).fileName();
        }
        digest.update(line.toUtf8());
    }
    return ConversationPDF::hex(digest.finish());
}

// A PDF that cannot be written: the folder or the file refused, with the system's reason.
ConversationError savingFailed(const QString& cause) {
    qCWarning(lcChats) << "conversation PDF not written:" << cause;
    return ConversationError::fileSystem(
        Localizer::text(
            QStringLiteral("Impossible d'enregistrer le PDF dans «\u00a0Mes conversations\u00a0»\u00a0: ")) +
        cause);
}

} // namespace

namespace ConversationPDF {

QString hex(const QByteArray& digest) {
    return Crypto::hex(digest);
}

QString folder() {
    return Paths::appSubfolder(QStringLiteral("Conversations"));
}

QString contentFingerprint(const QList<ChatMessage>& messages) {
    QList<const ChatMessage*> order;
    order.reserve(messages.size());
    for (const ChatMessage& message : messages)
        order.append(&message);
    return fingerprintOf(order);
}

QString fileName(const QString& title, const QDateTime& now) {
    QString cleaned = FileNames::fromShownText(title);
    cleaned.replace(u'/', u'-');
    cleaned.replace(u':', u'-');
    cleaned.replace(u'\\', u'-');
    cleaned.replace(u'\n', u'-');
    // The first 60 user-perceived characters.
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, cleaned);
    int count = 0;
    qsizetype end = 0;
    while (count < 60) {
        const qsizetype next = graphemes.toNextBoundary();
        if (next < 0)
            break;
        end = next;
        ++count;
    }
    cleaned.truncate(count < 60 ? cleaned.size() : end);
    const QString head = QStringLiteral("Conversation - ");
    const QString tail = QStringLiteral(" - ") +
                         now.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HHmm")) +
                         QStringLiteral(".pdf");
    // File systems count names in bytes: emoji and most non-Latin letters take 3 or 4 each.
    const qsizetype room = maximumNameBytes - head.toUtf8().size() - tail.toUtf8().size();
    if (cleaned.toUtf8().size() > room) {
        graphemes.toStart();
        qsizetype fits = 0;
        for (qsizetype next = graphemes.toNextBoundary(); next > 0 && next <= cleaned.size();
             next = graphemes.toNextBoundary()) {
            if (QStringView(cleaned).left(next).toUtf8().size() > room)
                break;
            fits = next;
        }
        cleaned.truncate(fits);
    }
    return head + cleaned + tail;
}

QString sideFileName(const QString& pdfName) {
    const bool isPdf = pdfName.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive);
    return (isPdf ? pdfName.chopped(4) : pdfName) + QStringLiteral(".empreinte.txt");
}

std::expected<Built, ConversationError> build(const ChatTranscript& transcript, const QString& sourceLabel,
                                              const std::atomic_bool* stop) {
    const auto stopped = [stop] { return Background::stopped(stop); };
    // 1-3. Print order: by date, oldest first, equal dates in their given order; the messages are
    // read where they are, a conversation's worth of them not copied.
    const QList<ChatMessage>& given = transcript.messages;
    if (given.isEmpty())
        return std::unexpected(ConversationError::empty());
    QList<const ChatMessage*> messages;
    messages.reserve(given.size());
    for (const ChatMessage& message : given)
        messages.append(&message);
    std::stable_sort(messages.begin(), messages.end(),
                     [](const ChatMessage* a, const ChatMessage* b) { return a->date < b->date; });
    // Without the picture part every picture would be left out without a word: no PDF then.
    const bool pictures = std::any_of(given.cbegin(), given.cend(),
                                      [](const ChatMessage& message) { return !message.images.isEmpty(); });
    if (pictures)
        if (const auto part = ImageIO::available(); !part)
            return std::unexpected(ConversationError::missingPart(part.error()));
    const ChatMessage& first = *messages.first();
    const ChatMessage& last = *messages.last();

    // 4. Formats and the content fingerprint, taken on another thread meanwhile.
    QFuture<QString> fingerprinting = QtConcurrent::run([&messages] { return fingerprintOf(messages); });
    const QString locale = localeName();
    const DateFormatter dayFormatter(QStringLiteral("EEEE d MMMM yyyy"), locale);
    const DateFormatter timeFormatter(QStringLiteral("HH:mm"), locale);
    const DateFormatter madeFormatter(QStringLiteral("EEEE d MMMM yyyy, HH:mm"), locale);
    const auto day = [&](const QDateTime& d) { return dayFormatter.format(d); };
    const auto time = [&](const QDateTime& d) { return timeFormatter.format(d); };
    const QString madeAtText = madeFormatter.format(QDateTime::currentDateTime());
    const QString shownTitle = shown(transcript.title);

    // The text is measured on a PDF device like the one it is drawn on.
    QBuffer scratch;
    scratch.open(QIODevice::WriteOnly);
    QPdfWriter measure(&scratch);
    setUpWriter(measure);

    // 5. Styles of the title, the header lines, the notice, the day lines and the messages.
    const QFont bodyFont = font(10.5, false);
    const QTextCharFormat titleFormat = charFormat(20, true, black);
    const QTextCharFormat header = charFormat(9, false, grey);
    const QTextCharFormat noticeFormat = charFormat(9.5, false, noticeRed);
    const QTextCharFormat dayFormat = charFormat(10, true, grey);
    // A message's formats, without and with the faces of other scripts.
    const QTextCharFormat timeFormats[] = {charFormat(9, false, grey, false), charFormat(9, false, grey)};
    const QTextCharFormat textFormats[] = {charFormat(10.5, false, black, false),
                                           charFormat(10.5, false, black)};
    const Block titleBlock{0, 10};
    const Block headerBlock{0, 2};
    const Block noticeBlock{8, 14};
    const Block dayBlock{10, 6, Qt::AlignHCenter};
    const Block messageBlock{0, 5};
    const Block pictureBlock{0, 8};
    const QString fingerprint = fingerprinting.result();
    if (stopped())
        return std::unexpected(ConversationError::stopped());
    const QStringList headerLines = {
        Localizer::text(QStringLiteral("Source\u00a0: ")) + shown(sourceLabel),
        Localizer::text(QStringLiteral("Période\u00a0: ")) + day(first.date) +
            Localizer::text(QStringLiteral(" au ")) + day(last.date),
        Localizer::text(QStringLiteral("Nombre de messages\u00a0: ")) + QString::number(messages.size()),
        Localizer::text(QStringLiteral("Document généré par Ferrolin le ")) + madeAtText,
        Localizer::text(QStringLiteral("Empreinte numérique du contenu (SHA-256)\u00a0: ")) + fingerprint,
    };
    // The notice's key ends with the line break that closes its paragraph.
    QString notice = Localizer::text(
        QStringLiteral("Ce document est une copie mise en forme d'une conversation, créée à partir des "
                       "données fournies par l'utilisateur. Il ne remplace pas un constat de commissaire de "
                       "justice.\n"));
    if (notice.endsWith(u'\n'))
        notice.chop(1);

    // The senders' colours in order of appearance. A day or a time is worded the same for every
    // instant of the same local day or minute, so each is formatted once rather than for every
    // message.
    std::unordered_map<QString, std::array<QTextCharFormat, 2>> senderFormats;
    QHash<int, QString> times; // by minute of the local day

    // 6. Folder, and the PDF under a working name until it is whole: a PDF that is not finished
    // (stopped, failed, or the program killed) is never seen under its name.
    const QString target = folder();
    if (!QDir().mkpath(target))
        return std::unexpected(savingFailed(systemError()));
    auto working = workingFile(target);
    if (!working)
        return std::unexpected(savingFailed(working.error().text()));
    QFile file;
    if (!file.open(working->handle(), QIODevice::WriteOnly, QFileDevice::DontCloseHandle))
        return std::unexpected(savingFailed(file.errorString()));
    // Half a PDF is no PDF: the working file goes with `working`.
    const auto discard = [&] { file.close(); };

    // 7-8. Pagination: the whole content is laid down 495 x 732 frames and written page after page,
    // then each page's footer once their number is known.
    // Each page's footer, written once the pages are counted.
    const QString footerStart = QStringLiteral("Ferrolin · page %@ / %@ · empreinte du contenu\u00a0: ");
    const QString footerEnd = fingerprint.left(16) + QStringLiteral("…");
    PdfWriter writer(file, {shownTitle, QStringLiteral("Ferrolin"), QDateTime::currentDateTime()});
    Pages pages(writer, Localizer::text(footerStart, {QStringLiteral("1"), QStringLiteral("1")}) + footerEnd);
    PageFlow flow(&measure, pages, stopped);
    const auto layDown = [&] {
        addParagraphs(flow, {}, shownTitle, titleFormat, bodyFont, titleBlock);
        for (const QString& line : headerLines)
            addParagraphs(flow, {}, line, header, header.font(), headerBlock);
        addParagraphs(flow, {}, notice, noticeFormat, noticeFormat.font(), noticeBlock);

        // Messages, with a centred line whenever the formatted day changes.
        QDate previousDate;
        QString previousDay;
        qsizetype done = 0;
        for (const ChatMessage* const each : std::as_const(messages)) {
            const ChatMessage& message = *each;
            if (++done % 200 == 0 && (stopped() || flow.pageCount() > maximumPages))
                return false;
            const QDateTime local = message.date.toLocalTime();
            if (local.date() != previousDate) {
                previousDate = local.date();
                const QString thisDay = day(message.date);
                if (thisDay != previousDay) {
                    flow.paragraph({{QStringLiteral("— ") + thisDay + QStringLiteral(" —"), &dayFormat}},
                                   dayFormat.font(), dayBlock);
                    previousDay = thisDay;
                }
            }
            const QString senderName = shown(message.sender);
            auto sender = senderFormats.find(senderName);
            if (sender == senderFormats.end()) {
                const QColor& colour = palette[senderFormats.size() % std::size(palette)];
                sender = senderFormats
                             .emplace(senderName, std::array{charFormat(10.5, true, colour, false),
                                                             charFormat(10.5, true, colour)})
                             .first;
            }
            const int faces = needsScriptFaces(message.text) || needsScriptFaces(senderName) ? 1 : 0;
            const QTextCharFormat& timeFormat = timeFormats[faces];
            const int minute = local.time().hour() * 60 + local.time().minute();
            auto at = times.constFind(minute);
            if (at == times.constEnd())
                at = times.insert(minute, time(message.date) + QStringLiteral("  "));
            addParagraphs(flow,
                          {{*at, &timeFormat},
                           {senderName, &sender->second[faces]},
                           {QStringLiteral(" : "), &textFormats[faces]}},
                          message.text, textFormats[faces], timeFormat.font(), messageBlock);

            for (const QString& path : message.images)
                flow.picture(path, pictureBlock,
                             {UnreadFiles::inPlaceOf(QFileInfo(path).fileName()), &noticeFormat});
        }
        flow.finish();
        return !stopped() && flow.pageCount() <= maximumPages;
    };
    if (!layDown()) {
        discard();
        return std::unexpected(stopped() ? ConversationError::stopped() : ConversationError::unreadable());
    }

    const QFont footerFont(font(8, false), &measure);
    const QString total = QString::number(pages.count());
    const auto footer = [&](PdfWriter& writer, int page) {
        const QString text = Localizer::text(footerStart, {QString::number(page + 1), total}) + footerEnd;
        QTextLayout layout(text, footerFont);
        layout.setCacheEnabled(true);
        layout.beginLayout();
        const QTextLine line = layout.createLine();
        layout.endLayout();
        if (!line.isValid())
            return;
        writer.setColour(grey);
        writer.beginLine(text, true);
        for (ShapedRun& run : ShapedText::runs(layout, line, line.textStart(), line.textLength())) {
            for (QPointF& position : run.positions)
                position += footerOrigin;
            writer.glyphs(run);
        }
        writer.endLine();
    };
    if (!pages.finish(footer, stopped)) {
        discard();
        return std::unexpected(ConversationError::stopped());
    }
    if (!writer.finish()) {
        const QString cause = writer.errorString();
        discard();
        return std::unexpected(savingFailed(cause));
    }
    file.close();
    if (file.error() != QFileDevice::NoError)
        return std::unexpected(savingFailed(file.errorString()));
    if (auto synced = working->sync(); !synced)
        return std::unexpected(savingFailed(synced.error().text()));
    const QString workingPath = working->path();
    if (auto closed = working->close(); !closed)
        return std::unexpected(savingFailed(closed.error().text()));
    // From here the working file is ours to remove on any failure.
    const auto removeWorking = [&] {
        if (!QFile::remove(workingPath))
            qCWarning(lcChats) << "the working file of a conversation PDF stays until the next start";
    };

    // 11. The file fingerprint, from the bytes on disk.
    const QByteArray fileDigest = Crypto::sha256OfFile(workingPath);
    if (fileDigest.isEmpty()) {
        // Unreadable, or no digest to be had: a PDF without its fingerprint is not kept.
        QFile unread(workingPath);
        const QString cause =
            unread.open(QIODevice::ReadOnly) ? QStringLiteral("SHA-256") : unread.errorString();
        removeWorking();
        return std::unexpected(savingFailed(cause));
    }
    const QString fileFingerprint = hex(fileDigest);

    // 12. The names: the first "<name>.pdf", "<name> (2).pdf", ... free with its side file's name,
    // an earlier PDF never replaced. The PDF takes its name first, then its side file, written
    // whole beforehand: a side file is never there without its PDF (one that a kill between the two
    // left behind is removed at the next start), and a failure costs only the side file.
    const QString name = fileName(shownTitle, QDateTime::currentDateTime());
    const QString stem = name.chopped(4);
    const QDir dir(target);
    for (int n = 1; n < 10000; ++n) {
        const QString pdfName = n == 1 ? name : QStringLiteral("%1 (%2).pdf").arg(stem).arg(n);
        const QString pdfPath = dir.filePath(pdfName);
        const QString sidePath = dir.filePath(sideFileName(pdfName));
        if (QFileInfo::exists(pdfPath) || QFileInfo(pdfPath).isSymLink() || QFileInfo::exists(sidePath) ||
            QFileInfo(sidePath).isSymLink())
            continue;
        const QStringList side = {
            sideFileHead + pdfName,
            QStringLiteral("Créé le : ") + madeAtText + QStringLiteral(" par Ferrolin"),
            QStringLiteral("Empreinte SHA-256 du PDF : ") + fileFingerprint,
            QStringLiteral("Empreinte SHA-256 du contenu des messages : ") + fingerprint,
            QString(),
            QStringLiteral("Si le PDF est modifié, même d'un seul caractère, son empreinte change. Garde ce "
                           "fichier avec le PDF."),
            QStringLiteral("Ce document ne remplace pas un constat de commissaire de justice."),
        };
        const std::optional<QString> sideWorking = writeSideFile(target, side.join(u'\n').toUtf8());
        const auto dropSide =
            [&] {
                if (sideWorking && !QFile::remove(*sideWorking))
                    qCWarning(lcChats)
                        << "the working side file of a conversation PDF stays until the next start";
            };
        if (!giveName(workingPath, pdfPath)) {
            const int error = errno;
            dropSide();
            if (error == EEXIST)
                continue;
            removeWorking();
            return std::unexpected(savingFailed(QString::fromLocal8Bit(std::strerror(error))));
        }
        if (sideWorking && !giveName(*sideWorking, sidePath)) {
            qCWarning(lcChats) << "side file of a conversation PDF not named:" << std::strerror(errno);
            dropSide();
        }
        return Built{pdfPath, fileFingerprint};
    }
    removeWorking();
    return std::unexpected(savingFailed(QString::fromLocal8Bit(std::strerror(EEXIST))));
}

QString SaveCounts::summary() const {
    QString text = Localizer::plural(
        QStringLiteral("one:%@ conversation enregistrée en PDF|other:%@ conversations enregistrées en PDF"),
        saved, {QString::number(saved)});
    if (empty > 0)
        text += Localizer::plural(QStringLiteral("one: · %@ vide ignorée|other: · %@ vides ignorées"), empty,
                                  {QString::number(empty)});
    return text;
}

QString SaveCounts::failureText() const {
    if (failed == 0)
        return {};
    QString text =
        Localizer::plural(QStringLiteral("one:%@ conversation n'a pas pu être enregistrée\u00a0: |other:%@ "
                                         "conversations n'ont pas pu être enregistrées\u00a0: "),
                          failed, {QString::number(failed)});
    if (firstFailure)
        text += firstFailure->errorDescription();
    return text;
}

SaveCounts saveEach(qsizetype count,
                    const std::function<std::expected<ChatTranscript, ConversationError>(qsizetype)>& read,
                    const QString& sourceLabel, const std::function<void(qsizetype)>& progress,
                    const std::atomic_bool* stop) {
    SaveCounts counts;
    const auto failed = [&](const ConversationError& error) {
        ++counts.failed;
        if (!counts.firstFailure)
            counts.firstFailure = error;
    };
    for (qsizetype k = 0; k < count && !Background::stopped(stop); ++k) {
        const auto transcript = read(k);
        if (Background::stopped(stop))
            break; // what was under way was left unfinished, not failed
        if (transcript && transcript->messages.isEmpty()) {
            ++counts.empty;
            continue;
        }
        if (!transcript) {
            qCWarning(lcChats) << "conversation" << k << "not read:" << int(transcript.error().kind());
            failed(transcript.error());
        } else if (const auto built = build(*transcript, sourceLabel, stop)) {
            ++counts.saved;
        } else if (built.error().kind() == ConversationError::Kind::stopped) {
            break;
        } else {
            failed(built.error());
        }
        progress(k + 1);
    }
    return counts;
}

void removeLeftovers() {
    QDir dir(folder());
    const QStringList left =
        dir.entryList({workingPrefix + u'*' + workingSuffix}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : left)
        if (!dir.remove(name))
            qCWarning(lcChats) << "the working file of an unfinished conversation PDF could not be removed";
    // A side file whose PDF is not there: one that names it on its first line, as ours do.
    const QString sideEnd = sideFileName(QStringLiteral(".pdf"));
    for (const QString& name : dir.entryList({u'*' + sideEnd}, QDir::Files)) {
        const QString pdfName = name.chopped(sideEnd.size()) + QStringLiteral(".pdf");
        const QString pdfPath = dir.filePath(pdfName);
        if (QFileInfo::exists(pdfPath) || QFileInfo(pdfPath).isSymLink())
            continue;
        QFile side(dir.filePath(name));
        if (!side.open(QIODevice::ReadOnly))
            continue;
        const QByteArray head = side.readLine(4096).trimmed();
        side.close();
        if (QString::fromUtf8(head) != sideFileHead + pdfName)
            continue;
        if (!side.remove())
            qCWarning(lcChats) << "the side file of a missing conversation PDF could not be removed";
    }
}

void migrateOldFiles() {
    const QString former = QDir(Paths::documents()).filePath(QStringLiteral("Ferrolin-Conversations"));
    const QFileInfo formerInfo(former);
    if (!formerInfo.exists() && !formerInfo.isSymLink())
        return;
    const QString target = folder();
    if (!QDir().mkpath(target)) {
        qCWarning(lcChats) << "former conversation PDFs left where they were: no folder" << target;
        return;
    }
    const QDir source(former);
    const QDir::Filters everything = QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;
    for (const QString& name : source.entryList(everything)) {
        const QString destination = QDir(target).filePath(name);
        if (QFileInfo::exists(destination) || QFileInfo(destination).isSymLink())
            continue;
        const QString item = source.filePath(name);
        const bool moved = QFileInfo(item).isDir() && !QFileInfo(item).isSymLink()
                               ? QDir().rename(item, destination)
                               : QFile::rename(item, destination); // copies and removes across file systems
        if (!moved)
            qCWarning(lcChats) << "former conversation PDF left where it was:" << name;
    }
    // Only a folder listed successfully and found empty is removed.
    if (!formerInfo.isDir())
        return;
    if (!QFileInfo(former).isReadable())
        return;
    if (QDir(former).entryList(everything).isEmpty() && !QDir().rmdir(former))
        qCWarning(lcChats) << "the former folder of conversation PDFs, empty, could not be removed";
}

} // namespace ConversationPDF
