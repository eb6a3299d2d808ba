#include "chatspdf/PageFlow.h"

#include "platform/BulkMemory.h"

#include <QPaintDevice>
#include <QThread>

#include <algorithm>
#include <cmath>

namespace ConversationLayout {

PageFlow::PageFlow(QPaintDevice* device, PdfPages& pages, std::function<bool()> stopped)
    : m_device(device), m_pages(pages), m_scaling(qreal(device->logicalDpiY()) / 96),
      m_makers(std::clamp(QThread::idealThreadCount(), 1, 4), m_emoji, m_leads, std::move(stopped)) {}

void PageFlow::paragraph(const QList<Run>& runs, const QFont& font, const Block& block,
                         const QList<Run>& lead) {
    Piece piece;
    piece.lead = lead;
    piece.runs = runs;
    piece.font = QFont(font, m_device);
    piece.block = block;
    add(std::move(piece));
}

void PageFlow::picture(const QString& path, const Block& block, const Run& inPlace) {
    Piece piece;
    piece.picturePath = path;
    piece.runs = {inPlace};
    piece.font = QFont(inPlace.format->font(), m_device);
    piece.block = block;
    add(std::move(piece));
}

void PageFlow::finish() {
    send();
    send();
    // The threads end with their fonts while the file is finished: the faces of a Chinese font,
    // one for each thread, hold megabytes of its glyphs.
    m_makers.end();
    // What the layout freed lies in the heaps of its threads and of this one, where the file's
    // end (its fonts' subsets, its pictures) cannot take it: given back before, the end adds
    // nothing to the document's peak (100,000 messages in nine scripts: 6 MB).
    BulkMemory::giveBackFreed();
}

void PageFlow::add(Piece&& piece) {
    m_pieces.append(std::move(piece));
    if (m_pieces.size() >= piecesAtOnce)
        send();
}

void PageFlow::send() {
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

void PageFlow::place(const Piece& piece) {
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
    for (const Line& line : piece.lines) {
        const Fixed y = place(line.height);
        m_pages.page(m_page);
        m_pages.line(line, real(y));
    }
}

void PageFlow::startBlock(const Block& block) {
    if (m_started)
        m_y += fixed(std::max(block.before, m_after) * m_scaling);
    m_started = true;
    m_after = block.after;
}

PageFlow::Fixed PageFlow::place(qreal height) {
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

} // namespace ConversationLayout
