#pragma once
// What a conversation PDF's pages show, written to the PDF as the layout places it: the content in
// the frame's coordinates, where page n starts at n times its height, clipped to the frame; each
// page's footer is drawn at the end, once the number of pages is known.

#include "chatspdf/ParagraphLayout.h"

#include <QByteArray>
#include <QList>
#include <QRectF>
#include <QString>

#include <functional>

class PdfWriter;

namespace ConversationLayout {

class PdfPages {
public:
    // `footer` is what a page's footer reads, as far as its letters go.
    PdfPages(PdfWriter& writer, QString footer);

    int count() const { return int(m_footers.size()); }

    // Starts page `number` (from 0), and any page before it not started yet.
    void page(int number);

    // A line whose glyphs are positioned from its top, `top` points down the frame.
    void line(const Line& line, qreal top);

    void picture(const QRectF& place, const QByteArray& jpeg);

    // Ends the last page and draws the footer of each, with `footer(writer, n)` for page n. False
    // once `stopped()`.
    bool finish(const std::function<void(PdfWriter&, int)>& footer, const std::function<bool()>& stopped);

private:
    void endPage();

    PdfWriter& m_writer;
    QString m_footerText;
    QList<int> m_footers; // of each page started
};

} // namespace ConversationLayout
