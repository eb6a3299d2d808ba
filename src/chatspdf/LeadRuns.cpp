/*
 * Builds a lead's line from runs laid out one by one and kept by format and text, each moved right
 * by the widths before it.
 */
#include "chatspdf/LeadRuns.h"

namespace ConversationLayout {

std::optional<Line> LeadRuns::line(const QList<Run>& lead, const QFont& font, LayoutFonts& fonts,
                                   qreal& width) {
    std::optional<Line> line;
    width = 0;
    for (const Run& run : lead) {
        if (run.text.isEmpty())
            continue;
        std::optional<Laid> laid = m_laid.find(run.format, run.text);
        if (!laid) {
            qreal end = 0;
            QList<Line> lines = layOut({run}, font, fonts, Qt::AlignLeft, Qt::LeftToRight, 0, &end);
            // A run that wraps is kept too, without its line, so that it is not laid out again.
            laid = Laid{lines.size() == 1 ? std::optional(std::move(lines.first())) : std::nullopt, end};
            m_laid.insert(run.format, run.text, *laid);
        }
        if (!laid->line)
            return std::nullopt;
        Line next = *laid->line;
        if (width != 0)
            shift(next, QPointF(width, 0));
        if (line)
            append(*line, std::move(next));
        else
            line = std::move(next);
        width += laid->width;
        // Of 495 points, a width above 371.25 gives no line, and `width` is then only a partial
        // sum.
        if (frameWidth - width < frameWidth / 4)
            return std::nullopt;
    }
    return line;
}

} // namespace ConversationLayout
