#include "explorer/NameOrder.h"

#include <QHash>
#include <QString>

#include <algorithm>
#include <numeric>

namespace {

// One run of a name: text (its rank among the texts, once they are ranked) or digits (where they
// lie in the name, without their leading zeros, and their value when they are few ASCII digits).
// Sixteen bytes: a folder of a hundred thousand names has a million runs.
struct Run {
    static constexpr quint64 noValue = ~quint64(0);
    static Run ofText(qint32 text) { return {text, 0, noValue}; }
    static Run ofDigits(qint32 start, qint32 length, quint64 value) { return {-length, start, value}; }

    bool isText() const { return m_textOrLength >= 0; }
    qint32 text() const { return m_textOrLength; }
    void setText(qint32 text) { m_textOrLength = text; }
    qint32 length() const { return -m_textOrLength; }

    qint32 m_textOrLength; // a text's index or rank, or minus the length of the digits
    qint32 start;
    quint64 value;
};

// The value of a run of digits that are all ASCII and too few to overflow; Run::noValue else.
quint64 asciiValue(QStringView digits) {
    if (digits.size() > 18)
        return Run::noValue;
    quint64 value = 0;
    for (const QChar digit : digits) {
        if (digit.unicode() < u'0' || digit.unicode() > u'9')
            return Run::noValue;
        value = value * 10 + (digit.unicode() - u'0');
    }
    return value;
}

bool stopped(const std::atomic_bool* stop) {
    return stop != nullptr && stop->load(std::memory_order_relaxed);
}

} // namespace

std::vector<qsizetype> NameOrder::sorted(const std::vector<QStringView>& names,
                                         const std::atomic_bool* stop) {
    constexpr size_t between = 4096; // names between two looks at the stop request
    // The distinct texts, the empty one first: a run of digits stands against a run of text as
    // the empty text does.
    QHash<QString, qint32> textIndex;
    QList<QString> texts{QString()};
    textIndex.insert(QString(), 0);
    // The runs of all the names in one block, measured first: grown as they come, it would be
    // copied again and again.
    size_t runCount = 0;
    for (const QStringView name : names) {
        for (qsizetype i = 0; i < name.size(); ++i)
            runCount += i == 0 || name[i].isDigit() != name[i - 1].isDigit() ? 1 : 0;
    }
    std::vector<Run> runs;
    runs.reserve(runCount);
    std::vector<size_t> firstRun(names.size() + 1);
    QString text;
    for (size_t n = 0; n < names.size(); ++n) {
        if (n % between == 0 && stopped(stop))
            return {};
        firstRun[n] = runs.size();
        const QStringView name = names[n];
        for (qsizetype i = 0; i < name.size();) {
            qsizetype end = i;
            if (name[i].isDigit()) {
                while (end < name.size() && name[end].isDigit())
                    ++end;
                qsizetype start = i;
                while (end - start > 1 && name[start] == QLatin1Char('0'))
                    ++start;
                runs.push_back(Run::ofDigits(qint32(start), qint32(end - start),
                                             asciiValue(name.mid(start, end - start))));
            } else {
                while (end < name.size() && !name[end].isDigit())
                    ++end;
                // Folded in one buffer, kept only when new: runs repeat from name to name. ASCII
                // folds to lower case.
                const QStringView run = name.mid(i, end - i);
                text.resize(run.size());
                bool ascii = true;
                for (qsizetype c = 0; c < run.size() && ascii; ++c) {
                    const char16_t unit = run[c].unicode();
                    ascii = unit < 0x80;
                    text[c] = QChar(unit >= u'A' && unit <= u'Z' ? unit + (u'a' - u'A') : unit);
                }
                if (!ascii)
                    text = run.toString().toCaseFolded();
                auto known = textIndex.constFind(text);
                if (known == textIndex.cend()) {
                    known = textIndex.insert(text, qint32(texts.size()));
                    texts.append(known.key());
                }
                runs.push_back(Run::ofText(*known));
            }
            i = end;
        }
    }
    firstRun[names.size()] = runs.size();

    // Each text's rank by the locale-aware comparison (the empty text below every other; texts
    // it holds equal, differing only by characters the locale ignores, at one rank). Sorting the
    // texts by it costs less than by their collation keys.
    std::vector<qint32> byRank(size_t(texts.size()));
    std::iota(byRank.begin(), byRank.end(), 0);
    std::sort(byRank.begin(), byRank.end(),
              [&](qint32 a, qint32 b) { return QString::localeAwareCompare(texts[a], texts[b]) < 0; });
    std::vector<qint32> rank(byRank.size());
    for (size_t r = 1; r < byRank.size(); ++r)
        rank[size_t(byRank[r])] =
            rank[size_t(byRank[r - 1])] +
            (QString::localeAwareCompare(texts[byRank[r - 1]], texts[byRank[r]]) != 0 ? 1 : 0);
    for (Run& run : runs) {
        if (run.isText())
            run.setText(rank[size_t(run.text())]);
    }
    if (stopped(stop))
        return {};

    const qint32 emptyRank = rank[0];
    const auto less = [&](qsizetype a, qsizetype b) {
        size_t i = firstRun[size_t(a)];
        size_t j = firstRun[size_t(b)];
        const size_t endA = firstRun[size_t(a) + 1];
        const size_t endB = firstRun[size_t(b) + 1];
        while (i < endA && j < endB) {
            const Run& x = runs[i];
            const Run& y = runs[j];
            if (!x.isText() && !y.isText()) {
                // Numbers by their length, then digit by digit (at once by their values when both
                // have one: ASCII digits of one length order as their values do).
                if (x.length() != y.length())
                    return x.length() < y.length();
                if (x.value != Run::noValue && y.value != Run::noValue) {
                    if (x.value != y.value)
                        return x.value < y.value;
                } else if (const int order = names[size_t(a)]
                                                 .mid(x.start, x.length())
                                                 .compare(names[size_t(b)].mid(y.start, y.length()));
                           order != 0) {
                    return order < 0;
                }
                ++i;
                ++j;
                continue;
            }
            const qint32 textX = x.isText() ? x.text() : emptyRank;
            const qint32 textY = y.isText() ? y.text() : emptyRank;
            if (textX != textY)
                return textX < textY;
            // Only a run of text is passed: the digits facing it are still to compare (the empty
            // text ranks below every other, so digits never meet a text of their rank).
            i += x.isText() ? 1 : 0;
            j += y.isText() ? 1 : 0;
        }
        return i == endA && j < endB;
    };
    std::vector<qsizetype> order(names.size());
    std::iota(order.begin(), order.end(), qsizetype(0));
    std::stable_sort(order.begin(), order.end(), less);
    return order;
}
