#include "chatspdf/PieceMakers.h"

#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QHash>
#include <QTextCharFormat>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

using namespace ConversationLayout;

namespace {

QTextCharFormat format(bool bold) {
    QFont font;
    font.setFamilies({QStringLiteral("Noto Sans"), QStringLiteral("Noto Sans Arabic"),
                      QStringLiteral("Noto Sans Hebrew"), QStringLiteral("Noto Color Emoji")});
    font.setPointSizeF(10.5);
    font.setBold(bold);
    QTextCharFormat made;
    made.setFont(font);
    return made;
}

// Messages of a few shapes, each after a lead of a time and a name: Latin, right-to-left, emoji,
// and one long enough to wrap.
QList<Piece> messages(int count, const QTextCharFormat& text, const QTextCharFormat& name) {
    const QStringList bodies = {
        QStringLiteral("bonjour"),
        QString::fromUtf8("שלום עולם"),
        QString::fromUtf8("bravo 👍🏽 et 🇫🇷"),
        QString::fromUtf8("un message assez long pour passer à la ligne, ").repeated(4),
    };
    const QStringList names = {QStringLiteral("Léa"), QString::fromUtf8("محمد")};
    QList<Piece> pieces(count);
    for (int i = 0; i < count; ++i) {
        Piece& piece = pieces[i];
        piece.lead = {{QStringLiteral("09:%1  ").arg(i % 60, 2, 10, QChar(u'0')), &text},
                      {names[i % names.size()], &name},
                      {QStringLiteral(" : "), &text}};
        piece.runs = {{bodies[i % bodies.size()] + QString::number(i), &text}};
        piece.font = text.font();
    }
    return pieces;
}

// What a reader of the PDF would find different between two pieces: the text, glyphs and places of
// their lines.
bool sameLines(const Piece& a, const Piece& b) {
    if (a.lines.size() != b.lines.size())
        return false;
    for (qsizetype l = 0; l < a.lines.size(); ++l) {
        const Line& x = a.lines[l];
        const Line& y = b.lines[l];
        if (x.text != y.text || x.height != y.height || x.glyphs.size() != y.glyphs.size())
            return false;
        for (qsizetype g = 0; g < x.glyphs.size(); ++g)
            if (x.glyphs[g].run.glyphs != y.glyphs[g].run.glyphs ||
                x.glyphs[g].run.positions != y.glyphs[g].run.positions ||
                x.glyphs[g].run.text != y.glyphs[g].run.text)
                return false;
    }
    return true;
}

// How many times each font file of a few megabytes or more is mapped in this process.
QHash<QString, int> fontMappings() {
    QHash<QString, int> count;
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return count;
    for (const QByteArray& line : maps.readAll().split('\n')) {
        const qsizetype at = line.indexOf(" /");
        if (at < 0)
            continue;
        const QString path = QString::fromUtf8(line.mid(at + 1));
        if (path.startsWith(QLatin1String("/usr/share/fonts/")))
            ++count[path];
    }
    return count;
}

} // namespace

// Threads laying out Chinese, Japanese, Korean, Arabic, Devanagari and Greek, in regular and in
// bold, read each font file they take them from through one mapping, not one of each thread's
// faces: the pages read of a 19 MB collection counted once for each, and those of the files of a
// few hundred kilobytes of each other script as well.
TEST(PieceMakersTest, TheThreadsShareOneMappingOfEachFontFile) {
    const QTextCharFormat text = format(false);
    const QTextCharFormat name = format(true);
    EmojiFonts emoji;
    LeadRuns leads;
    // Each thread's first piece waits for the others to take theirs: on a busy machine a thread
    // started last could otherwise find every piece taken, and no font of its own made.
    std::mutex mutex;
    std::condition_variable changed;
    std::set<std::thread::id> askers;
    PieceMakers makers(4, emoji, leads, [&] {
        std::unique_lock lock(mutex);
        if (askers.insert(std::this_thread::get_id()).second)
            changed.notify_all();
        changed.wait_for(lock, std::chrono::seconds(30), [&] { return askers.size() >= 4; });
        return false;
    });
    const QStringList bodies = {QString::fromUtf8("안녕하세요 오늘 날씨가 좋네요"),
                                QString::fromUtf8("我们明天在车站见面吧"),
                                QString::fromUtf8("こんにちは、元気ですか"),
                                QString::fromUtf8("مرحبا، كيف حالك اليوم"),
                                QString::fromUtf8("नमस्ते, आप कैसे हैं"),
                                QString::fromUtf8("Καλημέρα, τι κάνεις;")};
    const QStringList names = {QString::fromUtf8("김민준"), QString::fromUtf8("王小明"),
                               QStringLiteral("Léa"), QString::fromUtf8("محمد"),
                               QString::fromUtf8("Ελένη")};
    QList<Piece> pieces = messages(400, text, name);
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        pieces[i].lead[1].text = names[i % names.size()];
        pieces[i].runs[0].text = bodies[i % bodies.size()] + QString::number(i);
    }
    makers.start(pieces);
    makers.wait();
    // The threads still have their fonts.
    const QSet<int> threads = [&] {
        QSet<int> made;
        for (const Piece& piece : std::as_const(pieces))
            made.insert(piece.maker);
        return made;
    }();
    EXPECT_EQ(threads.size(), 4);
    const QHash<QString, int> mappings = fontMappings();
    ASSERT_GE(mappings.size(), 5) << "fonts-noto-cjk's regular and bold collections, fonts-noto-core's faces";
    for (auto each = mappings.cbegin(); each != mappings.cend(); ++each)
        EXPECT_EQ(each.value(), 1) << each.key().toStdString();
}

// Round after round, each piece is made once, as the thread that asks would make it, on the most
// threads asked for from 64 pieces on: a few dozen pieces on one.
TEST(PieceMakersTest, MakeEachPieceAsTheThreadThatAsksWould) {
    const QTextCharFormat text = format(false);
    const QTextCharFormat name = format(true);
    EmojiFonts emoji;
    LeadRuns leads;
    LayoutFonts here(emoji);
    const auto never = [] { return false; };
    PieceMakers makers(3, emoji, leads, never);
    for (const int count : {20, 300, 1}) {
        SCOPED_TRACE(count);
        QList<Piece> made = messages(count, text, name);
        QList<Piece> expected = made;
        makers.start(made);
        makers.wait();
        std::set<int> threads;
        for (qsizetype i = 0; i < count; ++i) {
            make(expected[i], leads, here, never);
            ASSERT_FALSE(made[i].lines.isEmpty()) << "piece " << i << " not made";
            EXPECT_TRUE(sameLines(made[i], expected[i]))
                << "piece " << i << ": " << made[i].lines[0].text.toStdString();
            threads.insert(made[i].maker);
        }
        EXPECT_TRUE(std::all_of(threads.cbegin(), threads.cend(), [](int t) { return t >= 0 && t < 3; }));
        if (count == 20) { // the first round: no thread started before
            EXPECT_EQ(threads, std::set<int>{0});
        }
        makers.free(std::move(made));
    }
}

// Once stopped, the pieces not made yet are left as they were, and waiting still ends.
TEST(PieceMakersTest, AStopLeavesTheRestUnmade) {
    const QTextCharFormat text = format(false);
    const QTextCharFormat name = format(true);
    EmojiFonts emoji;
    LeadRuns leads;
    std::atomic_int asked = 0;
    PieceMakers makers(2, emoji, leads, [&] { return ++asked > 40; });
    QList<Piece> pieces = messages(200, text, name);
    makers.start(pieces);
    makers.wait();
    const auto made =
        std::count_if(pieces.cbegin(), pieces.cend(), [](const Piece& p) { return !p.lines.isEmpty(); });
    EXPECT_GT(made, 0);
    EXPECT_LE(made, 40);
    EXPECT_TRUE(std::all_of(pieces.cbegin(), pieces.cend(),
                            [](const Piece& p) { return p.lines.isEmpty() == (p.maker < 0); }));
}
