#pragma once
// The runs of messages' leads, each laid out once for all the threads that make pieces: a
// conversation has a few senders, and a time for each minute of the day. Each is a line of its
// own, read from left to right, and its runs follow one another on one line as a text layout puts
// them: in runs of their own fonts, shaped apart.

#include "chatspdf/ParagraphLayout.h"

#include <QFont>
#include <QList>

#include <optional>

namespace ConversationLayout {

class LeadRuns {
public:
    // The line of `lead` laid out from left to right, with `width` where it ends; none when it
    // takes more than three quarters of a line, which a paragraph after it would not follow.
    std::optional<Line> line(const QList<Run>& lead, const QFont& font, LayoutFonts& fonts, qreal& width);

private:
    struct Laid {
        std::optional<Line> line; // none when it takes more than a line
        qreal width = 0;
    };

    ByStyledText<Laid> m_laid;
};

} // namespace ConversationLayout
