// Conversation PDF making: conversations of 1,000, 10,000 and 100,000 messages of 3 to 60 words
// with accents and emoji, the same with one word in five of Arabic, Hebrew, Chinese, Japanese,
// Korean, Thai, Greek or Devanagari letters or an emoji of any version, a long one of uniform
// messages, and one with 200 pictures.
//
// `chats_pdf_bench --messages <n> [--mixed[=<scripts>] | --script <script>] [--pictures <k>]
// [--words <w>] [--long-name <bytes>] [<copy.pdf>]` makes one PDF of n such messages (one word in
// five of other scripts with --mixed, of those listed with commas when given; every word of one
// script with --script; the scripts are arabic, hebrew, chinese, japanese, korean, thai, greek,
// devanagari and emoji; w words of each, 2,000 unless given; k of them with a picture of one of a
// few shapes; the title and the first message's sender that many bytes long) and exits, for a whole run under
// /usr/bin/time -v; it prints the time spent inside and, given a path, keeps a copy of the PDF there to
// compare two versions' output.
// `--attach FILE...` in place of the options gives the first messages those pictures, one each
// (make_picture_bombs makes costly ones).
//
// Where it is easier than the conversations it stands for: four senders and one time a minute, so
// that every lead is laid out once; no pictures but with --pictures; a vocabulary of 2,000 words
// for each other script, drawn from a few thousand of its characters spread over all of it, where
// people's use the same characters more often, and the rarer ones too; no scripts past these.

#include "chatspdf/ConversationPDF.h"

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QRawFont>
#include <QTemporaryDir>
#include <QVarLengthArray>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

ChatTranscript conversation(int count, const QStringList& pictures) {
    ChatTranscript t{"Bench", {}};
    const QDateTime start(QDate(2024, 1, 1), QTime(8, 0));
    for (int i = 0; i < count; ++i) {
        ChatMessage m{
            start.addSecs(i * 97),
            QStringLiteral("Person %1").arg(i % 4),
            QStringLiteral("Message %1: a sentence of ordinary length, long enough to wrap now and then "
                           "on the page of the document.")
                .arg(i),
            {}};
        if (!pictures.isEmpty() && i % (count / pictures.size()) == 0)
            m.images = {pictures.at((i / (count / pictures.size())) % pictures.size())};
        t.messages << m;
    }
    return t;
}

// A script's words as people write them, each a few of its characters drawn from most of those it
// has, with the marks it puts on them (vowel signs, tone marks, accents) now and then.
struct Script {
    QString name;
    QList<char32_t> letters;
    QList<char32_t> marks; // each after a letter, one time in three
    int shortest = 1;
    int longest = 1;
};

QList<char32_t> range(char32_t first, char32_t last) {
    QList<char32_t> all;
    for (char32_t c = first; c <= last; ++c)
        all.append(c);
    return all;
}

// `count` of `all`, the same on every run: as many different characters of a large script as a
// long conversation meets (a few thousand Chinese characters, a couple of thousand Korean
// syllables, a few hundred emoji), spread over all of it.
QList<char32_t> some(QList<char32_t> all, qsizetype count) {
    quint32 state = 777;
    for (qsizetype i = 0; i < count && i < all.size(); ++i) {
        state = state * 1664525u + 1013904223u;
        std::swap(all[i], all[i + qsizetype((state >> 8) % quint32(all.size() - i))]);
    }
    all.resize(std::min(count, all.size()));
    return all;
}

// The scripts the fonts cover that a conversation in French may hold words of, and the emoji the
// colour font draws, of every version.
const QList<Script>& scripts() {
    static const QList<Script> all = [] {
        QList<char32_t> emoji;
        const QRawFont colour = QRawFont::fromFont(QFont(QStringLiteral("Noto Color Emoji")));
        for (const auto& [first, last] : {std::pair<char32_t, char32_t>{0x1F300, 0x1F64F},
                                          {0x1F680, 0x1F6FF},
                                          {0x1F900, 0x1F9FF},
                                          {0x1FA70, 0x1FAFF}})
            for (char32_t c = first; c <= last; ++c)
                if (colour.supportsCharacter(c))
                    emoji.append(c);
        const QList<char32_t> han = some(range(0x4E00, 0x9FA5), 3500);
        return QList<Script>{
            {QStringLiteral("arabic"), range(0x0627, 0x064A), range(0x064B, 0x0652), 3, 7},
            {QStringLiteral("hebrew"), range(0x05D0, 0x05EA), {}, 2, 7},
            {QStringLiteral("chinese"), han, {}, 1, 3},
            {QStringLiteral("japanese"),
             range(0x3041, 0x3096) + range(0x30A1, 0x30FA) + han.mid(0, 2000),
             {},
             2,
             5},
            {QStringLiteral("korean"), some(range(0xAC00, 0xD7A3), 2000), {}, 1, 4},
            {QStringLiteral("thai"), range(0x0E01, 0x0E2E),
             range(0x0E31, 0x0E31) + range(0x0E34, 0x0E3A) + range(0x0E47, 0x0E4C), 3, 8},
            {QStringLiteral("greek"), range(0x03AC, 0x03CE), {}, 3, 9},
            {QStringLiteral("devanagari"), range(0x0915, 0x0939), range(0x093E, 0x094C), 2, 5},
            {QStringLiteral("emoji"), some(emoji, 400), {}, 1, 1},
        };
    }();
    return all;
}

// The words of each other script a conversation holds, unless asked otherwise.
int vocabularySize = 2000;

// Messages as people write them: 3 to 60 words drawn from a small vocabulary with accents,
// Cyrillic and emoji, a few senders, a few minutes apart. With `others` "mixed", one word in five
// is of another script or an emoji, sequences with U+FE0F, keycaps and flags among them (of the
// scripts listed after "mixed=" when some are); with the name of one of those scripts, every word
// is of it. Those words are drawn from a vocabulary of each script made of most of its
// characters. The same sequence on every run.
ChatTranscript chatter(int count, const QString& others = {}) {
    static const QStringList words =
        QString::fromUtf8(
            "bonjour à demain ça va très bien merci et toi on se voit où quand déjà café thé "
            "gâteau fête été hiver noël élève cœur naïve façon garçon 🙂 😂 👍 ❤️ 🎉 "
            "🇫🇷 "
            "привет спасибо да нет Grüße schön Straße mañana niño ok oui non peut-être "
            "rendez-vous l'heure c'est 14h30 demain? vraiment! super… photo vidéo message")
            .split(u' ');
    static const QStringList sequences =
        QString::fromUtf8("👩‍❤️‍👨 ❤️‍🔥 🏳️‍🌈 1️⃣ #️⃣ "
                          "🏴‍☠️ 👁️‍🗨️ "
                          "🏴󠁧󠁢󠁳󠁣󠁴󠁿 🇯🇵 👨‍👩‍👧‍👦 "
                          "🧑‍🚀 👋🏿 🇰🇷 🇹🇭 🇬🇷 "
                          "🇮🇱")
            .split(u' ');
    const bool mixed = others.startsWith(QLatin1String("mixed"));
    const QStringList names = others.section(u'=', 1).split(u',', Qt::SkipEmptyParts);
    QList<const Script*> from;
    for (const Script& script : scripts())
        if (mixed ? names.isEmpty() || names.contains(script.name) : script.name == others)
            from.append(&script);
    static const QStringList senders = {QStringLiteral("Léa"), QStringLiteral("Paul"),
                                        QString::fromUtf8("Жанна"), QString::fromUtf8("Moi 🙂")};
    ChatTranscript t{QString::fromUtf8("Léa, Paul et Жанна 🙂"), {}};
    t.messages.reserve(count);
    // Local times, as the readers make them: the same instants as the local start plus the
    // seconds, without going back through the time zone's rules from a local time for each.
    const qint64 start = QDateTime(QDate(2024, 1, 1), QTime(8, 0)).toMSecsSinceEpoch();
    quint32 state = 12345;
    const auto next = [&state](quint32 bound) {
        state = state * 1664525u + 1013904223u;
        return (state >> 8) % bound;
    };
    qint64 seconds = 0;
    // A word of `script`.
    const auto wordOf = [&](const Script& script) {
        if (script.name == QLatin1String("emoji") && next(4) == 0)
            return sequences.at(next(quint32(sequences.size())));
        QString word;
        const int length = script.shortest + int(next(quint32(script.longest - script.shortest + 1)));
        for (int c = 0; c < length; ++c) {
            const char32_t letter = script.letters.at(next(quint32(script.letters.size())));
            word += QString::fromUcs4(&letter, 1);
            if (!script.marks.isEmpty() && next(3) == 0) {
                const char32_t mark = script.marks.at(next(quint32(script.marks.size())));
                word += QString::fromUcs4(&mark, 1);
            }
        }
        return word;
    };
    // Each script's words, as many as a long conversation holds: most of the characters people write
    // in it come up, as they do in a conversation of years.
    QList<QStringList> vocabularies;
    for (const Script* script : std::as_const(from)) {
        QStringList vocabulary;
        for (int w = 0; w < vocabularySize; ++w)
            vocabulary.append(wordOf(*script));
        vocabularies.append(vocabulary);
    }
    QStringList picked;
    for (int i = 0; i < count; ++i) {
        const int length = 3 + int(next(58));
        // The words picked first, then one string of their exact length, as a join would make.
        picked.clear();
        qsizetype size = length - 1;
        for (int w = 0; w < length; ++w) {
            const bool other = !from.isEmpty() && (!mixed || w % 5 == 4);
            const QStringList& vocabulary =
                other ? vocabularies.at(next(quint32(vocabularies.size()))) : words;
            picked.append(vocabulary.at(next(quint32(vocabulary.size()))));
            size += picked.last().size();
        }
        QString text;
        text.reserve(size);
        for (qsizetype w = 0; w < picked.size(); ++w) {
            if (w > 0)
                text += u' ';
            text += picked[w];
        }
        seconds += 20 + next(900);
        t.messages.append({QDateTime::fromMSecsSinceEpoch(start + seconds * 1000),
                           senders.at(next(quint32(senders.size()))),
                           text,
                           {}});
    }
    return t;
}

// `count` pictures in `dir`: wide, tall, square and small ones, of a few colours.
QStringList makePictures(const QTemporaryDir& dir, int count, QSize large) {
    QStringList pictures;
    const QSize shapes[] = {large, large.transposed(), QSize(500, 500), QSize(120, 40), QSize(30, 600)};
    for (int i = 0; i < count; ++i) {
        QImage image(shapes[i % std::size(shapes)], QImage::Format_RGB32);
        image.fill(QColor::fromHsv(i * 37 % 360, 200, 200));
        const QString path = dir.filePath(QStringLiteral("p%1.jpg").arg(i));
        image.save(path, "JPEG", 85);
        pictures << path;
    }
    return pictures;
}

void build(benchmark::State& state, const ChatTranscript& t) {
    for (auto _ : state) {
        const auto built = ConversationPDF::build(t, "Bench");
        if (!built) {
            state.SkipWithError("build failed");
            continue;
        }
        state.counters["MB"] = double(QFileInfo(built->pdf).size()) / 1e6;
        QFile::remove(built->pdf);
        QFile::remove(QDir(ConversationPDF::folder())
                          .filePath(ConversationPDF::sideFileName(QFileInfo(built->pdf).fileName())));
    }
    state.counters["messages"] = double(t.messages.size());
}

void variedMessages(benchmark::State& state) {
    build(state, chatter(int(state.range(0))));
}
BENCHMARK(variedMessages)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);

void mixedScripts(benchmark::State& state) {
    build(state, chatter(int(state.range(0)), QStringLiteral("mixed")));
}
BENCHMARK(mixedScripts)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);

void tenThousandMessages(benchmark::State& state) {
    build(state, conversation(10000, {}));
}
BENCHMARK(tenThousandMessages)->Unit(benchmark::kMillisecond)->Iterations(1);

void tenThousandMessagesWith200Pictures(benchmark::State& state) {
    QTemporaryDir dir;
    QStringList pictures;
    for (int i = 0; i < 200; ++i) {
        QImage image(3000, 2000, QImage::Format_RGB32);
        image.fill(QColor::fromHsv(i % 360, 200, 200));
        const QString path = dir.filePath(QStringLiteral("p%1.jpg").arg(i));
        image.save(path, "JPEG", 85);
        pictures << path;
    }
    build(state, conversation(10000, pictures));
}
BENCHMARK(tenThousandMessagesWith200Pictures)->Unit(benchmark::kMillisecond)->Iterations(1);

// One PDF of `count` varied messages, `pictureCount` of them with a picture made here and the
// first ones with the `attached` files; its copy kept at `copy` when given.
int makeOne(int count, const QString& others, int pictureCount, int nameBytes, const QStringList& attached,
            const QString& copy) {
    ChatTranscript t = chatter(count, others);
    if (nameBytes > 0 && count > 0) {
        t.title = QString(nameBytes, u'x');
        t.messages[0].sender = QString(nameBytes, u'y');
    }
    QTemporaryDir dir;
    if (pictureCount > 0) {
        const QStringList pictures = makePictures(dir, pictureCount, QSize(1600, 1000));
        for (int i = 0; i < pictureCount; ++i)
            t.messages[qsizetype(i) * count / pictureCount].images = {pictures[i]};
    }
    for (qsizetype i = 0; i < attached.size() && i < t.messages.size(); ++i)
        t.messages[i].images = {attached[i]};
    QElapsedTimer timer;
    timer.start();
    const auto built = ConversationPDF::build(t, "Bench");
    const qint64 elapsed = timer.elapsed();
    if (!built) {
        std::fprintf(stderr, "build failed\n");
        return 1;
    }
    std::printf("%d messages: %lld ms, %.1f MB\n", count, static_cast<long long>(elapsed),
                double(QFileInfo(built->pdf).size()) / 1e6);
    if (!copy.isEmpty()) {
        QFile::remove(copy);
        QFile::copy(built->pdf, copy);
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The PDFs go to a data folder of their own, gone at the end.
    QTemporaryDir data;
    qputenv("XDG_DATA_HOME", QFile::encodeName(data.path()));
    QGuiApplication app(argc, argv);
    if (argc >= 3 && std::strcmp(argv[1], "--messages") == 0) {
        int next = 3;
        QString others;
        if (argc > next && std::strncmp(argv[next], "--mixed", 7) == 0) {
            others = QString::fromUtf8(argv[next] + 2);
            ++next;
        } else if (argc > next + 1 && std::strcmp(argv[next], "--script") == 0) {
            others = QString::fromUtf8(argv[next + 1]);
            next += 2;
            if (std::none_of(scripts().cbegin(), scripts().cend(),
                             [&](const Script& script) { return script.name == others; })) {
                std::fprintf(stderr, "no script %s\n", argv[next - 1]);
                return 2;
            }
        }
        int pictures = 0;
        int nameBytes = 0;
        QStringList attached;
        if (argc > next + 1 && std::strcmp(argv[next], "--attach") == 0) {
            for (++next; next < argc; ++next)
                attached << QFileInfo(QFile::decodeName(argv[next])).absoluteFilePath();
        }
        for (; attached.isEmpty() && next + 1 < argc; next += 2) {
            if (std::strcmp(argv[next], "--pictures") == 0)
                pictures = std::atoi(argv[next + 1]);
            else if (std::strcmp(argv[next], "--words") == 0)
                vocabularySize = std::max(1, std::atoi(argv[next + 1]));
            else if (std::strcmp(argv[next], "--long-name") == 0)
                nameBytes = std::atoi(argv[next + 1]);
            else
                break;
        }
        return makeOne(std::atoi(argv[2]), others, pictures, nameBytes, attached,
                       argc > next ? QFileInfo(QFile::decodeName(argv[next])).absoluteFilePath() : QString());
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
