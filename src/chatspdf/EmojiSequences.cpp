/*
 * Walks UTF-16 text by code point to find the stretches that must reach one font whole, and the
 * script that surrounds a given place. The paragraph layout cuts its runs at the stretches found,
 * so they come in text order, without overlap, counted in QChars. For those in its main format it
 * then asks the script: one beyond Latin keeps the sequence in a font of its own.
 */
#include "chatspdf/EmojiSequences.h"

#include <algorithm>
#include <optional>

namespace EmojiSequences {

QList<std::pair<int, int>> find(QStringView text) {
    QList<std::pair<int, int>> found;
    const bool maybe = std::any_of(text.begin(), text.end(), [](QChar c) {
        return c.isHighSurrogate() || c.unicode() == 0xFE0F || c.unicode() == 0x20E3 ||
               (c.unicode() >= 0xA9 && c.category() == QChar::Symbol_Other);
    });
    if (!maybe)
        return found;
    const qsizetype n = text.size();
    const auto at = [&](qsizetype i) -> char32_t {
        return text[i].isHighSurrogate() && i + 1 < n && text[i + 1].isLowSurrogate()
                   ? QChar::surrogateToUcs4(text[i], text[i + 1])
                   : text[i].unicode();
    };
    const auto width = [](char32_t c) { return c > 0xFFFF ? 2 : 1; };
    const auto regional = [](char32_t c) { return c >= 0x1F1E6 && c <= 0x1F1FF; };
    const auto modifies = [](char32_t c) {
        return c == 0xFE0F || c == 0xFE0E || c == 0x20E3 || (c >= 0x1F3FB && c <= 0x1F3FF) ||
               (c >= 0xE0020 && c <= 0xE007F);
    };
    for (qsizetype i = 0; i < n;) {
        const qsizetype start = i;
        const char32_t first = at(i);
        i += width(first);
        // Regional letters pair up from the left: four in a row, eight QChars, give {0, 4} and {4,
        // 4}.
        if (regional(first) && i < n && regional(at(i))) {
            i += 2;
            found.append({int(start), int(i - start)});
            continue;
        }
        bool asked = false;
        bool plain = false;
        for (;;) {
            while (i < n && modifies(at(i))) {
                asked = asked || at(i) == 0xFE0F || at(i) == 0x20E3;
                plain = plain || at(i) == 0xFE0E;
                i += width(at(i));
            }
            // A joiner takes in whatever character follows it, then that one's modifiers; a joiner
            // that ends the text stays outside.
            if (i + 1 < n && at(i) == 0x200D) {
                i += 1 + width(at(i + 1));
                continue;
            }
            break;
        }
        // A character alone is not reported. The keycap "1", U+FE0F, U+20E3 is 3 long against a
        // width of 1 and is asked, so it counts though a digit is no symbol.
        if (i - start > width(first) && !plain && (asked || QChar::category(first) == QChar::Symbol_Other))
            found.append({int(start), int(i - start)});
    }
    return found;
}

QChar::Script commonScript(QStringView text, qsizetype position) {
    const auto isMark = [](char32_t c) {
        const QChar::Category category = QChar::category(c);
        return category == QChar::Mark_NonSpacing || category == QChar::Mark_SpacingCombining ||
               category == QChar::Mark_Enclosing;
    };
    std::optional<QChar::Script> firstMark;
    for (qsizetype i = position; i > 0;) {
        char32_t c = text[--i].unicode();
        if (QChar::isLowSurrogate(c) && i > 0 && text[i - 1].isHighSurrogate())
            c = QChar::surrogateToUcs4(text[--i].unicode(), char16_t(c));
        const QChar::Script script = QChar::script(c);
        if (script <= QChar::Script_Common)
            continue;
        if (!isMark(c))
            return script;
        // Overwritten on the way back, so the mark nearest the text's start is left, for when no
        // letter precedes.
        firstMark = script;
    }
    if (firstMark)
        return *firstMark;
    // Starts on the sequence itself, whose common characters are passed over; here a mark counts
    // like a letter.
    for (qsizetype i = position; i < text.size(); ++i) {
        char32_t c = text[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            c = QChar::surrogateToUcs4(char16_t(c), text[++i].unicode());
        if (const QChar::Script script = QChar::script(c); script > QChar::Script_Common)
            return script;
    }
    return QChar::Script_Common;
}

} // namespace EmojiSequences
