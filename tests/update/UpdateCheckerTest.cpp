/*
 * Drives UpdateChecker against a small local HTTP server, with the clock, the alert and the page
 * opening replaced by test hooks. Each check points the checker at a FakeSite, starts it, and runs
 * the event loop until the answered hook fires. The tests then look at what was stored in Settings
 * and what the hooks recorded. The environment, the language code and the settings are shared
 * between tests, so the fixture sets them afresh before each one.
 */
#include "platform/Clock.h"
#include "platform/Settings.h"
#include "shell/UpdateChecker.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>

namespace {

// The clock stands still at this moment, so ages in seconds are exact and the stored check time
// can be compared for equality.
const QDateTime fixedNow = QDateTime::fromSecsSinceEpoch(1'800'000'000);

// A one-answer HTTP server on the loopback address.
class FakeSite {
public:
    explicit FakeSite(QByteArray answer) : answer(std::move(answer)) {
        // With no port given, the system picks a free one, so two sites can be alive in the same
        // test.
        server.listen(QHostAddress::LocalHost);
        QObject::connect(&server, &QTcpServer::newConnection, [this] {
            // One signal may stand for several waiting connections, so the queue is emptied each
            // time.
            while (QTcpSocket* socket = server.nextPendingConnection()) {
                ++requests;
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    request += socket->readAll();
                    // A request can arrive in pieces. The blank line ends its headers, and a GET
                    // has no body, so nothing is answered before that.
                    if (!request.contains("\r\n\r\n"))
                        return;
                    // The bare name would mean the constructor's parameter, which has been moved
                    // from; the member holds the answer.
                    socket->write(this->answer);
                    socket->flush();
                    // Qt closes the socket only after the pending bytes are written. The close
                    // also marks the end of a body sent without a length.
                    socket->disconnectFromHost();
                });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    QString site() const { return QStringLiteral("http://127.0.0.1:%1").arg(server.serverPort()); }

    QTcpServer server;
    QByteArray answer;
    QByteArray request;
    int requests = 0;
};

QByteArray http(int status, const QByteArray& body) {
    return "HTTP/1.1 " + QByteArray::number(status) + " X\r\nContent-Type: application/json\r\nContent-Length: " +
           QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

// The values go in unescaped, so they must hold no quotes or backslashes.
QByteArray document(const QByteArray& version, const QByteArray& page) {
    return "{\"version\":\"" + version + "\",\"page\":\"" + page + "\"}";
}

class UpdateCheckerTest : public ::testing::Test {
protected:
    void SetUp() override {
        QCoreApplication::setApplicationName("Ferrolin");
        QCoreApplication::setApplicationVersion("2.0");
        Clock::setForTesting([] { return fixedNow; });
        // With no stored time a check is due at once, which most tests rely on.
        Settings::remove("Tirsel.update.lastCheck");
        Settings::remove("Tirsel.update.notifiedVersion");
        auto& env = UpdateChecker::environment();
        env.domain = "example.org";
        env.announceDelayMs = 0;
        // Returning true accepts the offer, which leads on to openPage. The stored version is read
        // during the call, so a test can tell that it was written before the alert and not after.
        env.ask = [this](const UpdateChecker::AlertTexts& texts, const QString& body) {
            m_asked = body;
            m_askedTitle = texts.title;
            m_notifiedWhenAsked = Settings::stringValue("Tirsel.update.notifiedVersion");
            return true;
        };
        env.openPage = [this](const QUrl& page) { m_opened = page; };
        env.answered = [this] { ++m_answers; };
        env.fetch = UpdateFetch::get;
        UpdateChecker::languageCode = [] { return QStringLiteral("en"); };
    }
    // The answered hook captures this fixture, which is destroyed after its test, so it must not
    // stay in the shared environment.
    void TearDown() override {
        Clock::setForTesting({});
        UpdateChecker::environment().answered = nullptr;
    }

    // Runs one check against a site answering `answer` and waits for it to settle. A check
    // that is not due sends nothing: it makes no network client at all.
    void check(FakeSite& site, bool expectAnswer = true) {
        UpdateChecker::environment().site = site.site();
        // Answers are counted, not flagged, so that a second check in the same test waits for its
        // own answer.
        const int before = m_answers;
        const auto clients = qApp->findChildren<QNetworkAccessManager*>().size();
        UpdateChecker::startIfNeeded();
        if (!expectAnswer) {
            EXPECT_EQ(qApp->findChildren<QNetworkAccessManager*>().size(), clients);
            return;
        }
        EXPECT_TRUE(QTest::qWaitFor([&] { return m_answers > before; }, 5000));
        QTest::qWait(5); // the announcement is posted on a zero-delay timer
    }

    // An empty optional means the hook was never called, which differs from a call with an empty
    // text.
    std::optional<QString> m_asked, m_askedTitle, m_notifiedWhenAsked;
    std::optional<QUrl> m_opened;
    int m_answers = 0;
};

} // namespace

TEST(UpdateVersions, ComparesAsListsOfIntegers) {
    struct Case {
        const char *a, *b;
        bool newer;
    };
    // Parts compare as numbers, so 10 is above 9, and missing ones count as 0. Empty parts are
    // dropped: "1..3" reads as 1, 3 and beats 1, 2. A part that isn't wholly an integer counts as
    // 0, so "3rc1.1" reads as 0, 1 and only equals "0.1". A plus sign is accepted, a leading space
    // is not.
    const Case cases[] = {
        {"1.10", "1.9", true},      {"1.2.1", "1.2", true},   {"2", "1.99.99", true},
        {"1.2", "1.2.0", false},    {"1.2.0-beta", "1.2", false}, {"1..3", "1.2", true},
        {".1.", "1", false},        {"3rc1.1", "0.1", false}, {" 5", "0", false},
        {"-1", "0", false},         {"+2", "1", true},        {"1.2", "1.10", false},
        {"", "0", false},           {"0.0.1", "", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UpdateChecker::isNewer(c.a, c.b), c.newer) << c.a << " vs " << c.b;
}

TEST(UpdateTexts, FollowTheLanguageCodeAndFillLiterally) {
    UpdateChecker::languageCode = [] { return QStringLiteral("en"); };
    EXPECT_EQ(UpdateChecker::body("Ferrolin", "2.1", "2.0"),
              "Version 2.1 of Ferrolin is available. It is free for you. You have version 2.0.");
    UpdateChecker::languageCode = [] { return QStringLiteral("sr-Cyrl"); };
    EXPECT_EQ(UpdateChecker::texts().download, QString::fromUtf8("Преузми"));
    // A language without texts of its own gets the French ones.
    UpdateChecker::languageCode = [] { return QStringLiteral("ja"); };
    EXPECT_EQ(UpdateChecker::texts().title, "Une nouvelle version est disponible");
}

TEST_F(UpdateCheckerTest, QuietForADayAfterTheLastValidAnswer) {
    FakeSite site(http(200, document("2.0", "https://example.org/get")));
    // One second short of a day (86400 s) is still quiet; at the full day, below, the check is
    // due.
    Settings::setDouble("Tirsel.update.lastCheck", fixedNow.toSecsSinceEpoch() - 86399);
    check(site, false);
    EXPECT_EQ(site.requests, 0);

    Settings::setDouble("Tirsel.update.lastCheck", fixedNow.toSecsSinceEpoch() - 86400);
    check(site);
    EXPECT_EQ(site.requests, 1);
    EXPECT_TRUE(site.request.startsWith("GET /maj/ferrolin.json HTTP/1.1"));
    EXPECT_EQ(Settings::doubleValue("Tirsel.update.lastCheck"), double(fixedNow.toSecsSinceEpoch()));
    EXPECT_FALSE(m_asked.has_value()); // same version: nothing to announce
}

TEST_F(UpdateCheckerTest, RefusedAnswersStoreNothing) {
    const QByteArray valid = document("3.0", "https://example.org/get");
    QByteArray padded = valid;
    // JSON allows trailing spaces, so the padded body stays valid and its size alone, 10000 bytes,
    // can be the reason for refusing it.
    padded.append(QByteArray(10000 - valid.size(), ' '));
    struct Case {
        const char* name;
        QByteArray answer;
    };
    // Wherever a version can be read it is 3, above the running 2.0, so an answer wrongly accepted
    // would show up as an alert. The last body has no declared length, so its size is known only
    // from the bytes received.
    const Case cases[] = {
        {"status 304", http(304, {})},
        {"status 500", http(500, valid)},
        {"body of 10,000 bytes", http(200, padded)},
        {"not JSON", http(200, "version=3.0")},
        {"an array", http(200, "[1,2]")},
        {"version not a text", http(200, "{\"version\":3,\"page\":\"https://example.org/\"}")},
        {"page on http", http(200, document("3.0", "http://example.org/get"))},
        {"look-alike host", http(200, document("3.0", "https://badexample.org/get"))},
        {"domain as a prefix", http(200, document("3.0", "https://example.org.evil.com/get"))},
        {"relative page", http(200, document("3.0", "/get"))},
        {"long body without a length", "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + valid + QByteArray(200000, ' ')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeSite site(c.answer);
        check(site);
        EXPECT_EQ(site.requests, 1);
        // The next case depends on this too: a stored time would make its check not due, and no
        // answer would come.
        EXPECT_FALSE(Settings::doubleValue("Tirsel.update.lastCheck").has_value());
        EXPECT_FALSE(m_asked.has_value());
    }
}

TEST_F(UpdateCheckerTest, ABodyOfExactlyTheLimitIsRead) {
    // The page lies on a subdomain of example.org, which is accepted like the domain itself.
    const QByteArray valid = document("3.0", "https://dl.example.org/get");
    QByteArray padded = valid;
    // 9999 bytes is the longest body accepted, one less than the refused one above.
    padded.append(QByteArray(9999 - valid.size(), ' '));
    FakeSite site(http(200, padded));
    check(site);
    EXPECT_TRUE(Settings::doubleValue("Tirsel.update.lastCheck").has_value());
    ASSERT_TRUE(m_asked.has_value());
    EXPECT_EQ(m_opened, QUrl("https://dl.example.org/get"));
}

TEST_F(UpdateCheckerTest, ANewerVersionIsAnnouncedOnce) {
    FakeSite site(http(200, document("2.1", "https://example.org/get")));
    // This version was already announced, so the answer counts as valid and its time is stored,
    // but no alert follows.
    Settings::setString("Tirsel.update.notifiedVersion", "2.1");
    check(site);
    EXPECT_TRUE(Settings::doubleValue("Tirsel.update.lastCheck").has_value());
    EXPECT_FALSE(m_asked.has_value());

    // The first check stored the current time and the clock doesn't move, so without this the
    // second would not be due.
    Settings::remove("Tirsel.update.lastCheck");
    FakeSite newer(http(200, document("2.2", "https://example.org/get")));
    check(newer);
    ASSERT_TRUE(m_asked.has_value());
    EXPECT_EQ(*m_askedTitle, "A new version is available");
    EXPECT_EQ(*m_asked, "Version 2.2 of Ferrolin is available. It is free for you. You have version 2.0.");
    EXPECT_EQ(m_notifiedWhenAsked, QString("2.2")); // stored before the alert
    EXPECT_EQ(m_opened, QUrl("https://example.org/get"));
}

// 1.9.9 is below the running 2.0, yet the answer is valid, so the next check waits a day all the
// same.
TEST_F(UpdateCheckerTest, AnOlderVersionStartsTheQuietPeriodWithoutAlert) {
    FakeSite site(http(200, document("1.9.9", "https://example.org/get")));
    check(site);
    EXPECT_EQ(Settings::doubleValue("Tirsel.update.lastCheck"), double(fixedNow.toSecsSinceEpoch()));
    EXPECT_FALSE(m_asked.has_value());
}
