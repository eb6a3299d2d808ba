#include "chatspdf/PdfPages.h"

#include "chatspdf/ChatsPdfLog.h"
#include "chatspdf/PdfWriter.h"

#include <QVarLengthArray>

#include <algorithm>
#include <numeric>
#include <vector>

namespace ConversationLayout {

PdfPages::PdfPages(PdfWriter& writer, QString footer) : m_writer(writer), m_footerText(std::move(footer)) {
    page(0);
}

void PdfPages::page(int number) {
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

void PdfPages::line(const Line& line, qreal top) {
    m_writer.beginLine(line.text, line.inOrder);
    if (line.inOrder) {
        for (const auto& glyphs : line.glyphs) {
            m_writer.setColour(glyphs.colour);
            m_writer.glyphs(glyphs.run, QPointF(0, top));
        }
    } else {
        // Drawn in the order they are read, for the readers that take glyphs in the order they are
        // drawn. Given their texts in the order they are seen, as the runs of a line were before: the
        // glyphs keep the dictionaries of their fonts they were shown with, and the page is drawn the
        // same (see PdfWriter::glyphs).
        std::vector<PdfWriter::GivenRun> given(std::size_t(line.glyphs.size()));
        for (qsizetype k = 0; k < line.glyphs.size(); ++k)
            m_writer.give(line.glyphs[k].run, given[std::size_t(k)]);
        QVarLengthArray<qsizetype, 8> order(line.glyphs.size());
        std::iota(order.begin(), order.end(), 0);
        std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) {
            return line.glyphs[a].run.start < line.glyphs[b].run.start;
        });
        for (const qsizetype k : order) {
            m_writer.setColour(line.glyphs[k].colour);
            m_writer.glyphs(line.glyphs[k].run, given[std::size_t(k)], QPointF(0, top));
        }
    }
    m_writer.endLine();
}

void PdfPages::picture(const QRectF& place, const QByteArray& jpeg) {
    if (!m_writer.picture(jpeg, place))
        qCWarning(lcChatsPdf) << "a picture measured for the conversation PDF could not be drawn";
}

bool PdfPages::finish(const std::function<void(PdfWriter&, int)>& footer,
                      const std::function<bool()>& stopped) {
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

void PdfPages::endPage() {
    m_writer.restore();
    m_writer.placeDrawing(m_footers.last(), m_footerText);
    m_writer.endPage();
}

} // namespace ConversationLayout
