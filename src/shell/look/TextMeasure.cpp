#include "shell/look/TextMeasure.h"

#include <QFontMetrics>
#include <QFontMetricsF>
#include <QHash>

namespace {

struct Key {
    QFont font;
    QString text;
    int width;
    int flags;
    bool operator==(const Key&) const = default;
};

size_t qHash(const Key& key, size_t seed = 0) noexcept {
    return qHashMulti(seed, key.font, key.text, key.width, key.flags);
}

// Enough for every text of a few pages at a few widths; a window dragged wider and narrower
// asks for new widths all the time, so the table starts over rather than grow without end.
constexpr qsizetype mostRemembered = 2048;

template <typename Value>
QHash<Key, Value>& remembered() {
    thread_local QHash<Key, Value> table;
    if (table.size() > mostRemembered)
        table.clear();
    return table;
}

} // namespace

namespace TextMeasure {

QRect boundingRect(const QFont& font, int width, int flags, const QString& text) {
    auto& table = remembered<QRect>();
    Key key{font, text, width, flags};
    if (const auto found = table.constFind(key); found != table.cend())
        return *found;
    const QRect box = QFontMetrics(font).boundingRect(QRect(0, 0, width, 10000), flags, text);
    table.insert(std::move(key), box);
    return box;
}

qreal advance(const QFont& font, const QString& text) {
    auto& table = remembered<qreal>();
    Key key{font, text, -1, 0};
    if (const auto found = table.constFind(key); found != table.cend())
        return *found;
    const qreal width = QFontMetricsF(font).horizontalAdvance(text);
    table.insert(std::move(key), width);
    return width;
}

} // namespace TextMeasure
