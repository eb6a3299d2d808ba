// Conversation PDF making: conversations of 1,000, 10,000 and 100,000 messages of 3 to 60 words
// with accents and emoji, the same with one word in six in Arabic, Chinese or Devanagari or a newer
// emoji, a long one of uniform messages, and one with 200 pictures.
//
// `chats_pdf_bench --messages <n> [--mixed] [--pictures <k>] [--long-name <bytes>] [<copy.pdf>]`
// makes one PDF of n such messages (of mixed scripts with --mixed; k of them with a picture of one
// of a few shapes; the title and the first message's sender that many bytes long) and exits, for a whole run
// under /usr/bin/time -v; it prints the time spent inside and, given a path, keeps a copy of the PDF there to
// compare two versions' output. `--attach FILE...` in place of the options gives the first messages those
// pictures, one each (make_picture_bombs makes costly ones).

#include "chats/ConversationPDF.h"

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>
#include <QVarLengthArray>

#include <benchmark/benchmark.h>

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

// Messages as people write them: 3 to 60 words drawn from a small vocabulary with accents,
// Cyrillic and emoji, a few senders, a few minutes apart; with `mixed`, one word in six in Arabic,
// Chinese or Devanagari or an emoji of Unicode 12 to 15 (sequences with U+FE0F, keycaps and flags
// among them). The same sequence on every run.
ChatTranscript chatter(int count, bool mixed = false) {
    static const QStringList words =
        QString::fromUtf8(
            "bonjour à demain ça va très bien merci et toi on se voit où quand déjà café thé "
            "gâteau fête été hiver noël élève cœur naïve façon garçon 🙂 😂 👍 ❤️ 🎉 "
            "🇫🇷 "
            "привет спасибо да нет Grüße schön Straße mañana niño ok oui non peut-être "
            "rendez-vous l'heure c'est 14h30 demain? vraiment! super… photo vidéo message")
            .split(u' ');
    static const QStringList others[] = {
        QString::fromUtf8("مرحبا شكرا الدوحة غدا الساعة موعدنا رسالة جميل").split(u' '),
        QString::fromUtf8("你好 谢谢 明天 日本 会议 时间 朋友 天气 十点 高兴").split(u' '),
        QString::fromUtf8("नमस्ते धन्यवाद दुनिया कैसे क्षत्रिय मित्र समय").split(u' '),
        QString::fromUtf8("🥲 🫠 🥹 🫶 🩷 🫨 🪿 🫡 👩‍❤️‍👨 ❤️‍🔥 🏳️‍🌈 1️⃣ "
                          "#️⃣ 🏴‍☠️ 👁️‍🗨️ 🏴󠁧󠁢󠁳󠁣󠁴󠁿 🇯🇵")
            .split(u' '),
    };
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
    for (int i = 0; i < count; ++i) {
        const int length = 3 + int(next(58));
        // The words picked first, then one string of their exact length, as a join would make.
        QVarLengthArray<const QString*, 64> picked;
        qsizetype size = length - 1;
        for (int w = 0; w < length; ++w) {
            const QStringList& from = mixed && w % 6 == 5 ? others[next(std::size(others))] : words;
            picked.append(&from.at(next(quint32(from.size()))));
            size += picked.back()->size();
        }
        QString text;
        text.reserve(size);
        for (qsizetype w = 0; w < picked.size(); ++w) {
            if (w > 0)
                text += u' ';
            text += *picked[w];
        }
        seconds += 20 + next(900);
        t.messages.append(
            {QDateTime::fromMSecsSinceEpoch(start + seconds * 1000), senders.at(next(quint32(senders.size()))), text, {}});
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
    build(state, chatter(int(state.range(0)), true));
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
int makeOne(int count, bool mixed, int pictureCount, int nameBytes, const QStringList& attached,
            const QString& copy) {
    ChatTranscript t = chatter(count, mixed);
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
        const bool mixed = argc > next && std::strcmp(argv[next], "--mixed") == 0;
        if (mixed)
            ++next;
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
            else if (std::strcmp(argv[next], "--long-name") == 0)
                nameBytes = std::atoi(argv[next + 1]);
            else
                break;
        }
        return makeOne(std::atoi(argv[2]), mixed, pictures, nameBytes, attached,
                       argc > next ? QFileInfo(QFile::decodeName(argv[next])).absoluteFilePath() : QString());
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
