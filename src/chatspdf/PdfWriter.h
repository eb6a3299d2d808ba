#pragma once
// A PDF file written as it is made, page after page: text as glyphs of embedded font subsets, with
// the characters they stand for so that it can be searched and copied, and JPEG pictures as they
// are. Each page's drawing is deflated on other threads while the next one is made, and written
// in order; memory holds those pages, the glyphs each font draws and where each object starts.
//
// A glyph's characters are the text of its cluster as it was written (a letter, a ligature's
// letters, an emoji sequence), in the font's character map for readers: a glyph shown with two texts
// (the same form for two characters) is shown with a second dictionary of the font, whose map gives
// it the other. Each text a map gives is whole characters, as readers of those maps take it: a
// cluster of several characters of which one is past the first 65,536 (an emoji sequence, a flag)
// is given in pieces, its glyph shown invisible once for each. The accents a cluster stacks on its
// letter are drawn as shapes, its text on the letter; a cluster of glyphs that each advance (a
// vowel sign before its consonant) is marked with its text around its word. A line whose order on the page is
// not the order it is read in (right-to-left letters in it) is marked whole with its text as readers need it
// to read it back in order (see ReadingOrder), for the direction they take that page in. The glyphs of a
// colour font are drawn as its pictures (an emoji font's bitmaps, kept with their transparency), those of a
// font without outlines to embed as their shapes, with their text invisible over them; a character no font
// has is the missing-glyph box, its character kept in the text.
//
// Pages are drawn from their top left, one unit a point. What it does not do: vector shapes,
// transparency of pictures other than a colour font's, fonts of colour layers (their outlines are
// drawn in the text's colour).

#include <QByteArray>
#include <QColor>
#include <QDateTime>
#include <QFont>
#include <QFuture>
#include <QHash>
#include <QList>
#include <QPointF>
#include <QRawFont>
#include <QRectF>
#include <QString>
#include <QStringView>
#include <QThreadPool>

#include <cstring>
#include <deque>
#include <memory>
#include <vector>

class ColourGlyphs;
namespace FontSubset {
class Source;
}
struct ShapedRun;

class QIODevice;

class PdfWriter {
public:
    struct Info {
        QString title;
        QString creator;
        QDateTime created;
    };

    // Writes to `device`, open for writing at its start, which outlives the writer.
    PdfWriter(QIODevice& device, Info info);
    ~PdfWriter();
    PdfWriter(const PdfWriter&) = delete;
    PdfWriter& operator=(const PdfWriter&) = delete;

    void beginPage(const QSizeF& size);
    // Keeps the colour, the clip and the origin until the matching restore.
    void save();
    void restore();
    // Moves the origin of what follows by `offset`.
    void translate(const QPointF& offset);
    void clip(const QRectF& rect);
    void setColour(const QColor& colour);
    // Glyphs of one font, each at its baseline position moved by `offset`, with the text they draw.
    void glyphs(const ShapedRun& run, const QPointF& offset = {});
    // What is drawn from here to endLine is a line of text that reads `text` (its characters in the
    // order they are read), seen in that order from left to right when `inOrder`.
    void beginLine(const QString& text, bool inOrder);
    void endLine();
    // A JPEG picture drawn in `place`. False, drawing nothing, when it cannot be read.
    bool picture(const QByteArray& jpeg, const QRectF& place);
    void endPage();

    // A drawing shown on pages before what it holds is known (say, a page's number among all of
    // them): reserved, placed on pages, then drawn once, with the calls that draw a page.
    int reserveDrawing();
    // Shows the drawing on the current page, in the page's own coordinates. `text` is what it will
    // read as, as far as its letters go, which counts to the direction readers take the page in.
    void placeDrawing(int drawing, QStringView text = {});
    void beginDrawing(int drawing, const QSizeF& size);
    void endDrawing();

    // Has the fonts' subsets and pictures made on other threads, for the glyphs drawn so far: those
    // of a font that draws no other glyph after it, and no picture larger, are not made again at
    // the end. For the last drawings, of few glyphs not drawn already (the pages' footers).
    void packFonts();

    // Writes the fonts, the pages' tree, the document's information and the table of objects.
    // False when the file could not be written, at any point since the start.
    bool finish();
    QString errorString() const { return m_error; }

private:
    // How a font's glyphs are drawn.
    enum class Kind {
        program,  // as text of an embedded subset of the font program
        pictures, // as the font's colour pictures, their text invisible over them
        shapes,   // as filled outlines, their text invisible over them: no program to embed
    };
    // A colour picture of a glyph: the image object, written at the end at the largest size drawn,
    // and its place in ems.
    struct Picture {
        int object = 0; // none when the font has no picture for the glyph
        QRectF box;
    };

    // One dictionary of a font, with the text its character map gives each glyph.
    struct Variant {
        int object = 0;
        QHash<quint32, QString> texts;
    };
    // A picture's streams, deflated: its colours, and its coverage unless it is opaque.
    struct PackedImage {
        int width = 0;
        int height = 0;
        QByteArray colours;
        QByteArray coverage;
    };
    // A font's program as written at the end, made on a packer's thread: deflated, none when it has
    // no outlines to embed.
    struct PackedFont {
        bool cff = false;
        QByteArray program;
        qsizetype programSize = 0;
    };
    struct Font {
        QRawFont raw; // through this thread's font engine
        Kind kind = Kind::program;
        std::vector<Variant> variants; // the first for the text a glyph is first shown with
        bool embedded = false;         // its program (outlines) goes in the file
        quint32 standIn = 0;           // the glyph the text of its missing glyph is shown with
        int weight = QFont::Normal;    // of the face, as it says
        qreal largestSize = 0;         // pictures are made fine enough for it
        QHash<quint32, int> widths;    // of the glyphs used, in 1000ths of the font's size
        QHash<quint32, Picture> pictures;
        QHash<quint32, int> shapes; // the drawing of each glyph's outline, written at the end; 0 for none
        std::unique_ptr<ColourGlyphs> colour;
        std::unique_ptr<FontSubset::Source> program; // for its subset, when it has outlines
        // What is written of it at the end, made on other threads (packFonts): its subset and
        // pictures for the glyphs it had drawn then, at the largest size then. Each is let go once
        // written.
        struct Packing {
            qsizetype glyphs = -1;
            qreal size = 0;
            QFuture<PackedFont> program;
            // A picture to make, made once few enough others are under way.
            struct Picture {
                int object = 0; // 0 once written
                quint32 glyph = 0;
                QRectF box;
                QFuture<PackedImage> packed; // none until it is started
            };
            QList<Picture> pictures;
        } packing;
    };
    struct State {
        QColor colour = Qt::black;
        QPointF origin;
        QColor drawn; // the colour the PDF's state holds, given back when restored
    };
    // A line of the page being drawn whose text readers need given, or a sign at its end to keep
    // there, in the direction they take the page in: put at `at` in the page's drawing once known.
    struct LineMark {
        qsizetype at = 0;
        QString text;       // a line's text as it is read, or empty
        QByteArray endSign; // else drawn at the end of a line that ends with a sign
    };
    struct Line {
        bool open = false;
        bool inOrder = true;
        QString text;
        qsizetype start = 0;
        struct Last {
            int font = 0; // the dictionary
            qreal size = 0;
            QPointF end; // in the page's coordinates
            quint32 glyph = 0;
        } last; // the glyph drawn last
    };
    // A page's or a drawing's content as it is drawn: hundreds of thousands of small appends, each
    // a copy to the end, where QByteArray's go through its general insert (a tenth of the main
    // thread's time drawing a conversation's pages).
    class Content {
    public:
        void append(const char* bytes, qsizetype count) {
            if (m_end - m_at <= count) // and before the first bytes
                grow(count);
            std::memcpy(m_at, bytes, std::size_t(count));
            m_at += count;
        }
        Content& operator+=(char c) {
            if (m_at == m_end)
                grow(1);
            *m_at++ = c;
            return *this;
        }
        Content& operator+=(const char* text) {
            append(text, qsizetype(std::strlen(text)));
            return *this;
        }
        Content& operator+=(const QByteArray& bytes) {
            append(bytes.constData(), bytes.size());
            return *this;
        }
        qsizetype size() const { return m_at - m_begin; }
        void clear() { m_at = m_begin; }
        // What is drawn, leaving it empty.
        QByteArray take();

    private:
        void grow(qsizetype count);
        QByteArray m_bytes; // as long as the room there is
        char* m_begin = nullptr;
        char* m_at = nullptr;
        char* m_end = nullptr;
    };
    // A page or a drawing whose content is being deflated, written once it is, in order.
    struct Pending {
        int page = 0;
        QSizeF size;
        QByteArray resources;
        QFuture<QByteArray> packed;
        int drawing = 0;       // a drawing's object, 0 for a page
        QByteArray dictionary; // a drawing's
    };

    int newObject();
    void startObject(int object);
    void writeStream(int object, const QByteArray& dictionary, QByteArrayView data);
    void startContent(const QSizeF& size);
    QByteArray resources() const;
    void write(QByteArrayView bytes);
    void flush();
    void writePending(Pending& pending);
    void addPending(Pending&& pending);
    QFuture<QByteArray> packContent(bool leftToRight, int level);
    static QByteArray withLineMarks(QByteArray drawing, const QList<LineMark>& marks, bool leftToRight);
    int variant(Font& font, quint32 glyph, QStringView text);
    // Glyphs each shown once for each of the texts their cluster's text is given in: by glyph, the
    // dictionaries in the order of the texts.
    using Pieces = QList<std::pair<qsizetype, QList<int>>>;
    bool giveTexts(Font& font, const ShapedRun& run, qsizetype firstGlyph, qsizetype endGlyph,
                   QStringView text, const int* widths, int* variants, Pieces& pieces);
    static PackedFont packFont(FontSubset::Source& program, const QList<quint32>& glyphs);
    // The picture of `glyph` of `colour`, `box` in ems, as many pixels high as print needs at `size`.
    static PackedImage packPicture(const ColourGlyphs& colour, quint32 glyph, const QRectF& box, qreal size);
    static PackedImage packImage(const QImage& image);
    // Starts the pictures of the fonts' packings not started yet, in order, as long as fewer than
    // picturesAtOnce are under way.
    void startPictures();
    void writeFont(const Font& font, int index, const PackedFont& packed);
    void writeShapes(const Font& font);
    void writeImage(int object, const PackedImage& image);
    void drawGlyph(Font& font, quint32 glyph, const QPointF& position, qreal size);
    // Draws `glyph`'s outline, filled, and stroked `strokeWidth` wide in `stroke` when valid (a
    // regular face made bold).
    void drawShape(Font& font, quint32 glyph, const QPointF& position, qreal size, const QColor& stroke,
                   qreal strokeWidth);
    int fontIndex(const QRawFont& font);
    QPointF pdfPoint(const QPointF& point) const;

    QIODevice& m_device;
    Info m_info;
    QString m_error;
    QByteArray m_buffer; // written to the device a megabyte at a time
    qint64 m_written = 0;
    QList<qint64> m_offsets{0}; // of each object, by number; 0 not yet written
    QList<int> m_pages;
    std::vector<Font> m_fonts;
    QHash<QRawFont, int> m_fontOfRaw;
    QHash<QRawFont, bool> m_emboldened; // a regular face asked to be bold, which the layout thickened
    QHash<QString, int> m_fontOfFace;   // by family and style
    qint64 m_missing = 0;               // characters drawn as missing-glyph boxes

    // The page being drawn.
    QSizeF m_pageSize;
    Content m_content;
    QList<State> m_states{State()};
    QColor m_drawnColour;
    QList<int> m_pageFonts; // the objects of the fonts the page uses
    QList<int> m_pagePictures;
    QList<int> m_pageDrawings;
    QList<int> m_pageShapes;
    int m_drawing = 0; // the drawing being drawn, 0 for a page
    int m_lean = 0;    // of the text drawn, to one direction or the other (ReadingOrder::lean)
    QList<LineMark> m_lineMarks;
    Line m_line;
    QHash<int, bool> m_drawingLeftToRight; // of the page each drawing is placed on

    std::deque<Pending> m_pending;
    int m_picturesUnderWay = 0; // started and not written yet
    QThreadPool m_packers;
    // The fonts' subsets, one after the other: a subset of thousands of glyphs of a Chinese face
    // takes tens of megabytes while it is made.
    QThreadPool m_subsets;
};
