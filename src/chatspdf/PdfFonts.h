#pragma once
// The fonts of a PDF: each face drawn is one font of the file, whatever its sizes and the threads
// that laid it out, with the widths of the glyphs drawn, its dictionaries (each with the text its
// character map gives each glyph) and what is embedded of it: a subset of its program, the pictures
// of a colour font, the outlines of a font without a program to embed. Subsets and pictures are made
// on other threads (pack) and written at the end (write); memory holds the glyphs each font draws
// and the subsets and pictures under way.

#include <QFont>
#include <QFuture>
#include <QHash>
#include <QList>
#include <QRawFont>
#include <QRectF>
#include <QString>
#include <QStringView>
#include <QThreadPool>

#include <deque>
#include <memory>
#include <optional>
#include <vector>

class ColourGlyphs;
class PdfFile;
namespace FontSubset {
class Source;
}

class PdfFonts {
public:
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
        // The glyph drawn invisible where readers need a character of its own (see blank).
        struct Blank {
            quint32 glyph = 0;
            int dictionary = 0; // whose map gives it a space
            int width = 0;      // in 1000ths of the font's size
        };
        std::optional<Blank> blank;
        std::unique_ptr<ColourGlyphs> colour;
        std::unique_ptr<FontSubset::Source> program; // for its subset, when it has outlines
        // What is written of it at the end, made on other threads (pack): its subset and pictures
        // for the glyphs it had drawn then, at the largest size then. Each is let go once written.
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

    // A glyph's text in a character map, as readers take it: a cluster's characters, at most this
    // many of them.
    static constexpr qsizetype longestText = 32;

    // Fonts written to `file`, their pictures made on `packers`; both outlive them.
    PdfFonts(PdfFile& file, QThreadPool& packers);
    ~PdfFonts();
    PdfFonts(const PdfFonts&) = delete;
    PdfFonts& operator=(const PdfFonts&) = delete;

    // The font that draws `raw`'s glyphs, made the first time a face is met.
    Font& of(const QRawFont& raw);
    // Whether `raw` is a regular face asked to be bold, which the layout thickened: its glyphs are
    // stroked as well as filled.
    bool emboldened(const QRawFont& raw) const { return m_emboldened.value(raw); }

    // The widths the PDF advances by after each of the first `count` of `glyphs` of `font`, in
    // 1000ths of the size: of the glyphs met before, and of the others, each measured once.
    void measure(Font& font, const QList<quint32>& glyphs, qsizetype count, int* widths);

    // Whether a reader of a character map takes `text` whole: one character, or characters of the
    // first 65,536 alone. A longer text is read as units of UTF-16 each, which cuts a character past
    // them (an emoji, a flag's letter, a variation selector) into halves of a pair that mean nothing.
    static bool wholeInMap(QStringView text);
    // The dictionary of `font` whose character map gives `glyph` `text`, made when none does; -1 when
    // the maps cannot give it: a text too long or not whole to them, a glyph past their numbers, or
    // the dictionaries all made.
    int variant(Font& font, quint32 glyph, QStringView text);

    // The colour picture of `glyph` of a colour font, made the first time it is drawn.
    const Picture& picture(Font& font, quint32 glyph);
    // The drawing of `glyph`'s outline a thousand units an em, made the first time; 0 for none.
    int shape(Font& font, quint32 glyph);
    // A glyph of `font` that readers of the character maps take for a space (its space, else the
    // stand-in of its missing glyph), with a dictionary that gives it one: drawn invisible, it gives
    // readers that take a text from where glyphs are a place, and those that read the maps a space.
    const Font::Blank& blank(Font& font);

    // Has the subsets and pictures made on other threads for the glyphs drawn so far: those of a font
    // that draws no other glyph after it, and no picture larger, are not made again at the end.
    void pack();
    // Writes every font with its subset, pictures and outlines, made for all the glyphs drawn.
    void write();

private:
    // Starts the pictures of the fonts' packings not started yet, in order, as long as fewer than
    // picturesAtOnce are under way.
    void startPictures();
    void writeFont(const Font& font, int index, const PackedFont& packed);
    void writeShapes(const Font& font);
    void writeImage(int object, const PackedImage& image);
    static PackedFont packFont(FontSubset::Source& program, const QList<quint32>& glyphs);
    // The picture of `glyph` of `colour`, `box` in ems, as many pixels high as print needs at `size`.
    static PackedImage packPicture(const ColourGlyphs& colour, quint32 glyph, const QRectF& box, qreal size);
    static PackedImage packImage(const QImage& image);

    PdfFile& m_file;
    QThreadPool& m_packers;
    std::deque<Font> m_fonts; // each where it was made: a font is referred to while others are made
    QHash<QRawFont, int> m_fontOfRaw;
    QHash<QRawFont, bool> m_emboldened; // a regular face asked to be bold, which the layout thickened
    QHash<QString, int> m_fontOfFace;   // by family and style
    int m_picturesUnderWay = 0;         // started and not written yet
    // The fonts' subsets, one after the other: a subset of thousands of glyphs of a Chinese face
    // takes tens of megabytes while it is made. Last, so that it is done before the fonts it reads go.
    QThreadPool m_subsets;
};
