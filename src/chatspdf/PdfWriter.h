#pragma once
// A PDF file written as it is made, page after page: text as glyphs of embedded font subsets, with
// the characters they stand for so that it can be searched and copied (see PdfTextLayer), and JPEG
// pictures as they are. Each page's drawing is deflated on other threads while the next one is made,
// and written in order; memory holds those pages, the glyphs each font draws (see PdfFonts) and where
// each object starts (see PdfFile).
//
// The glyphs of a colour font are drawn as its pictures (an emoji font's bitmaps, kept with their
// transparency), those of a font without outlines to embed as their shapes, with their text invisible
// over them; a character no font has is the missing-glyph box, its character kept in the text.
//
// Pages are drawn from their top left, one unit a point. What it does not do: vector shapes,
// transparency of pictures other than a colour font's, fonts of colour layers (their outlines are
// drawn in the text's colour).

#include "chatspdf/PdfContent.h"
#include "chatspdf/PdfFile.h"
#include "chatspdf/PdfFonts.h"
#include "chatspdf/PdfTextLayer.h"

#include <QByteArray>
#include <QColor>
#include <QDateTime>
#include <QFuture>
#include <QHash>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QStringView>
#include <QThreadPool>
#include <QVarLengthArray>

#include <deque>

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
    // The same in two steps, for the runs of a line drawn in another order than they are given their
    // texts: the glyphs of a run with the widths they advance by and the texts they are given in the
    // fonts' character maps, then drawn.
    struct GivenRun {
        PdfFonts::Font* font = nullptr; // none for a run without glyphs to draw
        QVarLengthArray<int, 256> widths;
        PdfTextLayer::RunTexts texts;
    };
    void give(const ShapedRun& run, GivenRun& given);
    void glyphs(const ShapedRun& run, const GivenRun& given, const QPointF& offset = {});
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
    // of a font that draws no other glyph after it, and no picture larger, are not made again at the
    // end. For the last drawings, of few glyphs not drawn already (the pages' footers).
    void packFonts() { m_fonts.pack(); }

    // Writes the fonts, the pages' tree, the document's information and the table of objects.
    // False when the file could not be written, at any point since the start.
    bool finish();
    QString errorString() const { return m_file.errorString(); }

private:
    struct State {
        QColor colour = Qt::black;
        QPointF origin;
        QColor drawn; // the colour the PDF's state holds, given back when restored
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

    void startContent(const QSizeF& size);
    QByteArray resources() const;
    // The page uses dictionary `font`.
    void useFont(int font);
    void writePending(Pending& pending);
    void addPending(Pending&& pending);
    QFuture<QByteArray> packContent(bool leftToRight, int level);
    void drawGlyph(PdfFonts::Font& font, quint32 glyph, const QPointF& position, qreal size);
    // Draws `glyph`'s outline, filled, and stroked `strokeWidth` wide in `stroke` when valid (a
    // regular face made bold).
    void drawShape(PdfFonts::Font& font, quint32 glyph, const QPointF& position, qreal size,
                   const QColor& stroke, qreal strokeWidth);
    QPointF pdfPoint(const QPointF& point) const;

    PdfFile m_file;
    Info m_info;
    int m_catalog = 0;
    int m_pageTree = 0;
    int m_infoObject = 0;
    QList<int> m_pages;
    qint64 m_missing = 0; // characters drawn as missing-glyph boxes

    // The page being drawn.
    QSizeF m_pageSize;
    PdfContent m_content;
    PdfContent m_unseen; // what a right-to-left run is shown into first (see glyphs), kept for the next
    QList<State> m_states{State()};
    QColor m_drawnColour;
    QList<int> m_pageFonts; // the objects of the fonts the page uses
    QList<int> m_pagePictures;
    QList<int> m_pageDrawings;
    QList<int> m_pageShapes;
    int m_drawing = 0;                     // the drawing being drawn, 0 for a page
    QHash<int, bool> m_drawingLeftToRight; // of the page each drawing is placed on

    std::deque<Pending> m_pending;
    QThreadPool m_packers;
    PdfFonts m_fonts{m_file, m_packers};
    PdfTextLayer m_text{m_fonts, m_content};
};
