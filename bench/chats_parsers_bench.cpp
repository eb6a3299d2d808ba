// Reading large chat exports: a WhatsApp text export of 100,000 lines (target under 0.5 s), the
// import of a WhatsApp text file of 1,000,000 lines with the peak memory it adds (target under
// 300 MB), a Telegram HTML export of 50 pages holding 100,000 messages (target under 2 s), and
// the import of a Telegram JSON export of 100 MB (target: a peak under 350 MB for the whole
// process, measured with /usr/bin/time -v on this benchmark alone), and an export of 100 MB whose
// texts sit inside 1,000 nested arrays, all in one or each in its own (target: at most twice the
// time of the same bytes in a flat array, and a stop that acts within a second).

#include "chats/ConversationImport.h"
#include "chats/TelegramHTMLParser.h"
#include "chats/TelegramParser.h"
#include "chats/WhatsAppParser.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

namespace {

// Both clock styles and both line forms, with continuation lines between headers.
QString whatsAppExport(int lines) {
    QString text;
    // The product is computed in int, which holds up to about 44 million lines; the callers ask
    // for 100,000.
    text.reserve(lines * 48);
    const QString nnbsp(QChar(0x202F));
    const char* senders[] = {"Alice", "Bob", "Carol"};
    for (int i = 0; i < lines; ++i) {
        // Days stay within 1 to 28, so every date exists whatever the month.
        const int day = 1 + i % 28, hour = i % 24, minute = i % 60;
        // Each run of five lines holds three headers (cases 0, 1 and 3) and two lines without one,
        // so 100,000 lines make 60,000 messages.
        switch (i % 5) {
        case 0:
            text += QString("[%1/03/2023, %2:%3:%4] %5: Message numéro %6\n")
                        .arg(day, 2, 10, QChar('0'))
                        .arg(hour, 2, 10, QChar('0'))
                        .arg(minute, 2, 10, QChar('0'))
                        .arg(i % 60, 2, 10, QChar('0'))
                        .arg(senders[i % 3])
                        .arg(i);
            break;
        case 1:
            text += QString("[%1/03/2023, %2:%3%4PM] %5: réponse\n")
                        .arg(day)
                        .arg(1 + hour % 12)
                        .arg(minute, 2, 10, QChar('0'))
                        .arg(nnbsp)
                        .arg(senders[i % 3]);
            break;
        case 2:
            text += "une ligne de plus dans le même message\n";
            break;
        case 3:
            text += QString("%1/03/2023, %2:%3 - %4: Android\n")
                        .arg(day)
                        .arg(hour)
                        .arg(minute, 2, 10, QChar('0'))
                        .arg(senders[i % 3]);
            break;
        default:
            text += "\n";
            break;
        }
    }
    return text;
}

void parseWhatsAppExport(benchmark::State& state) {
    const QString text = whatsAppExport(100'000);
    for (auto _ : state) {
        const auto transcript = WhatsAppParser::parse(text, "Groupe");
        benchmark::DoNotOptimize(transcript);
        if (!transcript || transcript->messages.size() != 60'000)
            state.SkipWithError("unexpected result");
    }
    // Items are lines, not messages, so the reported rate is in lines per second.
    state.SetItemsProcessed(state.iterations() * 100'000);
}
BENCHMARK(parseWhatsAppExport)->Unit(benchmark::kMillisecond);

// The process's resident-memory peak ("VmHWM") and current size, in bytes; writing 5 to
// clear_refs brings the peak down to the current size.
qint64 statusBytes(const char* field) {
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        // The file gives sizes in units of 1,024 bytes, after padding: "VmRSS:     2048 kB"
        // becomes 2,097,152. Callers include the colon in the field so that only the exact name
        // matches. A missing field, like a file that can't be opened, gives 0.
        if (line.startsWith(field))
            return line.mid(qsizetype(std::strlen(field))).trimmed().split(' ').first().toLongLong() * 1024;
    }
    return 0;
}

void importMillionLineTextExport(benchmark::State& state) {
    QTemporaryDir dir;
    const QString path = dir.filePath("WhatsApp Chat - Groupe.txt");
    {
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        // Written in ten parts, so the whole text is never in memory at once. 100,000 is a
        // multiple of five, so the cycle of line forms goes on unbroken across the parts and the
        // total is 600,000 messages.
        for (int part = 0; part < 10; ++part)
            file.write(whatsAppExport(100'000).toUtf8());
    }
    qint64 added = 0;
    for (auto _ : state) {
        QFile clear("/proc/self/clear_refs");
        if (clear.open(QIODevice::WriteOnly))
            clear.write("5");
        // QFile buffers the write, so closing is what sends the "5" to the kernel. It has to
        // happen before the starting size is read, or the peak could still be one left by earlier
        // work.
        clear.close();
        const qint64 before = statusBytes("VmRSS:");
        const auto transcripts = ConversationImport::load(path);
        if (!transcripts || transcripts->first().messages.size() != 600'000)
            state.SkipWithError("unexpected result");
        // The peak since the reset, less the size just before loading, is what the import added.
        // What the process already held is left out.
        added = std::max(added, statusBytes("VmHWM:") - before);
    }
    state.counters["fileMB"] = double(QFileInfo(path).size()) / 1e6;
    state.counters["peakAddedMB"] = double(added) / 1e6;
}
BENCHMARK(importMillionLineTextExport)->Unit(benchmark::kMillisecond)->Iterations(1);

QByteArray htmlPage(int page, int messages) {
    QString html =
        "<!DOCTYPE html><html><head><meta charset=\"utf-8\"/></head><body><div class=\"page_wrap\">\n"
        "<div class=\"page_header\"><div class=\"content\"><div class=\"text bold\">\nAlice &amp; Bob\n"
        "</div></div></div>\n<div class=\"page_body chat_page\"><div class=\"history\">\n";
    html += "<div class=\"message service\" id=\"message-1\"><div class=\"body details\">\n" +
            QString("%1 December 2023").arg(1 + page % 28) + "\n</div></div>\n";
    for (int i = 0; i < messages; ++i) {
        // Two messages in three are "joined" and carry no from_name, so their sender can only come
        // from an earlier message. Message 0 of a page is never joined, so each page names a
        // sender before it relies on one.
        const bool joined = i % 3 != 0;
        html += QString("<div class=\"message default clearfix%1\" id=\"message%2\">\n")
                    .arg(joined ? " joined" : "")
                    .arg(page * messages + i);
        html += "<div class=\"pull_left userpic_wrap\"><div class=\"userpic userpic1\" style=\"width: 42px; "
                "height: 42px\"><div class=\"initials\" style=\"line-height: 42px\">A</div></div></div>\n";
        html += "<div class=\"body\">\n";
        html += QString("<div class=\"pull_right date details\" title=\"%1.12.2023 %2:%3:00 UTC+01:00\">\n"
                        "%2:%3\n</div>\n")
                    .arg(1 + page % 28, 2, 10, QChar('0'))
                    .arg(i % 24, 2, 10, QChar('0'))
                    .arg(i % 60, 2, 10, QChar('0'));
        if (!joined)
            html += QString("<div class=\"from_name\">\n%1\n</div>\n").arg(i % 2 ? "Alice" : "Bob");
        // Serials 5, 15, 25 and so on get a voice message as well as their text. Its markup puts a
        // second "body" div inside the message's own, so a reader can't take the first closing tag
        // as the end of the body.
        if (i % 10 == 5)
            html += "<div class=\"media_wrap clearfix\"><div class=\"media clearfix pull_left "
                    "media_voice_message\"><div class=\"fill pull_left\"></div><div class=\"body\"><div "
                    "class=\"title bold\">Voice message</div></div></div></div>\n";
        // Mixes a named, a decimal and a hexadecimal entity with a nested tag and a line break.
        // Message 7 should read "Bonjour & bienvenue, message 7 été", then "ligne deux". The three
        // closing tags end the text, the body and the message.
        html += "<div class=\"text\">\nBonjour &amp; bienvenue, message <strong>" + QString::number(i) +
                "</strong> &#233;t&#xE9;<br>ligne deux\n</div>\n</div>\n</div>\n";
    }
    html += "</div></div></div></body></html>\n";
    return html.toUtf8();
}

void parseTelegramHtmlExport(benchmark::State& state) {
    QTemporaryDir dir;
    QStringList pages;
    for (int page = 0; page < 50; ++page) {
        const QString path =
            dir.filePath(page == 0 ? "messages.html" : QString("messages%1.html").arg(page + 1));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly)) {
            state.SkipWithError("cannot write the pages");
            return;
        }
        file.write(htmlPage(page, 2'000));
        pages.append(path);
    }
    for (auto _ : state) {
        const auto transcript = TelegramHTMLParser::parse(pages);
        benchmark::DoNotOptimize(transcript);
        // 50 pages of 2,000 messages. The date line at the top of each page is a service message
        // and must not be counted, or there would be 50 more.
        if (!transcript || transcript->messages.size() != 100'000)
            state.SkipWithError("unexpected result");
    }
    state.SetItemsProcessed(state.iterations() * 100'000);
}
BENCHMARK(parseTelegramHtmlExport)->Unit(benchmark::kMillisecond);

// A Telegram account export of about 100 MB: a few chats of plain and formatted messages, service
// events and photos that were not exported, after the other sections of an account export.
void writeTelegramJson(QFile& file, int messages) {
    file.write(
        "{\n \"about\": \"Here is the data you requested.\",\n \"personal_information\": {\"user_id\": 1, "
        "\"first_name\": \"Alice\"},\n \"chats\": {\n  \"about\": \"This page lists all chats.\",\n"
        "  \"list\": [\n");
    constexpr int chats = 4;
    for (int chat = 0; chat < chats; ++chat) {
        file.write(
            QString("   {\"name\": \"Groupe %1\", \"type\": \"private_group\", \"id\": %1, \"messages\": [\n")
                .arg(chat)
                .toUtf8());
        QByteArray block;
        // The division drops any remainder, so messages should be a multiple of four: 400,000
        // gives 100,000 in each chat.
        for (int i = 0; i < messages / chats; ++i) {
            const QByteArray date = QString("2023-%1-%2T%3:%4:05")
                                        .arg(1 + i % 12, 2, 10, QChar('0'))
                                        .arg(1 + i % 28, 2, 10, QChar('0'))
                                        .arg(i % 24, 2, 10, QChar('0'))
                                        .arg(i % 60, 2, 10, QChar('0'))
                                        .toUtf8();
            block += "    {\"id\": " + QByteArray::number(i) + ", \"type\": \"message\", \"date\": \"" +
                     date + "\", \"date_unixtime\": \"1672531200\", \"from\": \"" +
                     (i % 2 ? "Alice" : "Bob") + "\", \"from_id\": \"user1\", ";
            switch (i % 4) {
            case 0:
                block += "\"text\": \"Bonjour \\u00e0 tous, message num\\u00e9ro " + QByteArray::number(i) +
                         " avec un peu de texte pour faire la longueur d'un vrai message.\"";
                break;
            case 1:
                // Here the text is an array mixing plain strings and objects, where the other
                // cases have a single string.
                block += "\"text\": [\"Voir \", {\"type\": \"link\", \"text\": \"https://exemple.org/" +
                         QByteArray::number(i) +
                         "\"}, \" pour la suite\"], \"text_entities\": [{\"type\": "
                         "\"plain\", \"text\": \"Voir \"}]";
                break;
            case 2:
                // The caption's é is written as the character itself, while case 0 doubles the
                // backslash to write JSON escapes, so the reader meets both forms.
                block += "\"photo\": \"(File not included. Change data exporting settings to download.)\", "
                         "\"width\": 1280, \"height\": 960, \"text\": \"l\u00e9gende\"";
                break;
            default:
                block += "\"text\": \"\", \"media_type\": \"voice_message\", \"duration_seconds\": 4";
                break;
            }
            // JSON allows no comma after the last element, so the last message, like the last chat
            // below, ends without one.
            block += i + 1 < messages / chats ? "},\n" : "}\n";
            // Written out each time it passes 1 MiB, so the generator never holds the export in
            // memory; importTelegramJsonExport reports the peak of the whole process, which that
            // would raise.
            if (block.size() > (1 << 20)) {
                file.write(block);
                block.clear();
            }
        }
        file.write(block);
        file.write(chat + 1 < chats ? "   ]},\n" : "   ]}\n");
    }
    file.write("  ]\n },\n \"left_chats\": {\"about\": \"\", \"list\": []}\n}\n");
}

void importTelegramJsonExport(benchmark::State& state) {
    QTemporaryDir dir;
    const QString path = dir.filePath("result.json");
    constexpr int messages = 400'000;
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly)) {
            state.SkipWithError("cannot write the export");
            return;
        }
        writeTelegramJson(file, messages);
    }
    for (auto _ : state) {
        const auto transcripts = ConversationImport::load(path);
        // Photos and voice messages count too, even those with an empty text: each chat must give
        // all its 100,000 messages.
        if (!transcripts || transcripts->size() != 4 || transcripts->first().messages.size() != messages / 4)
            state.SkipWithError("unexpected result");
    }
    state.counters["fileMB"] = double(QFileInfo(path).size()) / 1e6;
    // The peak isn't reset before the import, so it also covers writing the export and any
    // benchmark run earlier in the same process.
    state.counters["peakMB"] = double(statusBytes("VmHWM:")) / 1e6;
}
BENCHMARK(importTelegramJsonExport)->Unit(benchmark::kMillisecond)->Iterations(1);

// A chat of a few messages, up to the key of a section the reader only checks.
QByteArray chatBeforeAbout() {
    QByteArray json = "{\"name\": \"Groupe\", \"messages\": [";
    for (int i = 0; i < 1000; ++i)
        json += QByteArray(i ? ", " : "") +
                "{\"date\": \"2024-01-05T10:15:30\", \"from\": \"Alice\", \"text\": \"message " +
                QByteArray::number(i) + "\"}";
    // Stops right after a key, so the caller must add one value and the closing brace to make
    // valid JSON.
    return json + "], \"about\": ";
}

// The chat, then about 100 MB of texts of 100 bytes in the checked section, inside `depth` arrays.
QByteArray nestedTelegramJson(int depth) {
    QByteArray json = chatBeforeAbout() + QByteArray(depth, '[');
    // 96 letters, two quotes, a comma and a space make exactly 100 bytes, so a million of them
    // come to 100 MB.
    const QByteArray text = '"' + QByteArray(96, 'a') + "\", ";
    constexpr qsizetype texts = 1'000'000;
    json.reserve(json.size() + texts * text.size() + depth + 4);
    for (qsizetype i = 0; i < texts; ++i)
        json += text;
    // Drops the comma and space after the last text, which would make the array invalid.
    json.chop(2);
    json += QByteArray(depth, ']') + "}";
    return json;
}

// Reads the export each iteration: one chat of 1,000 messages.
void readTelegramJson(benchmark::State& state, const QByteArray& json) {
    for (auto _ : state) {
        const auto transcripts = TelegramParser::parse(json, std::nullopt);
        // The nested section must add nothing: only the 1,000 messages before it count.
        if (!transcripts || transcripts->size() != 1 || transcripts->first().messages.size() != 1000)
            state.SkipWithError("unexpected result");
    }
    state.counters["fileMB"] = double(json.size()) / 1e6;
}

void readNestedTelegramJson(benchmark::State& state) {
    // The JSON is built before the call, outside the timed loop, and lives until the call returns.
    readTelegramJson(state, nestedTelegramJson(int(state.range(0))));
}
// Depth 1 is the flat array to compare with. Depth 1,000 adds only 1,998 brackets to the 100 MB,
// so a difference in time comes from the nesting and not from the size.
BENCHMARK(readNestedTelegramJson)->Arg(1)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(1);

// The same chat, then about 100 MB of texts of 100 bytes in the checked section, each inside
// `depth` arrays of its own: many small values nested deep.
QByteArray manyNestedTelegramJson(int depth) {
    QByteArray json = chatBeforeAbout();
    const QByteArray value = QByteArray(depth, '[') + '"' + QByteArray(96, 'a') + '"' + QByteArray(depth, ']') + ", ";
    // A value takes 100 bytes plus two brackets per level, so the count falls as the depth grows
    // and the size stays near 100 MB: 980,392 values of 102 bytes at depth 1, and 47,619 of 2,100
    // bytes at depth 1,000.
    const qsizetype values = 100'000'000 / value.size();
    json.reserve(json.size() + values * value.size() + 4);
    json += '[';
    for (qsizetype i = 0; i < values; ++i)
        json += value;
    json.chop(2);
    json += "]}";
    return json;
}

void readManyNestedTelegramJson(benchmark::State& state) {
    readTelegramJson(state, manyNestedTelegramJson(int(state.range(0))));
}
BENCHMARK(readManyNestedTelegramJson)->Arg(1)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(1);

// How long the reading of the nested export goes on once asked to stop, 200 ms after it began.
void stopNestedTelegramJson(benchmark::State& state) {
    const QByteArray json = nestedTelegramJson(1000);
    double late = 0;
    for (auto _ : state) {
        std::atomic_bool stop = false;
        std::chrono::steady_clock::time_point asked;
        std::thread stopper([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            // Noted before the flag is set, so the delay measured covers all the time the parser
            // had to see it.
            asked = std::chrono::steady_clock::now();
            stop = true;
        });
        const auto transcripts = TelegramParser::parse(json, std::nullopt, &stop);
        // Taken before the join, so that waiting for the thread isn't counted. The join must still
        // come before asked is read: asked is not atomic, and the join is what makes the other
        // thread's write visible here.
        const auto ended = std::chrono::steady_clock::now();
        stopper.join();
        // A parse that ends within the 200 ms returns a result and fails here, as does any error
        // other than the stop, so the input must stay large enough to be interrupted.
        if (transcripts || transcripts.error() != ConversationError::stopped())
            state.SkipWithError("not stopped");
        late = std::chrono::duration<double, std::milli>(ended - asked).count();
    }
    state.counters["afterStopMs"] = late;
}
BENCHMARK(stopNestedTelegramJson)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // Takes the library's own options out of the arguments, among them --benchmark_filter, which
    // runs one benchmark alone.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
