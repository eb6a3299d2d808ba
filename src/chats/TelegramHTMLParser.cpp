/*
 * Cuts each page into blocks at the opening tags of its messages, then picks the classes, date,
 * sender, text and photo out of each block with shared patterns. A block without a date title or
 * sender name can inherit them through a running date and a running sender that live across pages,
 * so pages and blocks must be read in order. Captured fragments become plain text in clean, while
 * date titles and day lines go through parseDate. An attachment that yields no photo file may
 * leave a bracketed note in the text.
 */
#include "chats/TelegramHTMLParser.h"

#include "chats/ExportFolder.h"
#include "chats/LocalTime.h"
#include "platform/Utf8.h"
#include "i18n/Localizer.h"
#include "platform/Background.h"
#include "platform/FileNames.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

using LocalTime::digits;

// Built once on first use (thread-safe), only read afterwards. "." matches line breaks; \s and \d
// are Unicode.
struct Patterns {
    static QRegularExpression make(const char* pattern) {
        QRegularExpression re(QString::fromUtf8(pattern), QRegularExpression::DotMatchesEverythingOption |
                                                              QRegularExpression::UseUnicodePropertiesOption);
        Q_ASSERT(re.isValid());
        re.optimize();
        return re;
    }

    const QRegularExpression reStart = make(R"re(<div class="message (?:default|service)[^"]*")re");
    // Anchored, so it reads the classes of the block's own opening tag; a block has to start
    // exactly where reStart matched.
    const QRegularExpression reClass = make(R"re(^<div class="message ([^"]*)")re");
    const QRegularExpression reDate = make(R"re(class="pull_right date details" title="([^"]+)")re");
    const QRegularExpression reHref = make(R"re(class="photo_wrap[^"]*" href="([^"]+)")re");
    // Accented month names match too, though namedDate knows the English ones: such a line is
    // still dropped as a day line, but leaves the running date as it was.
    const QRegularExpression reDayLine = make(R"re(^\d{1,2} [A-Za-zéûôàèç]+ \d{4}$)re");
    const QRegularExpression reFrom = make(R"re(<div class="from_name">\s*(.*?)\s*</div>)re");
    // The lazy group ends at the first closing div after the opening one.
    const QRegularExpression reText = make(R"re(<div class="text">(.*?)</div>)re");
    const QRegularExpression reService = make(R"re(<div class="body details">\s*(.*?)\s*</div>)re");
    const QRegularExpression reTitle = make(R"re(<div class="title bold">\s*(.*?)\s*</div>)re");
    const QRegularExpression reHeader = make(R"re(<div class="(?:text|name) bold">\s*(.*?)\s*</div>)re");
    const QRegularExpression reTag = make(R"re(<[^>]+>)re");
    const QRegularExpression reEntity = make(R"re(&#(x?[0-9a-fA-F]+);)re");
    const QRegularExpression reAttachment = make(R"re(media_|video_file_wrap|photo_wrap|sticker)re");
};

const Patterns& patterns() {
    static const Patterns shared;
    return shared;
}

// Group 1 of the first match, or no value without a match (empty when the group took no part).
std::optional<QString> first(const QRegularExpression& re, QStringView text) {
    const QRegularExpressionMatch match = re.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(1);
}

// A numeric character reference's character, or no value when it names no Unicode scalar value.
std::optional<char32_t> referenced(QStringView group) {
    bool ok = false;
    // The pattern lets hex digits through without an "x", so "&#1F;" gets here and fails as a
    // decimal number. A number too large for uint also clears `ok`.
    const uint value = group.startsWith(u'x') ? group.sliced(1).toUInt(&ok, 16) : group.toUInt(&ok, 10);
    if (!ok || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return std::nullopt;
    return char32_t(value);
}

// An HTML fragment as plain text.
QString clean(const QString& fragment) {
    QString text = fragment;
    // Line breaks are turned into "\n" before the tags go, since reTag would remove them along
    // with the rest.
    if (text.contains(QStringLiteral("<br"))) {
        text.replace(QStringLiteral("<br>"), QStringLiteral("\n"))
            .replace(QStringLiteral("<br/>"), QStringLiteral("\n"))
            .replace(QStringLiteral("<br />"), QStringLiteral("\n"));
    }
    // Tags go while entities are still encoded: a typed "&lt;b&gt;" is no tag yet, and so survives
    // to become "<b>" below.
    if (text.contains(u'<'))
        text.remove(patterns().reTag);
    if (text.contains(QStringLiteral("&#"))) {
        QString decoded;
        qsizetype last = 0;
        auto it = patterns().reEntity.globalMatch(text);
        while (it.hasNext()) {
            const QRegularExpressionMatch match = it.next();
            // Copies the stretch since the previous reference. For "a&#39;b" this adds "a", then
            // the apostrophe; `last` becomes 6 and the tail "b" is added after the loop. A
            // reference without a valid character is dropped, as `last` moves past it all the
            // same.
            decoded += QStringView(text).sliced(last, match.capturedStart() - last);
            if (const auto c = referenced(match.capturedView(1)))
                decoded += QString::fromUcs4(&*c, 1);
            last = match.capturedEnd();
        }
        decoded += QStringView(text).sliced(last);
        text = std::move(decoded);
    }
    if (text.contains(u'&')) {
        // "&amp;" comes last, so that "&amp;lt;" ends as the text "&lt;" and is not decoded a
        // second time into "<".
        text.replace(QStringLiteral("&lt;"), QStringLiteral("<"))
            .replace(QStringLiteral("&gt;"), QStringLiteral(">"))
            .replace(QStringLiteral("&quot;"), QStringLiteral("\""))
            .replace(QStringLiteral("&nbsp;"), QStringLiteral(" "))
            .replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    }
    return text.trimmed();
}

// "HH:mm:ss" (or "HH:mm" without seconds) making up the whole text.
QTime timeOf(QStringView text, bool withSeconds) {
    // The size is tested first, which keeps the indexing that follows within the text.
    if (text.size() != (withSeconds ? 8 : 5) || text[2] != u':' || (withSeconds && text[5] != u':'))
        return {};
    const int hour = digits(text, 0, 2), minute = digits(text, 3, 2),
              second = withSeconds ? digits(text, 6, 2) : 0;
    if (hour < 0 || minute < 0 || second < 0)
        return {};
    return QTime(hour, minute, second);
}

// "dd.MM.yyyy" making up the whole text.
QDate numericDate(QStringView text) {
    if (text.size() != 10 || text[2] != u'.' || text[5] != u'.')
        return {};
    const int day = digits(text, 0, 2), month = digits(text, 3, 2), year = digits(text, 6, 4);
    if (day < 0 || month < 0 || year < 0)
        return {};
    // The digits may still name no real day: 31.02.2024 gives an invalid QDate, which parseDate
    // turns down through `valid`.
    return QDate(year, month, day);
}

// "d MMMM yyyy" (English month name, any case) making up the whole text.
QDate namedDate(QStringView text) {
    static constexpr const char16_t* months[] = {u"january",   u"february", u"march",    u"april",
                                                 u"may",       u"june",     u"july",     u"august",
                                                 u"september", u"october",  u"november", u"december"};
    const qsizetype firstSpace = text.indexOf(u' ');
    const qsizetype lastSpace = text.lastIndexOf(u' ');
    // The first space leaves one or two characters for the day, the last leaves four for the year,
    // and at least one must lie between them for the month. "5 March 2024" has 12 characters with
    // spaces at 1 and 7, and 7 is 12 - 5.
    if (firstSpace < 1 || firstSpace > 2 || lastSpace != text.size() - 5 || lastSpace <= firstSpace + 1)
        return {};
    const int day = digits(text, 0, firstSpace), year = digits(text, lastSpace + 1, 4);
    const QStringView name = text.sliced(firstSpace + 1, lastSpace - firstSpace - 1);
    for (int month = 0; month < 12; ++month) {
        if (day >= 0 && year >= 0 && name.compare(QStringView(months[month]), Qt::CaseInsensitive) == 0)
            return QDate(year, month + 1, day);
    }
    return {};
}

// A date title or a day line: cut at " UTC" (the offset after it is not used: the time is read
// in the computer's own time zone), then read with the export's formats, in this order:
// "d MMMM yyyy, HH:mm:ss", "d MMMM yyyy HH:mm:ss", "dd.MM.yyyy HH:mm:ss", "dd.MM.yyyy HH:mm",
// "d MMMM yyyy".
std::optional<QDateTime> parseDate(const QString& input) {
    QStringView text = QStringView(input).trimmed();
    if (const qsizetype utc = text.indexOf(u" UTC"); utc >= 0)
        text.truncate(utc);
    const auto valid = [](QDate date, QTime time) -> std::optional<QDateTime> {
        const QDateTime local = LocalTime::make(date, time);
        return local.isValid() ? std::optional(local) : std::nullopt;
    };
    // Nine characters are a space and "HH:mm:ss". "12.03.2024 14:05:09 UTC+01:00" is 19 characters
    // once cut, so `head` is the first 10, "12.03.2024". A format that fails falls through to the
    // next one.
    if (text.size() >= 9 && text.right(9).startsWith(u' ')) {
        const QStringView head = text.first(text.size() - 9);
        const QTime time = timeOf(text.last(8), true);
        if (head.endsWith(u','))
            if (const auto date = valid(namedDate(head.chopped(1)), time))
                return date;
        if (const auto date = valid(namedDate(head), time))
            return date;
        if (const auto date = valid(numericDate(head), time))
            return date;
    }
    if (text.size() >= 6 && text[text.size() - 6] == u' ')
        if (const auto date = valid(numericDate(text.first(text.size() - 6)), timeOf(text.last(5), false)))
            return date;
    // A day without a time counts from midnight.
    return valid(namedDate(text), QTime(0, 0));
}

// The note for an attachment without a usable photo, found from the words of the block.
QString attachmentNote(QStringView block) {
    // Every word below holds one of these, and a plain text message none: one scan passes it over.
    if (!patterns().reAttachment.match(block).hasMatch())
        return {};
    // The order of the tests decides: a block with both "media_voice_message" and "media_wrap"
    // gets the voice note, because the general file words are tried last.
    const auto has = [&](const char16_t* word) { return block.contains(QStringView(word)); };
    if (has(u"media_voice_message"))
        return Localizer::text("[message vocal]");
    if (has(u"media_video") || has(u"video_file_wrap"))
        return Localizer::text("[vidéo]");
    if (has(u"photo_wrap"))
        return Localizer::text("[photo]");
    if (has(u"sticker"))
        return Localizer::text("[sticker]");
    if (has(u"media_audio_file") || has(u"media_file") || has(u"media_wrap")) {
        const QString name = clean(first(patterns().reTitle, block).value_or(QString()));
        return name.isEmpty() ? QStringLiteral("[fichier]") : QStringLiteral("[fichier : ") + name + u']';
    }
    return {};
}

} // namespace

namespace TelegramHTMLParser {

std::optional<ChatTranscript> parse(const QStringList& files, const std::atomic_bool* stop) {
    const Patterns& re = patterns();
    const QString system = QStringLiteral("Système");
    const QString unknown = QStringLiteral("Inconnu");
    QString title = QStringLiteral("Conversation");
    QList<ChatMessage> messages;
    // Stands in until a date has been read, so that messages ahead of the first readable one still
    // carry a valid date.
    QDateTime runningDate = QDateTime::currentDateTime();
    QString runningSender = unknown;

    for (qsizetype pageIndex = 0; pageIndex < files.size(); ++pageIndex) {
        if (Background::stopped(stop))
            return std::nullopt;
        QFile file(files[pageIndex]);
        if (!FileNames::openForReading(file))
            continue;
        const QString page = QString::fromUtf8(file.readAll());
        file.close();
        // Tied to the place in the list: when the first page cannot be opened, the default title
        // stays, whatever later pages hold.
        if (pageIndex == 0) {
            if (const auto header = first(re.reHeader, page); header && !header->isEmpty())
                title = clean(*header);
        }
        // Made anew for each page, because photo paths are relative to the folder of the page that
        // names them.
        const ExportFolder folder(QFileInfo(files[pageIndex]).absolutePath());

        // All starts are gathered first, because a block ends where the next one begins. With
        // starts at 100 and 450 in a page of 900 characters, the blocks are 100 to 450 and 450 to
        // 900.
        QList<qsizetype> starts;
        auto it = re.reStart.globalMatch(page);
        while (it.hasNext()) {
            starts.append(it.next().capturedStart());
            if (starts.size() % 1024 == 0 && Background::stopped(stop))
                return std::nullopt;
        }
        for (qsizetype b = 0; b < starts.size(); ++b) {
            if (b % 1024 == 1023 && Background::stopped(stop))
                return std::nullopt;
            const qsizetype end = b + 1 < starts.size() ? starts[b + 1] : page.size();
            // A view into `page`, which must stay alive and unchanged while its blocks are read.
            const QStringView block = QStringView(page).sliced(starts[b], end - starts[b]);

            const QString classes = first(re.reClass, block).value_or(QString());
            const bool service = classes.contains(QStringLiteral("service"));
            const bool joined = classes.contains(QStringLiteral("joined"));
            if (const auto dateTitle = first(re.reDate, block)) {
                // An unreadable date title keeps the previous date rather than losing the message.
                if (const auto date = parseDate(*dateTitle))
                    runningDate = *date;
            }
            const QDateTime date = runningDate;

            if (service) {
                const QString text = clean(first(re.reService, block).value_or(QString()));
                if (text.isEmpty())
                    continue;
                // A day line is no message: it sets the date for the following blocks that have no
                // title of their own.
                if (re.reDayLine.match(text).hasMatch()) {
                    if (const auto day = parseDate(text))
                        runningDate = *day;
                    continue;
                }
                messages.append(ChatMessage{date, system, u'[' + text + u']', {}});
                continue;
            }

            ChatMessage message;
            message.date = date;
            if (const auto from = first(re.reFrom, block); from && !from->isEmpty()) {
                message.sender = clean(*from);
                runningSender = message.sender;
            } else {
                // An unnamed block that is not joined leaves runningSender alone, so a joined
                // block after it still takes the last name read.
                message.sender = joined ? runningSender : unknown;
            }
            message.text = clean(first(re.reText, block).value_or(QString()));

            std::optional<QString> photo;
            if (const auto href = first(re.reHref, block)) {
                // A path that cannot be decoded, or for which the folder gives no file, leaves
                // `photo` empty, and the block falls back to a note.
                if (const auto decoded = Utf8::percentDecoded(*href))
                    photo = folder.file(*decoded);
            }
            if (photo) {
                message.images.append(*photo);
            } else if (const QString note = attachmentNote(block); !note.isEmpty()) {
                // The note goes on a line of its own after any text: "Hello" becomes "Hello", a
                // line break, then "[photo]".
                message.text = message.text.isEmpty() ? note : message.text + u'\n' + note;
            }
            // Skipped only here, after the running date and sender were updated, so an empty block
            // still passes them on.
            if (message.text.isEmpty() && message.images.isEmpty())
                continue;
            messages.append(std::move(message));
        }
    }
    // Also the outcome when the list is empty or no page could be opened.
    if (messages.isEmpty())
        return std::nullopt;
    return ChatTranscript{Localizer::text("Telegram\u00a0: ") + title, std::move(messages)};
}

} // namespace TelegramHTMLParser
