#pragma once
// The text layer of a PDF's pages: what readers extract, search and copy of the glyphs drawn.
//
// A glyph's characters are the text of its cluster as it was written (a letter, a ligature's
// letters, an emoji sequence), in the font's character map for readers: a glyph shown with two texts
// (the same form for two characters) is shown with a second dictionary of the font, whose map gives
// it the other. Each text a map gives is whole characters, as readers of those maps take it: a
// cluster of several characters of which one is past the first 65,536 (an emoji sequence, a flag)
// is given in pieces, its glyph shown invisible once for each. The accents a cluster stacks on its
// letter are drawn as shapes, its text on the letter; a cluster of glyphs that each advance (a
// vowel sign before its consonant) is marked with its text around its word. A line whose order on the
// page is not the order it is read in (right-to-left letters in it) is marked whole with its text as
// readers need it to read it back in order (see ReadingOrder), for the direction they take that page
// in, which leans to the side most of its letters are read from.

#include "chatspdf/PdfContent.h"
#include "chatspdf/PdfFonts.h"
#include "chatspdf/ShapedText.h"

#include <QByteArray>
#include <QList>
#include <QPointF>
#include <QString>
#include <QStringView>
#include <QVarLengthArray>

#include <utility>

class PdfTextLayer {
public:
    // How a glyph is shown, besides with the dictionary of its font whose map gives its text.
    static constexpr int shapeOnly = -1; // drawn as its shape, not as text
    static constexpr int inPieces = -2;  // shown once for each of the texts its cluster is given in

    // Clusters between spaces, and each space, in the order of the text: in a run from right to
    // left, each cluster.
    struct Word {
        qsizetype firstCluster = 0;
        qsizetype endCluster = 0;
        bool own = true; // its clusters' texts are all in the character maps
        bool space = false;
    };
    // What a run's glyphs read as.
    struct RunTexts {
        QList<ShapedRun::Cluster> clusters; // the run's, or one for it all when they do not fit it
        QVarLengthArray<int, 256> variants; // by glyph: its dictionary, shapeOnly or inPieces
        // Of the glyphs shown inPieces: the dictionaries, in the order of the texts.
        QList<std::pair<qsizetype, QList<int>>> pieces;
        QVarLengthArray<Word, 32> words;
        qint64 missing = 0; // characters of clusters with a missing glyph

        // The first glyph and the first character of cluster `k`, or where the run ends.
        qsizetype glyphAt(qsizetype k, qsizetype count) const {
            return k < clusters.size() ? clusters[k].glyph : count;
        }
        qsizetype characterAt(qsizetype k, const ShapedRun& run) const {
            return k < clusters.size() ? clusters[k].text : run.text.size();
        }
    };
    // Where the text of a line, or a sign at its end to keep there, goes in the page's drawing, put in
    // for the direction readers take the page in once it is known.
    struct LineMark {
        qsizetype at = 0;
        QString text;       // a line's text as it is read, or empty
        QByteArray drawing; // drawn first in a line marked with its text, else the sign at a line's end
    };

    PdfTextLayer(PdfFonts& fonts, PdfContent& content) : m_fonts(fonts), m_content(content) {}

    // A new page or drawing.
    void clear();

    // Counts `text` to the direction the page leans to.
    void lean(QStringView text);
    // Whether readers take the page from the left: unless more of its letters are right-to-left ones.
    bool leftToRight() const { return m_lean >= 0; }

    // What is drawn from here to endLine is a line of text that reads `text` (its characters in the
    // order they are read), seen in that order from left to right when `inOrder`. Its glyphs are drawn
    // in the order they are read. The line before it is ended.
    void beginLine(const QString& text, bool inOrder);
    // The dictionaries of the fonts that what it draws to end the line uses.
    [[nodiscard]] QVarLengthArray<int, 2> endLine();

    // Gives the first `count` glyphs of `run` in `font`, which advance by `widths`, their texts. A glyph
    // given a text its font's first dictionary gives it another is shown with another dictionary: the
    // order glyphs are given their texts in decides which.
    void give(PdfFonts::Font& font, const ShapedRun& run, qsizetype count, const int* widths,
              RunTexts& texts);
    // Whether a word whose texts are not all in the character maps is marked with its text: unless
    // its line is marked whole.
    bool marksWords() const { return !m_line.open || m_line.inOrder; }
    // Marks what is drawn from here to endWord as reading `text`, its characters in the order they are
    // seen when `rightToLeft`.
    void beginWord(QStringView text, bool rightToLeft);
    void endWord();
    // A glyph of `font` at `size` drawn on the line from `origin`, in the page's coordinates, which
    // advances by `advance`.
    void drawn(PdfFonts::Font& font, qreal size, const QPointF& origin, qreal advance);

    // The marks of the lines drawn so far, which leave the layer.
    QList<LineMark> takeMarks() { return std::exchange(m_lineMarks, {}); }
    // `drawing` with the text of the lines `marks` give put in, for a page taken from the left when
    // `leftToRight`. Reads nothing else of the layer: made on the thread that deflates the content.
    static QByteArray withLineMarks(QByteArray drawing, const QList<LineMark>& marks, bool leftToRight);

private:
    // Gives a cluster's text to its first glyph in the font's character maps, false when it cannot.
    bool giveTexts(PdfFonts::Font& font, const ShapedRun& run, qsizetype firstGlyph, qsizetype endGlyph,
                   QStringView text, const int* widths, RunTexts& texts);

    // A glyph drawn on a line: where it starts on the baseline and where it ends.
    struct Drawn {
        PdfFonts::Font* font = nullptr;
        qreal size = 0;
        QPointF origin;
        qreal end = 0;
    };
    struct Line {
        bool open = false;
        bool inOrder = true;
        QString text;
        qsizetype start = 0;
        Drawn first;
        Drawn last;
        Drawn leftmost;
        Drawn rightmost;
    };
    // The blank of `font` at `size` drawn invisible from `origin`, a hundredth as wide when `narrow`,
    // marked as reading `text` when given.
    QByteArray blank(PdfFonts::Font& font, qreal size, const QPointF& origin, bool narrow,
                     QStringView text = {});

    PdfFonts& m_fonts;
    PdfContent& m_content;
    int m_lean = 0; // of the text drawn, to one direction or the other (ReadingOrder::lean)
    QList<LineMark> m_lineMarks;
    Line m_line;
};
