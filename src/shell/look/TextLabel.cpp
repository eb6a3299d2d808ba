#include "shell/look/TextLabel.h"

#include <QEvent>

#include <array>

namespace {

// A label that remembers its height at the last few widths. A wrapped label is asked its height
// for a width over and over while its window settles (each layout pass, the scroll area with
// and without its bar), and QLabel lays its text out anew at every question.
class RememberingLabel final : public QLabel {
public:
    using QLabel::QLabel;

    int heightForWidth(int width) const override {
        const State now{text(), font(), contentsMargins(), margin(), indent(), alignment(), textFormat(), wordWrap()};
        if (!(now == m_state)) {
            m_state = now;
            m_heights.fill({-1, 0});
        }
        for (const auto& [known, height] : m_heights)
            if (known == width)
                return height;
        const int height = QLabel::heightForWidth(width);
        m_heights[m_next] = {width, height};
        m_next = (m_next + 1) % int(m_heights.size());
        return height;
    }

protected:
    void changeEvent(QEvent* event) override {
        // A new style or font may change the answer without changing what is compared above.
        m_heights.fill({-1, 0});
        QLabel::changeEvent(event);
    }

private:
    // Everything a plain-text label's height depends on, besides its style.
    struct State {
        QString text;
        QFont font;
        QMargins contents;
        int margin = -1;
        int indent = -1;
        Qt::Alignment alignment;
        Qt::TextFormat format = Qt::AutoText;
        bool wraps = false;
        bool operator==(const State&) const = default;
    };
    mutable State m_state;
    mutable std::array<std::pair<int, int>, 6> m_heights{{{-1, 0}, {-1, 0}, {-1, 0}, {-1, 0}, {-1, 0}, {-1, 0}}};
    mutable int m_next = 0;
};

} // namespace

QLabel* textLabel(const QString& text, const QFont& font, const QColor& color, bool wrap, const QString& objectName) {
    auto* label = new RememberingLabel(text);
    label->setFont(font);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(wrap);
    setTextColor(label, color);
    if (!objectName.isEmpty())
        label->setObjectName(objectName);
    return label;
}

void setTextColor(QWidget* widget, const QColor& color) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    widget->setPalette(palette);
}
