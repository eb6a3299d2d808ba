#include "chatspdf/PdfPages.h"

#include "chatspdf/ChatsPdfLog.h"
#include "chatspdf/PdfWriter.h"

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
    for (const auto& glyphs : line.glyphs) {
        m_writer.setColour(glyphs.colour);
        m_writer.glyphs(glyphs.run, QPointF(0, top));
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
