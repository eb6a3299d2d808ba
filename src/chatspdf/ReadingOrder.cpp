#include "chatspdf/ReadingOrder.h"

#include <QList>

#include <algorithm>

namespace {

constexpr char32_t leftToRightMark = 0x200E;
constexpr char32_t rightToLeftMark = 0x200F;
constexpr char32_t noBreakSpace = 0x00A0;

// What a reader makes of a character: a letter of either direction, a digit or a sign that goes
// with numbers (which end a stretch of right-to-left letters like a left-to-right letter, without
// counting to the page's lean), or a sign of neither. Readers know the characters of the first plane
// only: any other, emoji among them, is a sign of neither direction to them.
enum class Kind { left, number, right, neutral };

Kind kind(char32_t c) {
    if (c > 0xFFFF)
        return Kind::neutral;
    switch (QChar::direction(c)) {
    case QChar::DirL:
        return Kind::left;
    case QChar::DirR:
    case QChar::DirAL:
    case QChar::DirRLE:
    case QChar::DirRLO:
        return Kind::right;
    case QChar::DirEN:
    case QChar::DirAN:
    case QChar::DirES:
    case QChar::DirET:
    case QChar::DirCS:
    case QChar::DirLRE:
    case QChar::DirLRO:
        return Kind::number;
    default:
        return Kind::neutral;
    }
}

bool endsStretch(char32_t c) {
    const Kind k = kind(c);
    return k == Kind::left || k == Kind::number;
}

// A mark that goes with the character before it (an accent, a vowel sign over a letter).
bool isMark(char32_t c) {
    const auto category = QChar::category(c);
    return category == QChar::Mark_NonSpacing || category == QChar::Mark_Enclosing;
}

bool isSpace(char32_t c) {
    return QChar::isSpace(c);
}

void append(QList<char32_t>& out, const QList<char32_t>& from, qsizetype begin, qsizetype end) {
    out.append(from.sliced(begin, end - begin));
}

void appendReversed(QList<char32_t>& out, const QList<char32_t>& from, qsizetype begin, qsizetype end) {
    for (qsizetype i = end; i > begin; --i)
        out.append(from[i - 1]);
}

// The end of the stretch whose last character of its own kind is at `last`: the marks over that
// character go with it.
qsizetype withMarks(const QList<char32_t>& text, qsizetype last) {
    qsizetype end = last + 1;
    while (end < text.size() && isMark(text[end]))
        ++end;
    return end;
}

// The next stretch from `from` to turn around: from its first character that `opens` one, to its
// last before a character that `closes` it (`last`), and where that one is (`stop`, the end of the
// text when none does).
struct Stretch {
    qsizetype start = 0;
    qsizetype last = 0;
    qsizetype stop = 0;
};

template <typename Opens, typename Closes>
Stretch nextStretch(const QList<char32_t>& text, qsizetype from, Opens opens, Closes closes) {
    Stretch stretch;
    const qsizetype n = text.size();
    stretch.start = from;
    while (stretch.start < n && !opens(text[stretch.start]))
        ++stretch.start;
    stretch.last = stretch.start;
    for (stretch.stop = stretch.start; stretch.stop < n && !closes(text[stretch.stop]); ++stretch.stop)
        if (opens(text[stretch.stop]))
            stretch.last = stretch.stop;
    return stretch;
}

bool isRight(char32_t c) {
    return kind(c) == Kind::right;
}

// For a reader that takes the line from the left: left-to-right stretches as they are, each
// right-to-left one (from a right-to-left letter to the last before a letter or a number of the
// other side) turned around, and ended by a no-break space for the space after it or a
// left-to-right mark, so that the signs after it stay after it.
QList<char32_t> fromTheLeft(const QList<char32_t>& text) {
    QList<char32_t> out;
    const qsizetype n = text.size();
    int balance = 0; // right-to-left marks put in, each owed a left-to-right one
    qsizetype i = 0;
    while (i < n) {
        const auto [j, last, m] = nextStretch(text, i, isRight, endsStretch);
        append(out, text, i, j);
        if (j == n)
            break;
        const qsizetype end = withMarks(text, last);
        // The stretch is read from its first character on: one that is not a right-to-left letter
        // (a mark over the last letter) would be left to the stretch before.
        if (kind(text[end - 1]) != Kind::right) {
            out.append(rightToLeftMark);
            ++balance;
        }
        appendReversed(out, text, j, end);
        i = end;
        if (i < n && !endsStretch(text[i])) {
            if (isSpace(text[i])) {
                out.append(noBreakSpace);
                ++i;
            } else {
                out.append(leftToRightMark);
            }
        }
    }
    out.append(QList<char32_t>(balance, leftToRightMark));
    return out;
}

// For a reader that takes the line from the right, the same seen from the other side: written from
// the end of the line, right-to-left stretches as they are, each left-to-right one (from a letter or
// a number to the last before a right-to-left letter) turned around, and ended by a right-to-left
// mark, or taking the spaces after it with a no-break space where they end it.
QList<char32_t> fromTheRight(const QList<char32_t>& text) {
    QList<char32_t> seen; // from the right
    const qsizetype n = text.size();
    int balance = 0; // left-to-right marks put in, each owed a right-to-left one
    qsizetype i = 0;
    while (i < n) {
        const auto [j, last, m] = nextStretch(text, i, endsStretch, isRight);
        append(seen, text, i, j);
        if (j == n)
            break;
        qsizetype end = withMarks(text, last);
        QList<char32_t> stretch = text.sliced(j, end - j);
        if (end < n && kind(text[end]) != Kind::right) {
            // Signs or spaces follow, up to a right-to-left letter or the end of the line.
            if (m == n) {
                stretch = text.sliced(j, n - j);
                stretch.append(noBreakSpace);
                end = n;
            } else if (isSpace(text[m - 1])) {
                stretch = text.sliced(j, m - 1 - j);
                stretch.append(noBreakSpace);
                end = m;
            }
        }
        if (!endsStretch(stretch.back())) {
            seen.append(leftToRightMark);
            ++balance;
        }
        appendReversed(seen, stretch, 0, stretch.size());
        i = end;
        if (i < n && kind(text[i]) != Kind::right)
            seen.append(rightToLeftMark);
    }
    seen.append(QList<char32_t>(balance, rightToLeftMark));
    std::reverse(seen.begin(), seen.end());
    return seen;
}

} // namespace

namespace ReadingOrder {

int lean(QStringView text) {
    int sum = 0;
    // Characters beyond the first plane lean neither way: their halves can be taken one by one.
    for (const QChar c : text) {
        const Kind k = c.isSurrogate() ? Kind::neutral : kind(c.unicode());
        sum += k == Kind::left ? 1 : k == Kind::right ? -1 : 0;
    }
    return sum;
}

bool endMoves(QStringView text) {
    const QStringView trimmed = text.trimmed();
    return !trimmed.isEmpty() &&
           (trimmed.back().isSurrogate() || kind(trimmed.back().unicode()) == Kind::neutral);
}

QString prepared(QStringView text, bool leftToRightPage) {
    const QList<uint> ucs4 = text.toUcs4();
    const QList<char32_t> characters(ucs4.cbegin(), ucs4.cend());
    const QList<char32_t> made = leftToRightPage ? fromTheLeft(characters) : fromTheRight(characters);
    return QString::fromUcs4(made.constData(), made.size());
}

} // namespace ReadingOrder
