#pragma once
// Lays a conversation PDF's paragraphs and pictures down frames of 495 x 732 points the way Qt's
// text document pages them: its spacing between paragraphs, its line heights, and its rule that a
// line that does not fit at the bottom of a frame starts the next one. Pieces are made a batch at
// a time, on up to four threads, then placed in order while the next batch is made; nothing of the
// pieces placed is kept, so memory stays the same however long the conversation. What the pages
// show goes to `pages`.

#include "chatspdf/ConversationPiece.h"
#include "chatspdf/PdfPages.h"
#include "chatspdf/PieceMakers.h"

#include <QFont>
#include <QList>
#include <QString>

#include <functional>

class QPaintDevice;

namespace ConversationLayout {

class PageFlow {
public:
    // Each layout asks Qt's font database, under one lock, for the fonts of its runs: past four
    // threads they wait on it more than they lay out (10,000 messages: 1.4 s on 4, 1.9 s on 8).
    PageFlow(QPaintDevice* device, PdfPages& pages, std::function<bool()> stopped);

    // The number of pages, once everything is placed.
    int pageCount() const { return m_page + 1; }

    // One paragraph of runs (lines of the source text are separate paragraphs), after the `lead`
    // on its first line. `font` sizes an empty paragraph.
    void paragraph(const QList<Run>& runs, const QFont& font, const Block& block,
                   const QList<Run>& lead = {});

    // The picture at `path`, alone on its line; `inPlace` instead when it cannot be read.
    void picture(const QString& path, const Block& block, const Run& inPlace);

    // Makes and places what is left, then lets the threads that made the pieces go.
    void finish();

private:
    using Fixed = qint64; // a 64th of a point, as the text layout counts

    static Fixed fixed(qreal value) { return Fixed(value * 64); }
    static qreal real(Fixed value) { return qreal(value) / 64; }

    // Three batches are held at once (one gathered, one made, one placed) at some 12 KB a piece
    // for a message of a few lines: 64 pieces hold 7 MB less than 256 did at no cost in speed,
    // and are as many as have every thread lay them out.
    static constexpr qsizetype piecesAtOnce = PieceMakers::forEveryThread;

    void add(Piece&& piece);
    // Has the pieces given made, and places those made before meanwhile.
    void send();
    void place(const Piece& piece);
    void startBlock(const Block& block);
    // The top of a line `height` high, on the next page when it would cross this one's bottom.
    Fixed place(qreal height);

    QPaintDevice* m_device;
    PdfPages& m_pages;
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
    PieceMakers m_makers;
};

} // namespace ConversationLayout
