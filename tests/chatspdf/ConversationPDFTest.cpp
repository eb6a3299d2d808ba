#include "chatspdf/ConversationPDF.h"
#include "PdfStreams.h"
#include "Poppler.h"
#include "photolibrary/MediaFixtures.h"
#include "platform/Paths.h"
#include "support/TestDir.h"
#include "support/TestEnv.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPdfDocument>
#include <QRawFont>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QThread>
#include <QTimeZone>
#include <QTransform>
#include <QtConcurrent/QtConcurrentRun>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <functional>

namespace {

QDateTime at(int y, int mo, int d, int h, int mi, int s = 0) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), QTimeZone("Europe/Paris"));
}

class ConversationPDFTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_previousZone = qgetenv("TZ");
        qputenv("TZ", "Europe/Paris");
        tzset();
        QDir(ConversationPDF::folder()).removeRecursively();
    }
    void TearDown() override {
        qputenv("TZ", m_previousZone);
        tzset();
    }
    QByteArray m_previousZone;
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

// The size in points at which each picture of a PDF is drawn: the current transformation at each
// "/Im<n> Do" of the page streams, with the q, Q and cm operators before it.
QList<QSizeF> drawnPictureSizes(const QByteArray& pdf) {
    QList<QSizeF> sizes;
    for (const QByteArray& content : inflatedStreams(pdf)) {
        QList<QTransform> stack{QTransform()};
        QList<qreal> operands;
        QByteArray name;
        for (const QByteArray& token : content.simplified().split(' ')) {
            bool number = false;
            const qreal value = token.toDouble(&number);
            if (number) {
                operands << value;
                continue;
            }
            if (token == "q") {
                stack << stack.last();
            } else if (token == "Q" && stack.size() > 1) {
                stack.removeLast();
            } else if (token == "cm" && operands.size() >= 6) {
                const auto o = operands.mid(operands.size() - 6);
                stack.last() = QTransform(o[0], o[1], o[2], o[3], o[4], o[5]) * stack.last();
            } else if (token == "Do" || token.startsWith('/')) {
                if (token == "Do" && name.startsWith("/Im")) {
                    const QTransform& m = stack.last();
                    sizes << QSizeF(std::hypot(m.m11(), m.m12()), std::hypot(m.m21(), m.m22()));
                }
                name = token;
                continue; // a name is an operand
            }
            operands.clear();
        }
    }
    return sizes;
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
        // A title as shown, its no-break spaces (before a French colon, or narrow) named as
        // ordinary ones: the names of earlier PDFs stay.
        {QString::fromUtf8("Messages\u00a0: Léa / Paul"),
         QString::fromUtf8("Conversation - Messages - Léa - Paul - 2025-03-03 1405.pdf")},
        {QString::fromUtf8("WhatsApp\u202f: Bob\u00a0»"),
         QString::fromUtf8("Conversation - WhatsApp - Bob » - 2025-03-03 1405.pdf")},
        {"a\\b\nc\td", "Conversation - a-b-c\td - 2025-03-03 1405.pdf"},
        {"", "Conversation -  - 2025-03-03 1405.pdf"},
        {QString(70, u'x'), "Conversation - " + QString(60, u'x') + " - 2025-03-03 1405.pdf"},
        {QString::fromUtf8("é").repeated(59) + QString::fromUtf8("🙂🙂"),
         "Conversation - " + QString::fromUtf8("é").repeated(59) + QString::fromUtf8("🙂") +
             " - 2025-03-03 1405.pdf"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ConversationPDF::fileName(c.title, when), c.name);
    EXPECT_EQ(ConversationPDF::sideFileName("Conversation - v1.2 - 2025-03-03 1405.pdf"),
              "Conversation - v1.2 - 2025-03-03 1405.empreinte.txt");
}

TEST_F(ConversationPDFTest, PicturesAreDrawnAtTheirSizeInPoints) {
    TestDir pictures;
    QList<QString> paths;
    for (const QSize size : {QSize(300, 100), QSize(100, 300)}) {
        QImage image(size, QImage::Format_RGB32);
        image.fill(Qt::blue);
        paths << pictures.filePath(QStringLiteral("%1x%2.png").arg(size.width()).arg(size.height()));
        ASSERT_TRUE(image.save(paths.last()));
    }
    ChatTranscript transcript{"Photos", {{at(2025, 3, 3, 9, 0), "Léa", "deux photos", paths}}};
    const auto built = ConversationPDF::build(transcript, "WhatsApp");
    ASSERT_TRUE(built.has_value());
    QFile file(built->pdf);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QList<QSizeF> drawn = drawnPictureSizes(file.readAll());
    ASSERT_EQ(drawn.size(), 2);
    // At most 220 points wide, never enlarged.
    EXPECT_NEAR(drawn[0].width(), 220, 0.01);
    EXPECT_NEAR(drawn[0].height(), 73.33, 0.01);
    EXPECT_NEAR(drawn[1].width(), 100, 0.01);
    EXPECT_NEAR(drawn[1].height(), 300, 0.01);
}

// A picture that cannot be read is named where it would be, with why when its reader was stopped
// on it: a progressive JPEG of 40,000 scans, each walking the picture, takes longer than its
// reader is given.
TEST_F(ConversationPDFTest, APictureNotReadIsNamedWithWhy) {
    if (!Poppler::installed())
        GTEST_SKIP() << "poppler-utils is not installed (scripts/setup.sh --test)";
    TestDir pictures;
    const QString scans =
        pictures.createFile("scans.jpg", MediaFixtures::emptyScansJpeg({2048, 2048}, 40'000));
    const QString damaged = pictures.createFile("damaged.png", "not a picture");
    ChatTranscript transcript{"Photos", {{at(2025, 3, 3, 9, 0), "Léa", "deux photos", {scans, damaged}}}};
    const auto built = ConversationPDF::build(transcript, "WhatsApp");
    ASSERT_TRUE(built.has_value());
    const QString text = Poppler::text(built->pdf).simplified();
    EXPECT_TRUE(
        text.contains(QString::fromUtf8("Image non lue : scans.jpg (demande trop de temps pour être lu)")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QString::fromUtf8("Image illisible : damaged.png"))) << text.toStdString();
}

// A picture that does not fit at the bottom of a page starts the next one, and is drawn there
// alone: not also on the page above, where its first row would show below the last line.
TEST_F(ConversationPDFTest, APictureMovedToTheNextPageIsDrawnOnlyThere) {
    TestDir pictures;
    QImage tall(200, 300, QImage::Format_RGB32);
    tall.fill(Qt::magenta);
    const QString path = pictures.filePath("tall.png");
    ASSERT_TRUE(tall.save(path));
    ChatTranscript transcript{"Photos", {}};
    constexpr int count = 9; // two a page: most do not fit where they come, and move on
    for (int i = 0; i < count; ++i)
        transcript.messages.append({at(2025, 3, 3, 9, i), "Léa", QStringLiteral("photo %1").arg(i), {path}});
    const auto built = ConversationPDF::build(transcript, "WhatsApp");
    ASSERT_TRUE(built.has_value());
    QFile file(built->pdf);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(drawnPictureSizes(file.readAll()).size(), count);
}

// A day line comes wherever the local day changes, whatever zone a date was given in, and each
// message shows its local time, also for the same minute on another day.
TEST_F(ConversationPDFTest, DayLinesAndTimesFollowTheLocalClock) {
    const QDateTime lastMinute = at(2025, 3, 3, 23, 59);
    ChatTranscript transcript{
        "Minuit",
        {
            {lastMinute, "A", "un", {}},
            {QDateTime(QDate(2025, 3, 3), QTime(23, 0), Qt::UTC), "B", "deux", {}}, // 00:00 in Paris
            {lastMinute.addDays(1), "A", "trois", {}},
        }};
    const auto built = ConversationPDF::build(transcript, "WhatsApp");
    ASSERT_TRUE(built.has_value());
    QPdfDocument pdf;
    ASSERT_EQ(pdf.load(built->pdf), QPdfDocument::Error::None);
    const QString text = pdf.getAllText(0).text();
    QStringList seen;
    static const QRegularExpression marks(QString::fromUtf8(R"((— [^—\n]+ —)|(\d\d:\d\d) +[AB] : (\w+))"));
    for (auto match = marks.globalMatch(text); match.hasNext();) {
        const auto found = match.next();
        seen << (found.hasCaptured(1) ? QStringLiteral("day") : found.captured(2) + u' ' + found.captured(3));
    }
    EXPECT_EQ(seen, (QStringList{"day", "23:59 un", "day", "00:00 deux", "23:59 trois"}))
        << text.toStdString();
}

TEST_F(ConversationPDFTest, LongNonLatinTitlesMakeNamesThatFit) {
    const QDateTime when = at(2025, 3, 3, 14, 5);
    // 60 emoji of 4 bytes, and 60 flags of 8 bytes that must not be split.
    for (const QString& title : {QString::fromUtf8("😀").repeated(60), QString::fromUtf8("🇫🇷").repeated(60)}) {
        const QString name = ConversationPDF::fileName(title, when);
        EXPECT_LE(name.toUtf8().size(), ConversationPDF::maximumNameBytes);
        EXPECT_TRUE(name.endsWith(" - 2025-03-03 1405.pdf"));
        const QString kept = name.mid(15).chopped(22);
        EXPECT_TRUE(title.startsWith(kept));
        EXPECT_EQ(kept.size() % (title.size() / 60), 0) << "a character was cut in two";
        EXPECT_GT(kept.toUtf8().size(), ConversationPDF::maximumNameBytes - 15 - 22 - 8);
    }
    // The PDF and its side file are written under such a title.
    const auto built = ConversationPDF::build(
        ChatTranscript{QString::fromUtf8("😀").repeated(60), {{at(2025, 3, 3, 9, 0), "Léa", "Bonjour", {}}}},
        "WhatsApp");
    ASSERT_TRUE(built.has_value()) << built.error().errorDescription().toStdString();
    EXPECT_TRUE(
        QFile::exists(QDir(ConversationPDF::folder())
                          .filePath(ConversationPDF::sideFileName(QFileInfo(built->pdf).fileName()))));
}

TEST_F(ConversationPDFTest, APlaceThatCannotHoldThePdfIsAFileSystemFailure) {
    const ChatTranscript transcript{"Anne", {{at(2025, 3, 3, 9, 0), "Anne", "Bonjour", {}}}};
    const QString folder = ConversationPDF::folder();
    const auto expectSavingFailure = [&] {
        const auto built = ConversationPDF::build(transcript, "WhatsApp");
        ASSERT_FALSE(built.has_value());
        EXPECT_EQ(built.error().kind(), ConversationError::Kind::fileSystem);
        EXPECT_TRUE(built.error().errorDescription().startsWith(QString::fromUtf8(
            "Impossible d'enregistrer le PDF dans «\u00a0Mes conversations\u00a0»\u00a0: ")))
            << built.error().errorDescription().toStdString();
    };
    // A file where the folder should be.
    QDir().mkpath(QFileInfo(folder).absolutePath());
    QFile blocker(folder);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    expectSavingFailure();
    QFile::remove(folder);
}

TEST_F(ConversationPDFTest, AnEmptyTranscriptWritesNothing) {
    const auto result = ConversationPDF::build(ChatTranscript{"Vide", {}}, "Test");
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().kind(), ConversationError::Kind::empty);
    EXPECT_FALSE(QFileInfo::exists(ConversationPDF::folder()));
}

// A PDF asked to stop leaves no file; a run of many stops before the next conversation, the one
// it was reading neither saved nor counted as failed.
TEST_F(ConversationPDFTest, AStoppedPdfLeavesNoFile) {
    std::atomic_bool stop = true;
    const auto stopped = ConversationPDF::build(sample(), "WhatsApp", &stop);
    ASSERT_FALSE(stopped.has_value());
    EXPECT_EQ(stopped.error(), ConversationError::stopped());
    EXPECT_TRUE(QDir(ConversationPDF::folder()).isEmpty());

    // Stopped while its pages are laid down, the threads that lay its messages out at work.
    ChatTranscript longOne{"Long", {}};
    for (int i = 0; i < 20000; ++i)
        longOne.messages.append({at(2025, 3, 3, 9, 0).addSecs(60 * i),
                                 "Paul",
                                 QString::fromUtf8("Message %1, ça marche ? Второй день").arg(i),
                                 {}});
    stop = false;
    QFuture<std::expected<ConversationPDF::Built, ConversationError>> building =
        QtConcurrent::run([&] { return ConversationPDF::build(longOne, "WhatsApp", &stop); });
    const auto files = [] { return QDir(ConversationPDF::folder()).entryList(QDir::Files | QDir::Hidden); };
    // It writes its pages to a working file from the first ones on.
    while (!building.isFinished() && files().isEmpty())
        QThread::msleep(1);
    stop = true;
    const auto late = building.result();
    ASSERT_FALSE(late.has_value());
    EXPECT_EQ(late.error(), ConversationError::stopped());
    EXPECT_TRUE(files().isEmpty());

    stop = false;
    QList<qsizetype> read;
    const auto counts = ConversationPDF::saveEach(
        3,
        [&](qsizetype k) -> std::expected<ChatTranscript, ConversationError> {
            read << k;
            stop = k == 1;
            return sample();
        },
        "WhatsApp", [](qsizetype) {}, &stop);
    EXPECT_EQ(read, (QList<qsizetype>{0, 1}));
    EXPECT_EQ(counts.saved, 1);
    EXPECT_EQ(counts.failed, 0);
    EXPECT_EQ(QDir(ConversationPDF::folder()).entryList(QDir::Files).size(), 2); // one PDF and its side file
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
        transcript.messages.append(
            {at(2025, 3, 5, 8, 0).addSecs(i * 60),
             QStringLiteral("Sender %1").arg(i % 6),
             QStringLiteral("Message number %1 with some words to wrap a little.").arg(i),
             {}});
    transcript.messages[1].images = {widePath, pictures.filePath("missing.jpg")};

    const auto built = ConversationPDF::build(transcript, "WhatsApp");
    ASSERT_TRUE(built.has_value()) << built.error().errorDescription().toStdString();
    EXPECT_TRUE(built->pdf.startsWith(ConversationPDF::folder()));
    QFile file(built->pdf);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    EXPECT_EQ(built->fingerprint,
              QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex()));
    EXPECT_TRUE(QRegularExpression(R"(/MediaBox \[0 0 595(\.0+)? 842(\.0+)?\])")
                    .match(QString::fromLatin1(bytes))
                    .hasMatch());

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
    // Each message once in the whole text: a line moved to the next page is not also left, clipped
    // out of sight, at the bottom of the page above, where a search would find it twice.
    QString all;
    for (int page = 0; page < pdf.pageCount(); ++page)
        all += pdf.getAllText(page).text();
    for (int i = 0; i < 150; ++i)
        EXPECT_EQ(all.count(QStringLiteral("Message number %1 ").arg(i)), 1) << i;
    // The picture that could not be read is named where it would be.
    EXPECT_EQ(all.count(QStringLiteral("missing.jpg")), 1) << all.toStdString();

    // The PDF and its first page for a person to look at.
    QFile::remove(TestEnv::outputFolder() + "/conversation.pdf");
    QFile::copy(built->pdf, TestEnv::outputFolder() + "/conversation.pdf");
    pdf.render(0, QSize(595 * 2, 842 * 2)).save(TestEnv::outputFolder() + "/conversation-page1.png");

    QFile side(QDir(ConversationPDF::folder())
                   .filePath(ConversationPDF::sideFileName(QFileInfo(built->pdf).fileName())));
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
    EXPECT_TRUE(two->pdf.endsWith(" (2).pdf") ||
                QFileInfo(one->pdf).fileName() != QFileInfo(two->pdf).fileName());
    const QDir folder(ConversationPDF::folder());
    EXPECT_EQ(folder.entryList({"*.pdf"}).size(), 2);
    EXPECT_EQ(folder.entryList({"*.empreinte.txt"}).size(), 2);
    QFile first(one->pdf);
    ASSERT_TRUE(first.open(QIODevice::ReadOnly));
    EXPECT_EQ(
        QString::fromLatin1(QCryptographicHash::hash(first.readAll(), QCryptographicHash::Sha256).toHex()),
        one->fingerprint);

    // A name taken by a link that leads nowhere: nothing is written through it, the next name is
    // taken instead.
    const QDateTime now = QDateTime::currentDateTime();
    for (const QDateTime& minute : {now, now.addSecs(60)})
        ASSERT_TRUE(QFile::link(folder.filePath("nowhere"),
                                folder.filePath(ConversationPDF::fileName("Link", minute))));
    t.title = "Link";
    const auto three = ConversationPDF::build(t, "S");
    ASSERT_TRUE(three.has_value());
    EXPECT_TRUE(three->pdf.endsWith(" (2).pdf")) << three->pdf.toStdString();
    EXPECT_FALSE(QFileInfo::exists(folder.filePath("nowhere")));
}

// At start, the working files of builds a killed run left go, and nothing else: not a side file
// whose PDF the user renamed, moved away or removed, nor a file of the user's whose name looks like
// a working one, nor a link of that name.
TEST_F(ConversationPDFTest, LeftoversAtStartAreTheWorkingFilesAlone) {
    const ChatTranscript transcript{"Anne", {{at(2025, 3, 3, 9, 0), "Anne", "Bonjour", {}}}};
    const QDir folder(ConversationPDF::folder());
    const auto sideOf = [&](const QString& pdf) {
        return folder.filePath(ConversationPDF::sideFileName(QFileInfo(pdf).fileName()));
    };
    const auto renamed = ConversationPDF::build(transcript, "WhatsApp");
    const auto moved = ConversationPDF::build(transcript, "WhatsApp");
    const auto removed = ConversationPDF::build(transcript, "WhatsApp");
    ASSERT_TRUE(renamed && moved && removed);
    ASSERT_TRUE(QFile::rename(renamed->pdf, folder.filePath("Anne, mars.pdf")));
    TestDir elsewhere;
    ASSERT_TRUE(QFile::rename(moved->pdf, elsewhere.filePath("Anne.pdf")));
    ASSERT_TRUE(QFile::remove(removed->pdf));
    const auto write = [&](const QString& name) {
        QFile file(folder.filePath(name));
        return file.open(QIODevice::WriteOnly) && file.write("x") == 1;
    };
    const QStringList working = {".ferrolin-abc.new", ".ferrolin-3w5e11264sgsg.new"};
    const QStringList users = {"notes.empreinte.txt", ".ferrolin-mes notes.new", ".ferrolin-abc.new.txt",
                               "ferrolin-abc.new", ".ferrolin-ABC.new"};
    for (const QString& name : working + users)
        ASSERT_TRUE(write(name)) << name.toStdString();
    const QString target = elsewhere.filePath("kept");
    QFile(target).open(QIODevice::WriteOnly);
    ASSERT_TRUE(QFile::link(target, folder.filePath(".ferrolin-link.new")));

    ConversationPDF::removeLeftovers();
    for (const auto& built : {renamed, moved, removed})
        EXPECT_TRUE(QFile::exists(sideOf(built->pdf))) << sideOf(built->pdf).toStdString();
    for (const QString& name : working)
        EXPECT_FALSE(QFileInfo::exists(folder.filePath(name))) << name.toStdString();
    for (const QString& name : users)
        EXPECT_TRUE(QFileInfo::exists(folder.filePath(name))) << name.toStdString();
    EXPECT_TRUE(QFileInfo(folder.filePath(".ferrolin-link.new")).isSymLink());
    EXPECT_TRUE(QFile::exists(target));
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

// A name or a title of a megabyte is shown cut, between two characters, with an ellipsis; the
// content fingerprint still covers the whole name.
TEST_F(ConversationPDFTest, NamesAndTitlesAreShownCutAndFingerprintedWhole) {
    if (!Poppler::installed())
        GTEST_SKIP() << "poppler-utils is not installed (scripts/setup.sh --test)";
    const QString huge = QStringLiteral("x").repeated(1'000'000);
    ChatTranscript transcript{QStringLiteral("Titre ") + huge, {}};
    // The cut falls inside a flag, which stays whole or goes whole.
    const QString sender = QStringLiteral("Léa") + QString::fromUtf8("🇫🇷").repeated(200) + huge;
    transcript.messages = {{at(2025, 3, 3, 9, 0), sender, "bonjour", {}},
                           {at(2025, 3, 3, 9, 1), "Paul", "salut", {}}};
    const auto built = ConversationPDF::build(transcript, "WhatsApp");
    ASSERT_TRUE(built.has_value()) << built.error().errorDescription().toStdString();
    const QString text = Poppler::text(built->pdf).simplified().remove(u' ');
    const QString ellipsis = QString::fromUtf8("…");
    EXPECT_TRUE(text.startsWith(QStringLiteral("Titre") + QStringLiteral("x").repeated(294) + ellipsis))
        << text.left(400).toStdString();
    const QString shownSender =
        QStringLiteral("Léa") + QString::fromUtf8("🇫🇷").repeated(74) + ellipsis + u':';
    EXPECT_TRUE(text.contains(shownSender)) << text.left(1200).toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Paul:salut")));
    EXPECT_LT(QFileInfo(built->pdf).size(), 200'000);

    QFile side(QDir(ConversationPDF::folder())
                   .filePath(ConversationPDF::sideFileName(QFileInfo(built->pdf).fileName())));
    ASSERT_TRUE(side.open(QIODevice::ReadOnly));
    EXPECT_TRUE(
        QString::fromUtf8(side.readAll()).contains(ConversationPDF::contentFingerprint(transcript.messages)));
}

namespace {

// What a reader extracts of each of `count` messages at 09:00, 09:01, ... in `extracted`, message i
// from `senders[i]` (Léa for those it does not name): from the message's head ("09:01 Léa :") to the
// next head, the next day line or the page's footer.
// Directional marks (invisible: those readers put around a stretch of the other direction, and
// those the PDF gives them to keep a stretch's spaces in place) are left out, and runs of white
// space made one: line breaks, and the width of the space the reader guessed between two words.
QStringList messagesIn(QString extracted, qsizetype count, const QStringList& senders = {}) {
    extracted.remove(QRegularExpression(QString::fromUtf8("[\u200E\u200F\u202A-\u202E]")));
    const QString found = extracted.simplified();
    const auto head = [&](qsizetype i) {
        return QStringLiteral("09:%1 ").arg(i, 2, 10, QChar(u'0')) +
               senders.value(i, QString::fromUtf8("Léa")) + QStringLiteral(" : ");
    };
    QStringList messages;
    for (qsizetype i = 0; i < count; ++i) {
        const qsizetype start = found.indexOf(head(i));
        if (start < 0) {
            messages << QString();
            continue;
        }
        qsizetype end = found.size();
        // The next message's time, whether or not its sender's name reads back.
        const QString nextTime = QStringLiteral("09:%1 ").arg(i + 1, 2, 10, QChar(u'0'));
        for (const QString& next : {nextTime, QStringLiteral("Ferrolin · page"), QStringLiteral("— ")})
            if (const qsizetype at = found.indexOf(next, start + head(i).size()); at >= 0)
                end = std::min(end, at);
        messages << found.mid(start + head(i).size(), end - start - head(i).size()).trimmed();
    }
    return messages;
}

// A conversation of `texts`, a minute apart from 09:00, text i from `senders[i]` (Léa for those it
// does not name), with what comes first.
ChatTranscript conversationOf(const QString& title, const QStringList& texts,
                              const QStringList& senders = {}) {
    ChatTranscript transcript{title, {}};
    for (qsizetype i = 0; i < texts.size(); ++i)
        transcript.messages.append(
            {at(2025, 3, 3, 9, int(i)), senders.value(i, QString::fromUtf8("Léa")), texts[i], {}});
    return transcript;
}

// The time that heads message `minute` of a conversation of Léa's among `words`, followed by her
// name: the page's header may show the same time, the minute the PDF was made.
QList<Poppler::Word>::const_iterator headOf(const QList<Poppler::Word>& words, int minute) {
    const QString time = QStringLiteral("09:%1").arg(minute, 2, 10, QChar(u'0'));
    for (auto word = words.cbegin(); word != words.cend(); ++word)
        if (word->text == time && std::next(word) != words.cend() &&
            std::next(word)->text == QString::fromUtf8("Léa"))
            return word;
    return words.cend();
}

// Each message of `texts`, with its sender's name in its head, as poppler's pdftotext reads `pdf`
// back, and as MuPDF does for those marked `mupdf` (MuPDF reads glyphs' character maps only, in the
// order they are drawn), whole and in the order it was written.
void expectReadBack(const QString& pdf, const QStringList& texts, const QList<bool>& mupdf,
                    const QStringList& senders = {}) {
    const QStringList byPoppler = messagesIn(Poppler::text(pdf), texts.size(), senders);
    const QStringList byMuPdf = messagesIn(MuPdf::text(pdf), texts.size(), senders);
    for (qsizetype i = 0; i < texts.size(); ++i) {
        const QString written = texts[i].simplified();
        EXPECT_EQ(byPoppler[i].toStdString(), written.toStdString()) << "pdftotext, message " << i;
        if (mupdf.value(i)) {
            EXPECT_EQ(byMuPdf[i].toStdString(), written.toStdString()) << "mutool, message " << i;
        }
    }
}

} // namespace

// One conversation of the text people write. What a reader extracts (search, copy) is each message
// whole, in the order it was written, with its spaces: ligatures beside flags and the same letters
// later, joined emoji and skin tones, right-to-left scripts among numbers, brackets and Latin,
// scripts whose letters join, reorder or stack, characters with combining marks, Chinese and
// Japanese characters that have compatibility twins, emoji of every version the emoji font has, a
// character no font has, lines that wrap, a message of several lines. On the page, emoji are in
// colour, each sequence one picture, and a picture's transparent part shows the white of the page.
TEST_F(ConversationPDFTest, EveryMessageReadsBackWholeAndEmojiAreInColour) {
    if (!Poppler::installed() || !MuPdf::installed())
        GTEST_SKIP() << "poppler-utils or mupdf-tools is not installed (scripts/setup.sh --test)";
    struct Case {
        QString text;
        bool mupdf; // in the scripts MuPDF reads: Latin, Cyrillic, Greek, Chinese, Japanese, Korean,
                    // Hebrew, Arabic
        QString sender = QString::fromUtf8("Léa");
    };
    const QList<Case> cases = {
        {QString::fromUtf8("gut 🇩🇪 fly"), false},
        {QString::fromUtf8("fly"), true},
        {QString::fromUtf8("the flight was fine, in fluence and affinity, office 🇫🇷 fi"), false},
        {QString::fromUtf8(
             "👨‍👩‍👧 en famille, 👍🏽 bravo, 👩🏾‍💻 au travail ❤️"),
         true},
        {QString::fromUtf8(
             "🧑‍🚀 dans l'espace, 👋🏿 salut, 🇫🇷 et 🇯🇵, 🏴‍☠️ 🏳️‍🌈 "
             "👨‍👩‍👧‍👦"),
         true},
        {QString::fromUtf8("Второй день, ça marche ? Καλημέρα κόσμε, τι κάνεις;"), true},
        {QString::fromUtf8("שורה ראשונה"), true},
        {QString::fromUtf8("مَرْحَبًا بِكُمْ فِي مَدِينَتِنَا الْجَمِيلَةِ"), true},
        {QString::fromUtf8("موعدنا الساعة 14:30 في Café Lumière رقم 12"), true},
        {QString::fromUtf8("שלום 42 עולם, see you at 7"), true},
        {QString::fromUtf8("abc مرحبا def"), true},
        {QString::fromUtf8("Hello שלום 123 world"), true},
        {QString::fromUtf8("call me (אני בבית) later"), true},
        {QString::fromUtf8("نلتقي في فندق Hilton رقم 4."), true},
        {QString::fromUtf8("abc مرحباً def, café\u0301 שלום!"), true},
        {QString::fromUtf8("נתראה מחר? 😊"), true},
        {QString::fromUtf8("أهلاً، كيف حالك؟"), true, QString::fromUtf8("مريم")},
        {QString::fromUtf8("מה שלומך?"), true, QString::fromUtf8("נועה")},
        {QString::fromUtf8("see you at 7"), true, QString::fromUtf8("אורי כהן")},
        // Qt's font database takes no face here for Thaana, whose letters are then drawn as nothing:
        // only the line's marked text reads back.
        {QString::fromUtf8("ބައްދަލުވާނީ މާދަމާ"), false, QString::fromUtf8("އަޙްމަދު")},
        {QString::fromUtf8("on se voit demain"), true, QString::fromUtf8("Yusuf يوسف")},
        {QString::fromUtf8("नमस्ते दुनिया, कैसे हो? क्षत्रिय"), false},
        {QString::fromUtf8("สวัสดีครับ ขอบคุณมาก"), false},
        {QString::fromUtf8("你好，世界！天气很好，我们明天十点见。一月生日快乐，高兴！"), true},
        {QString::fromUtf8("明日の会議は午前十時です。日本語のテキスト。"), true},
        {QString::fromUtf8("안녕하세요, 세계! 감사합니다"), true},
        {QString::fromUtf8(
             "cafe\u0301 noe\u0308l a\u0308\u0301 n\u0303o Z\u0335\u0321a\u0336l\u0337g\u0338o"),
         true},
        {QString::fromUtf8("sans glyphe \U0010FFFD ici"), true},
        {QString::fromUtf8("un message assez long pour passer à la ligne : ") +
             QString::fromUtf8("mot ").repeated(40).trimmed(),
         true},
        {QString::fromUtf8("رسالة طويلة ").repeated(12).trimmed(), true},
        {QString::fromUtf8("הודעה ארוכה שעוברת שורה ").repeated(6).trimmed(), true},
        {QString::fromUtf8("première ligne\nשורה שנייה\u2028third line"), true},
    };
    // One emoji of each version of Unicode, from 1.1 to 15, that the emoji font draws.
    const QRawFont emojiFont = QRawFont::fromFont(QFont(QStringLiteral("Noto Color Emoji")));
    ASSERT_EQ(emojiFont.familyName(), QStringLiteral("Noto Color Emoji")) << "fonts-noto-color-emoji";
    QString everyVersion;
    for (const char32_t emoji :
         {U'\u263A', U'\u2764', U'\U0001F601', U'\U0001F642', U'\U0001F917', U'\U0001F923', U'\U0001F929',
          U'\U0001F970', U'\U0001F97A', U'\U0001F973', U'\U0001F971', U'\U0001F972', U'\U0001FAF6',
          U'\U0001FAE0', U'\U0001F979', U'\U0001FA77', U'\U0001FAE8'})
        if (emojiFont.supportsCharacter(emoji))
            everyVersion += QString::fromUcs4(&emoji, 1) + u' ';
    ASSERT_GE(everyVersion.size(), 30) << "the emoji font stops before Unicode 15";

    TestDir pictures;
    QImage circle(400, 400, QImage::Format_ARGB32);
    circle.fill(Qt::transparent);
    {
        QPainter painter(&circle);
        painter.setBrush(Qt::green);
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(QRectF(100, 100, 200, 200));
    }
    const QString circlePath = pictures.filePath("cercle.png");
    ASSERT_TRUE(circle.save(circlePath));

    QStringList all;
    QList<bool> mupdf;
    QStringList senders;
    for (const Case& c : cases) {
        all << c.text;
        mupdf << c.mupdf;
        senders << c.sender;
    }
    all.insert(4, everyVersion.trimmed());
    mupdf.insert(4, false);
    senders.insert(4, QString::fromUtf8("Léa"));
    ChatTranscript transcript = conversationOf(QString::fromUtf8("Toutes les écritures 🥰"), all, senders);
    // First, so that it is on the first page.
    transcript.messages.append(
        {at(2025, 3, 3, 8, 0), QString::fromUtf8("Léa"), "transparente", {circlePath}});
    const auto built = ConversationPDF::build(transcript, "WhatsApp");
    ASSERT_TRUE(built.has_value()) << built.error().errorDescription().toStdString();
    QFile::remove(TestEnv::outputFolder() + "/conversation-scripts.pdf");
    QFile::copy(built->pdf, TestEnv::outputFolder() + "/conversation-scripts.pdf");
    expectReadBack(built->pdf, all, mupdf, senders);
    // Every character MuPDF reads is whole: no half of a surrogate pair written alone.
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString byMuPdf = utf8.decode(MuPdf::textBytes(built->pdf));
    EXPECT_FALSE(utf8.hasError()) << "MuPDF reads text that is not UTF-8: " << byMuPdf.toStdString();

    // The program's own viewer finds them too: emoji, and the character no font has.
    QPdfDocument viewed;
    ASSERT_EQ(viewed.load(built->pdf), QPdfDocument::Error::None);
    QString inViewer;
    for (int page = 0; page < viewed.pageCount(); ++page)
        inViewer += viewed.getAllText(page).text();
    for (const QString& seen : {QString::fromUtf8("gut 🇩🇪 fly"), everyVersion.trimmed(),
                                QString::fromUtf8("glyphe \U0010FFFD ici"), QString::fromUtf8("안녕하세요")})
        EXPECT_TRUE(inViewer.contains(seen)) << seen.toStdString() << "\n" << inViewer.toStdString();

    // Emoji in colour: the yellow of a face where the text layer has one, each flag or sequence one
    // picture no wider than an emoji.
    const QList<Poppler::Word> words = Poppler::words(built->pdf);
    const QImage page = Poppler::render(built->pdf, 1, 288);
    ASSERT_FALSE(page.isNull());
    page.save(TestEnv::outputFolder() + "/conversation-scripts.png");
    const double scale = 288.0 / 72;
    // The pixels of `image` in `box` (in points) that are `wanted`.
    const auto pixels = [&](const QImage& image, const QRectF& box,
                            const std::function<bool(QColor)>& wanted) {
        int count = 0;
        const QRect area =
            QRectF(box.topLeft() * scale, box.bottomRight() * scale).toAlignedRect() & image.rect();
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                count += wanted(image.pixelColor(x, y)) ? 1 : 0;
        return count;
    };
    const auto yellow = [](QColor c) { return c.red() > 200 && c.green() > 150 && c.blue() < 110; };
    int faces = 0;
    for (const Poppler::Word& word : words) {
        if (word.page != 1)
            continue;
        if (word.text == QString::fromUtf8("🥰") || word.text == QString::fromUtf8("🤣")) {
            ++faces;
            EXPECT_GT(pixels(page, word.box, yellow), 20) << word.text.toStdString() << " not in colour";
        }
        if (word.text == QString::fromUtf8("🇩🇪") || word.text == QString::fromUtf8("👨‍👩‍👧")) {
            EXPECT_LT(word.box.width(), 20) << word.text.toStdString() << " drawn as several pictures";
        }
    }
    EXPECT_GE(faces, 2);

    // The character no font has is a box between its words.
    const auto wordNamed = [&](const QString& text) {
        return std::find_if(words.cbegin(), words.cend(),
                            [&](const Poppler::Word& w) { return w.text == text; });
    };
    const auto before = wordNamed(QStringLiteral("glyphe"));
    const auto after = wordNamed(QStringLiteral("ici"));
    ASSERT_TRUE(before != words.cend() && after != words.cend() && before->page == after->page);
    const QImage boxPage = Poppler::render(built->pdf, before->page, 288);
    const QRectF gap(before->box.right() + 1, before->box.top(), after->box.left() - before->box.right() - 2,
                     before->box.height());
    EXPECT_GT(pixels(boxPage, gap, [](QColor c) { return c.lightness() < 128; }), 50)
        << "no box for the missing glyph";

    // The transparent picture: its circle green, the rest white, nothing black.
    const auto caption = std::find_if(words.cbegin(), words.cend(), [](const Poppler::Word& w) {
        return w.text == QStringLiteral("transparente");
    });
    ASSERT_NE(caption, words.cend());
    ASSERT_EQ(caption->page, 1);
    const QRectF picture(50 + 10, caption->box.bottom() + 12, 200, 200);
    EXPECT_GT(pixels(page, picture, [](QColor c) { return c.green() > 180 && c.red() < 100; }), 10000);
    EXPECT_EQ(pixels(page, picture, [](QColor c) { return c.lightness() < 60; }), 0);
}

// A message's first line starts after its head, on its baseline: a short word right after it, a
// message in Hebrew on the same line up to the right edge, and a word too long to follow the head on the next
// line, as a paragraph of the head and the message would break it, not cut where the head ends.
TEST_F(ConversationPDFTest, AMessageStartsAfterItsHeadUnlessItsFirstWordDoesNotFit) {
    if (!Poppler::installed())
        GTEST_SKIP() << "poppler-utils is not installed (scripts/setup.sh --test)";
    const QString longWord = QString(46, u'm');
    const QStringList texts = {QStringLiteral("court"), QString::fromUtf8("שלום עולם"),
                               longWord + QStringLiteral(" fin")};
    const auto built = ConversationPDF::build(conversationOf(QStringLiteral("Têtes"), texts), "WhatsApp");
    ASSERT_TRUE(built.has_value()) << built.error().errorDescription().toStdString();
    QFile::remove(TestEnv::outputFolder() + "/conversation-heads.pdf");
    QFile::copy(built->pdf, TestEnv::outputFolder() + "/conversation-heads.pdf");
    expectReadBack(built->pdf, texts, {true, false, true});
    const QList<Poppler::Word> words = Poppler::words(built->pdf);
    // The box of the first word `text` after the head of message `minute`.
    const auto after = [&](int minute, const QString& text) -> std::pair<QRectF, QRectF> {
        const auto head = headOf(words, minute);
        if (head == words.cend())
            return {};
        const auto word = std::find_if(head, words.cend(), [&](const Poppler::Word& w) { return w.text == text; });
        return {head->box, word == words.cend() ? QRectF() : word->box};
    };
    const auto [shortHead, shortWord] = after(0, QStringLiteral("court"));
    EXPECT_NEAR(shortWord.bottom(), shortHead.bottom(), 1.5);
    EXPECT_GT(shortWord.left(), shortHead.right());
    // The line of the message in Hebrew is marked whole with its text: one word to pdftotext.
    const auto hebrew = std::find_if(words.cbegin(), words.cend(), [](const Poppler::Word& w) {
        return w.text.startsWith(QStringLiteral("09:01")) && w.text.contains(QStringLiteral("Léa"));
    });
    ASSERT_NE(hebrew, words.cend());
    EXPECT_GT(hebrew->box.right(), 50 + 495 - 1) << "a message in Hebrew ends at the right edge";
    EXPECT_LT(hebrew->box.height(), 20) << "on one line with its head";
    const auto [longHead, longBox] = after(2, longWord);
    EXPECT_GT(longBox.top(), longHead.bottom()) << "the long word is cut after the head";
    EXPECT_NEAR(longBox.left(), 50, 1);
}

// A conversation mostly in Arabic: readers take its pages from the right, and still read every
// message whole and in order, those in French among them (one that ends with a question mark or an
// emoji, which such a reader would put first), and each page's footer.
TEST_F(ConversationPDFTest, MessagesReadBackWholeOnPagesReadFromTheRight) {
    if (!Poppler::installed())
        GTEST_SKIP() << "poppler-utils is not installed (scripts/setup.sh --test)";
    const QString arabic = QString::fromUtf8("مرحبا بكم في الدوحة، نلتقي غدا في المقهى القريب من البحر ");
    const QStringList texts = {
        arabic.repeated(3).trimmed(),
        QString::fromUtf8("ça marche ?"),
        arabic.repeated(2).trimmed() + QString::fromUtf8(" الساعة 14:30."),
        QString::fromUtf8("bravo 👍"),
        QString::fromUtf8("abc مرحبا def"),
        arabic.repeated(3).trimmed(),
        QString::fromUtf8("Hello שלום 123 world"),
        QString::fromUtf8("call me (אני בבית) later"),
        QString::fromUtf8("(hello) world."),
        QString::fromUtf8("موعدنا الساعة 14:30 في Café Lumière رقم 12"),
        arabic.repeated(3).trimmed(),
    };
    const auto built = ConversationPDF::build(conversationOf(QString::fromUtf8("الدوحة"), texts), "WhatsApp");
    ASSERT_TRUE(built.has_value()) << built.error().errorDescription().toStdString();
    QFile::remove(TestEnv::outputFolder() + "/conversation-right-to-left.pdf");
    QFile::copy(built->pdf, TestEnv::outputFolder() + "/conversation-right-to-left.pdf");
    const QString extracted = Poppler::text(built->pdf);
    // The page is taken from the right: a line of Latin letters is put between the marks of a
    // stretch of the other direction.
    ASSERT_TRUE(extracted.startsWith(QChar(0x202B))) << extracted.toStdString();
    expectReadBack(built->pdf, texts, {});
    const QString found =
        extracted.simplified().remove(QRegularExpression(QString::fromUtf8("[\u200E\u200F\u202A-\u202E]")));
    EXPECT_TRUE(found.contains(QStringLiteral("Ferrolin · page 1 / 1 · empreinte du contenu : ")))
        << found.toStdString();
    EXPECT_TRUE(found.contains(QString::fromUtf8("— lundi 3 mars 2025 —"))) << found.toStdString();

    const QImage page = Poppler::render(built->pdf, 1, 144);
    ASSERT_FALSE(page.isNull());
    page.save(TestEnv::outputFolder() + "/conversation-right-to-left.png");
}

// Each emoji sequence the colour font draws as one glyph is one picture (a couple with a heart and
// its U+FE0F, a rainbow flag, a heart on fire, keycaps, a pirate flag, an eye in a speech bubble,
// flags of a country and of a subdivision, a skin tone), and the characters and spaces around them
// read back.
TEST_F(ConversationPDFTest, EachEmojiSequenceIsOnePicture) {
    if (!Poppler::installed())
        GTEST_SKIP() << "poppler-utils is not installed (scripts/setup.sh --test)";
    const QStringList sequences = {
        QString::fromUtf8("👩‍❤️‍👨"),
        QString::fromUtf8("🏳️‍🌈"),
        QString::fromUtf8("❤️‍🔥"),
        QString::fromUtf8("1️⃣"),
        QString::fromUtf8("#️⃣"),
        QString::fromUtf8("🏴‍☠️"),
        QString::fromUtf8("👁️‍🗨️"),
        QString::fromUtf8("🇯🇵"),
        QString::fromUtf8("🏴󠁧󠁢󠁳󠁣󠁴󠁿"),
        QString::fromUtf8("👍🏽"),
    };
    const QString text =
        sequences.join(u' ') +
        QString::fromUtf8(" #12, 🏴‍☠️ #12 👁️‍🗨️ heart-on-fire ❤️‍🔥!");
    const auto built = ConversationPDF::build(conversationOf("Emoji", {text}), "WhatsApp");
    ASSERT_TRUE(built.has_value()) << built.error().errorDescription().toStdString();
    QFile file(built->pdf);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QList<QSizeF> drawn = drawnPictureSizes(file.readAll());
    EXPECT_EQ(drawn.size(), sequences.size() + 3);
    for (const QSizeF& size : drawn)
        EXPECT_LT(size.width(), 16) << "a picture wider than one emoji";
    EXPECT_EQ(messagesIn(Poppler::text(built->pdf), 1).value(0).toStdString(), text.toStdString());
}

// An emoji sequence among words gives its line the room it takes in a paragraph where a keycap (the
// emoji font's, where the text's faces have its digit) gives each sequence a font of its own: the
// same distance from its line's words, and the same height of line, alone on its line or not.
TEST_F(ConversationPDFTest, EmojiSequencesTakeTheSameRoomAmongWordsOrKeycaps) {
    if (!Poppler::installed())
        GTEST_SKIP() << "poppler-utils is not installed (scripts/setup.sh --test)";
    const QStringList sequences = {QString::fromUtf8("🇯🇵"), QString::fromUtf8("❤️"),
                                   QString::fromUtf8("👩‍❤️‍👨"), QString::fromUtf8("👍🏽")};
    const QString keycap = QString::fromUtf8("1️⃣");
    // For each sequence: among words, then the same after a keycap; alone on the second line of a
    // message, then the same after a keycap; and a last message to measure the one before it by.
    QStringList texts;
    for (const QString& sequence : sequences)
        texts << QStringLiteral("mot ") + sequence + QStringLiteral(" fin")
              << keycap + QStringLiteral(" mot ") + sequence + QStringLiteral(" fin")
              << QStringLiteral("mot\n") + sequence << QStringLiteral("mot\n") + keycap + sequence;
    texts << QStringLiteral("fin");
    const auto built = ConversationPDF::build(conversationOf(QStringLiteral("Emoji"), texts), "WhatsApp");
    ASSERT_TRUE(built.has_value()) << built.error().errorDescription().toStdString();
    const QList<Poppler::Word> words = Poppler::words(built->pdf);
    ASSERT_FALSE(words.isEmpty());
    ASSERT_EQ(words.last().page, 1) << "the messages on one page";
    const auto box = [&](int minute, const QString& text) {
        const auto head = headOf(words, minute);
        const auto word =
            std::find_if(head, words.cend(), [&](const Poppler::Word& w) { return w.text == text; });
        return word == words.cend() ? QRectF() : word->box;
    };
    const auto time = [&](int minute) {
        return box(minute, QStringLiteral("09:%1").arg(minute, 2, 10, QChar(u'0')));
    };
    for (int i = 0; i < sequences.size(); ++i) {
        const int among = 4 * i;
        const QString& sequence = sequences[i];
        SCOPED_TRACE(sequence.toStdString());
        ASSERT_FALSE(box(among, sequence).isEmpty());
        ASSERT_FALSE(box(among + 1, sequence).isEmpty());
        EXPECT_NEAR(box(among, sequence).top() - box(among, QStringLiteral("mot")).top(),
                    box(among + 1, sequence).top() - box(among + 1, QStringLiteral("mot")).top(), 0.01);
        EXPECT_NEAR(time(among + 1).top() - time(among).top(), time(among + 2).top() - time(among + 1).top(),
                    0.01);
        // The messages of two lines: the second as high alone as after a keycap.
        EXPECT_NEAR(time(among + 3).top() - time(among + 2).top(),
                    time(among + 4).top() - time(among + 3).top(), 0.01);
    }
    EXPECT_EQ(messagesIn(Poppler::text(built->pdf), texts.size()).join(u'|').toStdString(),
              QStringList(texts)
                  .replaceInStrings(QStringLiteral("\n"), QStringLiteral(" "))
                  .join(u'|')
                  .toStdString());
}

namespace {

// The lines of `glyphs`: those on one baseline of a page, each from left to right, in the order the
// lines are on the pages.
QList<QList<MuPdf::Glyph>> linesOf(QList<MuPdf::Glyph> glyphs) {
    std::stable_sort(glyphs.begin(), glyphs.end(), [](const MuPdf::Glyph& a, const MuPdf::Glyph& b) {
        const auto key = [](const MuPdf::Glyph& g) {
            return std::tuple(g.page, -std::round(g.origin.y() * 10), g.origin.x());
        };
        return key(a) < key(b);
    });
    QList<QList<MuPdf::Glyph>> lines;
    for (const MuPdf::Glyph& glyph : glyphs) {
        if (lines.isEmpty() || lines.last().first().page != glyph.page ||
            std::abs(lines.last().first().origin.y() - glyph.origin.y()) > 0.05)
            lines.append(QList<MuPdf::Glyph>());
        lines.last().append(glyph);
    }
    return lines;
}

// A line's text as it is seen from left to right.
QString seen(const QList<MuPdf::Glyph>& line) {
    QString text;
    for (const MuPdf::Glyph& glyph : line)
        text += glyph.text;
    return text;
}

} // namespace

// Whatever the scripts of a sender's name and of a message, each message starts after its whole head
// (time, name, separator) or on the next line, and on no line is a glyph drawn over another: names in
// Latin, Arabic, Hebrew and Persian letters, with digits, emoji or combining marks, a long one, one
// longer than three quarters of a line and one that wraps, each with a short and a long message from
// left to right, a short and a long one from right to left, messages whose first word does not fit
// after the head, and a mixed one. A message from right to left keeps its place at the right edge.
TEST_F(ConversationPDFTest, NoPieceOfALineIsDrawnOverAnother) {
    if (!Poppler::installed() || !MuPdf::installed())
        GTEST_SKIP() << "poppler-utils or mupdf-tools is not installed (scripts/setup.sh --test)";
    const QStringList names = {
        QStringLiteral("Léa"),
        QString::fromUtf8("محمد عبد الرحمن"),
        QString::fromUtf8("محمد"),
        QString::fromUtf8("نور"),
        QString::fromUtf8("נועה"),
        QString::fromUtf8("Yusuf يوسف"),
        QString::fromUtf8("پریسا رضایی"),
        QString::fromUtf8("محمد 2"),
        QString::fromUtf8("Agent 007"),
        QString::fromUtf8("نور 🌙"),
        QString::fromUtf8("Moi 🙂"),
        QString::fromUtf8("Zoe\u0308 Ame\u0301lie"),
        QString::fromUtf8("مُحَمَّد"),
        QStringLiteral("Jean-Baptiste Alexandre de La Rochefoucauld-Montmorency et Villeneuve-Loubet"),
        QString::fromUtf8("عبد الرحمن بن محمد بن عبد الله بن عبد العزيز الحسيني القرشي الهاشمي"),
        QString::fromUtf8("عبد الرحمن بن محمد بن عبد الله ").repeated(4).trimmed(),
    };
    const QString longWord(46, u'm');
    const QString longRightToLeftWord(70, QChar(0x0645));
    const QStringList shapes = {
        QString::fromUtf8("d'accord, à demain"),
        QString::fromUtf8("un message assez long pour passer à la ligne : ") +
            QStringLiteral("mot ").repeated(40).trimmed(),
        QString::fromUtf8("שלום עולם"),
        QString::fromUtf8("رسالة طويلة ").repeated(14).trimmed(),
        longWord + QStringLiteral(" fin"),
        longRightToLeftWord + QString::fromUtf8(" نهاية"),
        QString::fromUtf8("abc مرحبا def 12"),
    };
    enum Shape { shortLtr, longLtr, shortRtl, longRtl, firstWord, firstRtlWord, mixed };
    ChatTranscript transcript{QStringLiteral("Têtes"), {}};
    struct Sent {
        QString time;
        QString name;
        int shape;
    };
    QList<Sent> sent;
    for (const QString& name : names)
        for (int shape = 0; shape < shapes.size(); ++shape) {
            const int minute = int(sent.size());
            transcript.messages.append(
                {at(2025, 3, 3, 9 + minute / 60, minute % 60), name, shapes[shape], {}});
            sent.append({QStringLiteral("%1:%2")
                             .arg(9 + minute / 60, 2, 10, QChar(u'0'))
                             .arg(minute % 60, 2, 10, QChar(u'0')),
                         name, shape});
        }
    const auto built = ConversationPDF::build(transcript, "WhatsApp");
    ASSERT_TRUE(built.has_value()) << built.error().errorDescription().toStdString();
    QFile::remove(TestEnv::outputFolder() + "/conversation-names.pdf");
    QFile::copy(built->pdf, TestEnv::outputFolder() + "/conversation-names.pdf");
    const QList<QList<MuPdf::Glyph>> lines = linesOf(MuPdf::glyphs(built->pdf));
    ASSERT_FALSE(lines.isEmpty());

    // No glyph over another: kerning moves a glyph a fraction of an em at most.
    for (const QList<MuPdf::Glyph>& line : lines) {
        qreal end = -1e9;
        for (const MuPdf::Glyph& glyph : line) {
            if (end - glyph.origin.x() > 0.2 * glyph.size) {
                ADD_FAILURE() << "page " << glyph.page << ", a glyph drawn " << end - glyph.origin.x()
                              << " points over another: " << seen(line).toStdString();
                break;
            }
            end = std::max(end, glyph.origin.x() + glyph.advance);
        }
    }

    const auto black = [](const QColor& c) { return c.isValid() && c.lightnessF() < 0.05; };
    const auto grey = [](const QColor& c) {
        return c.isValid() && std::abs(c.redF() - 0.45) < 0.01 && c.redF() == c.greenF() &&
               c.greenF() == c.blueF();
    };
    for (qsizetype i = 0; i < sent.size(); ++i) {
        const Sent& message = sent[i];
        SCOPED_TRACE(
            (message.name + QStringLiteral(", message ") + QString::number(message.shape)).toStdString());
        const auto head = std::find_if(lines.cbegin(), lines.cend(), [&](const QList<MuPdf::Glyph>& line) {
            return seen(line).startsWith(message.time);
        });
        ASSERT_NE(head, lines.cend()) << message.time.toStdString();
        // From left to right on the head's line: the time in grey, the name in its colour, then in
        // black the separator and the message; none of the message before the name's end.
        int rank = 0;
        for (const MuPdf::Glyph& glyph : *head) {
            if (!glyph.colour.isValid())
                continue; // an emoji's text, over its picture
            const int its = grey(glyph.colour) ? 0 : black(glyph.colour) ? 2 : 1;
            if (its < rank) {
                ADD_FAILURE() << "a glyph of the message among those of its head: "
                              << seen(*head).toStdString();
                break;
            }
            rank = its;
        }
        // The lines of the message, from its head's to the next message's: one from right to left
        // ends at the right edge of each.
        const auto next = std::find_if(std::next(head), lines.cend(), [&](const QList<MuPdf::Glyph>& line) {
            return i + 1 < sent.size() && seen(line).startsWith(sent[i + 1].time);
        });
        if (message.shape == shortRtl || message.shape == longRtl || message.shape == firstRtlWord) {
            int rightToLeft = 0;
            for (auto line = head; line != next; ++line) {
                qreal end = -1;
                for (const MuPdf::Glyph& glyph : *line)
                    if (black(glyph.colour) && glyph.text.isRightToLeft())
                        end = std::max(end, glyph.origin.x() + glyph.advance);
                if (end < 0)
                    continue;
                ++rightToLeft;
                EXPECT_NEAR(end, 50 + 495, 1) << seen(*line).toStdString();
            }
            EXPECT_GE(rightToLeft, message.shape == longRtl ? 2 : 1);
        }
        // A first word too long to follow the head goes whole to the next line.
        if (message.shape == firstWord || message.shape == firstRtlWord) {
            const QString letter = message.shape == firstWord ? QStringLiteral("m") : QString(QChar(0x0645));
            const qsizetype length =
                message.shape == firstWord ? longWord.size() : longRightToLeftWord.size();
            qsizetype most = 0;
            for (auto line = head; line != next; ++line)
                most = std::max<qsizetype>(
                    most, std::count_if(line->cbegin(), line->cend(), [&](const MuPdf::Glyph& g) {
                        return g.text == letter && black(g.colour);
                    }));
            EXPECT_EQ(most, length) << "the first word cut";
        }
    }
}
