#include "chats/PieceMakers.h"

#include <QFont>
#include <QTextCharFormat>

#include <gtest/gtest.h>

#include <atomic>
#include <set>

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

} // namespace

// Round after round, each piece is made once, as the thread that asks would make it, on threads
// started by 64 pieces up to the most asked: a few dozen pieces on one.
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
