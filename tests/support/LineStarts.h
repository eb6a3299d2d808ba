#pragma once
// Where a wrapping label breaks its text, as it draws it, at its present width or at `width`:
// the first line that starts with a mark belonging to the end of the line before (":", ";", "?",
// "!", "»"), which a reader takes for a stray, or nothing. A no-break space before the mark keeps
// it on its line; an ordinary one lets the break fall there.

#include <QLabel>
#include <QTextLayout>

#include <optional>

namespace LineStarts {

inline std::optional<QString> strayPunctuation(const QLabel& label, std::optional<qreal> width = {}) {
    const QString text = label.text();
    if (!label.wordWrap() || text.isEmpty() ||
        (label.textFormat() != Qt::PlainText && Qt::mightBeRichText(text)))
        return std::nullopt;
    const qreal room = width.value_or(label.contentsRect().width() - 2 * label.margin());
    QTextLayout layout(text, label.font());
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    std::optional<QString> found;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(room);
        const QString shown = text.mid(line.textStart(), line.textLength()).trimmed();
        if (!found && line.textStart() > 0 && !shown.isEmpty() &&
            QStringLiteral(":;?!»").contains(shown.front()))
            found = shown;
    }
    layout.endLayout();
    return found;
}

} // namespace LineStarts
