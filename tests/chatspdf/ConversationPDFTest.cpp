#include "chats/ConversationPDF.h"
#include "platform/Paths.h"
#include "support/TestDir.h"
#include "support/TestEnv.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPdfDocument>
#include <QRegularExpression>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace {

QDateTime at(int y, int mo, int d, int h, int mi, int s = 0) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), QTimeZone("Europe/Paris"));
}

class ConversationPDFTest : public ::testing::Test {
protected:
    void SetUp() override {
        previousZone = qgetenv("TZ");
        qputenv("TZ", "Europe/Paris");
        tzset();
        QDir(ConversationPDF::folder()).removeRecursively();
    }
    void TearDown() override {
        qputenv("TZ", previousZone);
        tzset();
    }
    QByteArray previousZone;
};

ChatTranscript sample() {
    ChatTranscript t;
    t.title = QString::fromUtf8("Léa | Жанна 🙂");
    t.messages = {
        {at(2025, 3, 4, 9, 0), "Paul", QString::fromUtf8("Второй день, ça marche ?"), {}},
        {at(2025, 3, 3, 14, 5, 7), QString::fromUtf8("Léa"), "Bonjour|toi", {"/x/a.jpg", "/y/b.png"}},
        {at(2025, 3, 3, 14, 5, 7), "Moi", "", {}},
    };
    return t;
}

} // namespace

TEST_F(ConversationPDFTest, ContentFingerprintFollowsPrintOrderAndLocalTime) {
    QList<ChatMessage> messages = sample().messages;
    std::stable_sort(messages.begin(), messages.end(), [](auto& a, auto& b) { return a.date < b.date; });
    const QByteArray expected = QString::fromUtf8("2025-03-03 14:05:07|Léa|Bonjour|toi|a.jpg,b.png\n"
                                                  "2025-03-03 14:05:07|Moi||\n"
                                                  "2025-03-04 09:00:00|Paul|Второй день, ça marche ?|")
                                    .toUtf8();
    EXPECT_EQ(ConversationPDF::contentFingerprint(messages),
              QString::fromLatin1(QCryptographicHash::hash(expected, QCryptographicHash::Sha256).toHex()));
    // The same instants seen from another zone give another fingerprint.
    qputenv("TZ", "America/New_York");
    tzset();
    EXPECT_NE(ConversationPDF::contentFingerprint(messages),
              QString::fromLatin1(QCryptographicHash::hash(expected, QCryptographicHash::Sha256).toHex()));
}

TEST_F(ConversationPDFTest, FileNamesAreCleanedAndCut) {
    const QDateTime when = at(2025, 3, 3, 14, 5);
    struct Case {
        QString title, name;
    };
    const Case cases[] = {
        {QString::fromUtf8("Messages : Léa / Paul"), QString::fromUtf8("Conversation - Messages - Léa - Paul - 2025-03-03 1405.pdf")},
        {"a\\b\nc\td", "Conversation - a-b-c\td - 2025-03-03 1405.pdf"},
        {"", "Conversation -  - 2025-03-03 1405.pdf"},
        {QString(70, u'x'), "Conversation - " + QString(60, u'x') + " - 2025-03-03 1405.pdf"},
        {QString::fromUtf8("é").repeated(59) + QString::fromUtf8("🙂🙂"),
         "Conversation - " + QString::fromUtf8("é").repeated(59) + QString::fromUtf8("🙂") + " - 2025-03-03 1405.pdf"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ConversationPDF::fileName(c.title, when), c.name);
    EXPECT_EQ(ConversationPDF::sideFileName("Conversation - v1.2 - 2025-03-03 1405.pdf"),
              "Conversation - v1.2 - 2025-03-03 1405.empreinte.txt");
}

TEST_F(ConversationPDFTest, AnEmptyTranscriptWritesNothing) {
    const auto result = ConversationPDF::build(ChatTranscript{"Vide", {}}, "Test");
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().kind(), ConversationError::Kind::empty);
    EXPECT_FALSE(QFileInfo::exists(ConversationPDF::folder()));
}

TEST_F(ConversationPDFTest, BuildsAnA4PdfWithFooterSideFileAndFingerprint) {
    TestDir pictures;
    QImage wide(300, 100, QImage::Format_RGB32);
    wide.fill(Qt::red);
    const QString widePath = pictures.filePath("wide.png");
    wide.save(widePath);

    ChatTranscript transcript = sample();
    // Enough messages for several pages.
    for (int i = 0; i < 150; ++i)
        transcript.messages.append({at(2025, 3, 5, 8, 0).addSecs(i * 60), QStringLiteral("Sender %1").arg(i % 6),
                                    QStringLiteral("Message number %1 with some words to wrap a little.").arg(i), {}});
    transcript.messages[1].images = {widePath, pictures.filePath("missing.jpg")};

    const auto built = ConversationPDF::build(transcript, "WhatsApp");
    ASSERT_TRUE(built.has_value()) << built.error().errorDescription().toStdString();
    EXPECT_TRUE(built->pdf.startsWith(ConversationPDF::folder()));
    QFile file(built->pdf);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    EXPECT_EQ(built->fingerprint, QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex()));
    EXPECT_TRUE(QRegularExpression(R"(/MediaBox \[0 0 595(\.0+)? 842(\.0+)?\])").match(QString::fromLatin1(bytes)).hasMatch());

    QPdfDocument pdf;
    ASSERT_EQ(pdf.load(built->pdf), QPdfDocument::Error::None);
    ASSERT_GE(pdf.pageCount(), 3);
    EXPECT_EQ(pdf.pagePointSize(0), QSizeF(595, 842));
    EXPECT_EQ(pdf.metaData(QPdfDocument::MetaDataField::Title).toString(), transcript.title);
    EXPECT_EQ(pdf.metaData(QPdfDocument::MetaDataField::Creator).toString(), "Ferrolin");
    const QString page2 = pdf.getAllText(1).text();
    QList<ChatMessage> sorted = transcript.messages;
    std::stable_sort(sorted.begin(), sorted.end(), [](auto& a, auto& b) { return a.date < b.date; });
    const QString content = ConversationPDF::contentFingerprint(sorted);
    EXPECT_TRUE(page2.contains(QStringLiteral("page 2 / %1").arg(pdf.pageCount()))) << page2.toStdString();
    EXPECT_TRUE(page2.contains(content.left(16))) << page2.toStdString();
    const QString page1 = pdf.getAllText(0).text();
    EXPECT_TRUE(page1.contains(QString::fromUtf8("Жанна"))) << page1.toStdString();
    EXPECT_TRUE(page1.contains(content)) << page1.toStdString();

    // The PDF and its first page for a person to look at.
    QFile::remove(TestEnv::outputFolder() + "/conversation.pdf");
    QFile::copy(built->pdf, TestEnv::outputFolder() + "/conversation.pdf");
    pdf.render(0, QSize(595 * 2, 842 * 2)).save(TestEnv::outputFolder() + "/conversation-page1.png");

    QFile side(QDir(ConversationPDF::folder()).filePath(ConversationPDF::sideFileName(QFileInfo(built->pdf).fileName())));
    ASSERT_TRUE(side.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(side.readAll()).split(u'\n');
    ASSERT_EQ(lines.size(), 7);
    EXPECT_EQ(lines[0], "Fichier : " + QFileInfo(built->pdf).fileName());
    EXPECT_TRUE(lines[1].startsWith(QString::fromUtf8("Créé le : ")) && lines[1].endsWith(" par Ferrolin"));
    EXPECT_EQ(lines[2], QString::fromUtf8("Empreinte SHA-256 du PDF : ") + built->fingerprint);
    EXPECT_EQ(lines[3], QString::fromUtf8("Empreinte SHA-256 du contenu des messages : ") + content);
    EXPECT_EQ(lines[4], "");
}

TEST_F(ConversationPDFTest, TwoPdfsOfTheSameMinuteKeepBothFiles) {
    ChatTranscript t{"Same", {{at(2025, 1, 1, 10, 0), "A", "x", {}}}};
    const auto one = ConversationPDF::build(t, "S");
    t.messages[0].text = "y";
    const auto two = ConversationPDF::build(t, "S");
    ASSERT_TRUE(one && two);
    EXPECT_NE(one->pdf, two->pdf);
    EXPECT_TRUE(two->pdf.endsWith(" (2).pdf") || QFileInfo(one->pdf).fileName() != QFileInfo(two->pdf).fileName());
    const QDir folder(ConversationPDF::folder());
    EXPECT_EQ(folder.entryList({"*.pdf"}).size(), 2);
    EXPECT_EQ(folder.entryList({"*.empreinte.txt"}).size(), 2);
    QFile first(one->pdf);
    ASSERT_TRUE(first.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromLatin1(QCryptographicHash::hash(first.readAll(), QCryptographicHash::Sha256).toHex()),
              one->fingerprint);
}

TEST_F(ConversationPDFTest, MigrationNeverOverwrites) {
    const QString former = QDir(Paths::documents()).filePath("Ferrolin-Conversations");
    QDir(former).removeRecursively();
    QDir().mkpath(former);
    QDir().mkpath(ConversationPDF::folder());
    const auto write = [](const QString& path, const QByteArray& bytes) {
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
    };
    write(former + "/a.pdf", "old a");
    write(former + "/.hidden", "h");
    write(former + "/taken.pdf", "old taken");
    write(ConversationPDF::folder() + "/taken.pdf", "new taken");

    ConversationPDF::migrateOldFiles();
    EXPECT_TRUE(QFile::exists(ConversationPDF::folder() + "/a.pdf"));
    EXPECT_TRUE(QFile::exists(ConversationPDF::folder() + "/.hidden"));
    QFile taken(ConversationPDF::folder() + "/taken.pdf");
    taken.open(QIODevice::ReadOnly);
    EXPECT_EQ(taken.readAll(), "new taken");
    EXPECT_TRUE(QFile::exists(former + "/taken.pdf"));

    // Once everything could move, the former folder goes.
    QFile::remove(former + "/taken.pdf");
    ConversationPDF::migrateOldFiles();
    EXPECT_FALSE(QFileInfo::exists(former));

    // A file in the former folder's place: nothing moves, nothing goes.
    write(former, "not a folder");
    ConversationPDF::migrateOldFiles();
    EXPECT_TRUE(QFileInfo(former).isFile());
    QFile::remove(former);
}
