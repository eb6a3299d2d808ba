#include "chatspdf/PdfTextLayer.h"

#include "chatspdf/PdfSyntax.h"
#include "chatspdf/ReadingOrder.h"

#include <algorithm>

using namespace PdfSyntax;

namespace {

// `text` as texts that a character map gives whole: each character past the first 65,536 alone,
// those before it together, and half a pair without its other half as the replacement character.
QList<QString> wholePieces(QStringView text) {
    QList<QString> pieces;
    bool together = false; // whether the last piece takes more characters
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            pieces.append(text.mid(i++, 2).toString());
            together = false;
            continue;
        }
        const QChar c = text[i].isSurrogate() ? QChar(QChar::ReplacementCharacter) : text[i];
        if (together)
            pieces.last() += c;
        else
            pieces.append(QString(c));
        together = true;
    }
    return pieces;
}

} // namespace

void PdfTextLayer::clear() {
    m_lean = 0;
    m_lineMarks.clear();
    m_line = {};
}

void PdfTextLayer::lean(QStringView text) {
    m_lean += ReadingOrder::lean(text);
}

QByteArray PdfTextLayer::withLineMarks(QByteArray drawing, const QList<LineMark>& marks, bool leftToRight) {
    if (marks.isEmpty())
        return drawing;
    QByteArray content;
    content.reserve(drawing.size() + marks.size() * 256);
    qsizetype from = 0;
    for (const LineMark& mark : marks) {
        content.append(QByteArrayView(drawing).sliced(from, mark.at - from));
        from = mark.at;
        if (!mark.text.isEmpty()) {
            content += "/Span <</ActualText ";
            content += textString(ReadingOrder::prepared(mark.text, leftToRight));
            content += ">> BDC\n";
            content += mark.drawing;
        } else if (!leftToRight) {
            content += mark.drawing;
        }
    }
    content.append(QByteArrayView(drawing).sliced(from));
    return content;
}

// Glyphs after the cluster's first that do not advance (accents over a letter) are drawn as their
// shapes, without text: a reader takes each glyph of text to end where it advances to, and an accent
// after its letter would end the word short of the next letter, and be read as a space. A text that a
// map cannot give whole (an emoji sequence) is given in pieces that it can, the glyph shown once for
// each. False when other glyphs advance (a vowel sign before its consonant), the maps are full or the
// text is too long: the cluster is then shown as glyphs of text, marked with its text.
bool PdfTextLayer::giveTexts(PdfFonts::Font& font, const ShapedRun& run, qsizetype firstGlyph,
                             qsizetype endGlyph, QStringView text, const int* widths, RunTexts& texts) {
    for (qsizetype i = firstGlyph + 1; i < endGlyph; ++i)
        if (run.glyphs[i] == 0 || widths[i] != 0)
            return false;
    const quint32 first =
        run.glyphs[firstGlyph] == 0 && font.standIn != 0 ? font.standIn : run.glyphs[firstGlyph];
    if (PdfFonts::wholeInMap(text)) {
        const int v = m_fonts.variant(font, first, text);
        if (v < 0)
            return false;
        texts.variants[firstGlyph] = v;
    } else {
        if (text.size() > PdfFonts::longestText)
            return false;
        QList<int> shown;
        for (const QString& piece : wholePieces(text)) {
            const int v = m_fonts.variant(font, first, piece);
            if (v < 0)
                return false;
            shown.append(v);
        }
        if (shown.size() == 1) {
            texts.variants[firstGlyph] = shown.first();
        } else {
            texts.variants[firstGlyph] = inPieces;
            texts.pieces.append({firstGlyph, std::move(shown)});
        }
    }
    for (qsizetype i = firstGlyph + 1; i < endGlyph; ++i)
        texts.variants[i] = shapeOnly;
    return true;
}

// A word, not a cluster, is marked with its text: readers take a marked text to run from its first
// glyph's start to its last glyph's end, which for a cluster ending with a mark over a letter would
// leave a gap inside the word. Readers also lay a marked text's characters from left to right and
// rebuild the order of right-to-left text from where its characters are: there each cluster is a
// word, its characters in the order they are seen.
void PdfTextLayer::give(PdfFonts::Font& font, const ShapedRun& run, qsizetype count, const int* widths,
                        RunTexts& texts) {
    texts = {};
    // Clusters that do not fit the run make it one cluster: its text stays whole.
    bool fits = !run.clusters.isEmpty() && run.clusters[0].glyph == 0 && run.clusters[0].text == 0 &&
                run.clusters.last().glyph < count && run.clusters.last().text <= run.text.size();
    for (qsizetype k = 1; fits && k < run.clusters.size(); ++k)
        fits = run.clusters[k].glyph > run.clusters[k - 1].glyph &&
               run.clusters[k].text >= run.clusters[k - 1].text;
    texts.clusters = fits ? run.clusters : QList<ShapedRun::Cluster>{{0, 0}};
    texts.variants.resize(count);
    std::fill(texts.variants.begin(), texts.variants.end(), 0);
    for (qsizetype k = 0; k < texts.clusters.size(); ++k) {
        const qsizetype firstGlyph = texts.glyphAt(k, count);
        const qsizetype endGlyph = texts.glyphAt(k + 1, count);
        const qsizetype firstCharacter = texts.characterAt(k, run);
        const QStringView text =
            QStringView(run.text).mid(firstCharacter, texts.characterAt(k + 1, run) - firstCharacter);
        const bool missing = std::find(run.glyphs.cbegin() + firstGlyph, run.glyphs.cbegin() + endGlyph,
                                       0u) != run.glyphs.cbegin() + endGlyph;
        if (missing)
            texts.missing += text.toUcs4().size();
        const bool own = giveTexts(font, run, firstGlyph, endGlyph, text, widths, texts);
        const bool space =
            !text.isEmpty() && std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.isSpace(); });
        QVarLengthArray<Word, 32>& words = texts.words;
        if (space || run.rightToLeft || words.isEmpty() || words.back().space)
            words.append({k, k + 1, own, space});
        else
            words.back() = {words.back().firstCluster, k + 1, words.back().own && own, false};
    }
}

void PdfTextLayer::beginWord(QStringView text, bool rightToLeft) {
    m_content += "/Span <</ActualText ";
    if (rightToLeft) {
        QList<uint> seen = text.toUcs4();
        std::reverse(seen.begin(), seen.end());
        m_content +=
            textString(QString::fromUcs4(reinterpret_cast<const char32_t*>(seen.constData()), seen.size()));
    } else {
        m_content += textString(text);
    }
    m_content += ">> BDC\n";
}

void PdfTextLayer::endWord() {
    m_content += "EMC\n";
}

void PdfTextLayer::drawn(PdfFonts::Font& font, qreal size, const QPointF& origin, qreal advance) {
    if (!m_line.open)
        return;
    const Drawn drawn{&font, size, origin, origin.x() + advance};
    if (!m_line.first.font)
        m_line.first = m_line.leftmost = m_line.rightmost = drawn;
    m_line.last = drawn;
    if (origin.x() < m_line.leftmost.origin.x())
        m_line.leftmost = drawn;
    if (drawn.end > m_line.rightmost.end)
        m_line.rightmost = drawn;
}

void PdfTextLayer::beginLine(const QString& text, bool inOrder) {
    m_line = {true, inOrder, text, m_content.size(), {}, {}, {}, {}};
}

QByteArray PdfTextLayer::blank(PdfFonts::Font& font, qreal size, const QPointF& origin, bool narrow,
                               QStringView text) {
    const PdfFonts::Font::Blank& blank = m_fonts.blank(font);
    QByteArray drawing = narrow ? "q BT 3 Tr 1 Tz /F" : "q BT 3 Tr /F";
    putInt(drawing, blank.dictionary);
    drawing += ' ';
    putNumber(drawing, size);
    drawing += " Tf 1 0 0 1 ";
    putNumber(drawing, origin.x());
    drawing += ' ';
    putNumber(drawing, origin.y());
    drawing += " Tm ";
    if (!text.isEmpty()) {
        drawing += "/Span <</ActualText ";
        drawing += textString(text);
        drawing += ">> BDC ";
    }
    drawing += '<';
    putHex4(drawing, blank.glyph);
    drawing += text.isEmpty() ? "> Tj ET Q\n" : "> Tj EMC ET Q\n";
    return drawing;
}

QVarLengthArray<int, 2> PdfTextLayer::endLine() {
    QVarLengthArray<int, 2> used;
    if (!m_line.open)
        return used;
    m_line.open = false;
    Line& line = m_line;
    if (!line.inOrder) {
        // Readers given a line's text lay it from the start of the first glyph drawn to the end of the
        // last, which in the order the line is read need not be its ends: a blank drawn first where it
        // starts and one drawn last where it ends, when other glyphs are there, keep its text over all
        // of it. Each is a hundredth as wide as a space, just before the line and just after it, over
        // no glyph of it; a reader of the character maps takes each for a space at an end of the line.
        QByteArray opening;
        if (line.first.font && line.leftmost.origin.x() < line.first.origin.x() - 0.005) {
            PdfFonts::Font& font = *line.leftmost.font;
            const qreal width = m_fonts.blank(font).width * line.leftmost.size / 100'000;
            opening = blank(font, line.leftmost.size, line.leftmost.origin - QPointF(width, 0), true);
            used.append(font.blank->dictionary);
        }
        if (line.last.font && line.rightmost.end > line.last.end + 0.005) {
            m_content += blank(*line.rightmost.font, line.rightmost.size,
                               QPointF(line.rightmost.end, line.rightmost.origin.y()), true);
            used.append(line.rightmost.font->blank->dictionary);
        }
        m_content += "EMC\n";
        m_lineMarks.append({line.start, line.text, opening});
    } else if (line.last.font && ReadingOrder::endMoves(line.text)) {
        // Two no-break spaces, which a reader keeps (it takes one alone for a space between words),
        // end the line after its sign with a character of the side of numbers: read from the right,
        // the line is then read whole from its start. Drawn invisible where its last glyph ends, in the
        // same font and size, so that a reader takes it for the end of the same word.
        m_lineMarks.append({m_content.size(),
                            {},
                            blank(*line.last.font, line.last.size,
                                  QPointF(line.last.end, line.last.origin.y()), false, u"\u00A0\u00A0")});
        used.append(line.last.font->blank->dictionary);
    }
    return used;
}
