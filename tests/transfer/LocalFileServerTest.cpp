#include "HttpClient.h"

#include "platform/QrCode.h"
#include "support/HostileNames.h"
#include "support/TestDir.h"
#include "transfer/HttpExchange.h"
#include "transfer/LocalFileServer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

namespace {

using Entry = LocalFileServer::InterfaceAddress;

// The server believes the loopback address is its network card's, so a local client reaches
// the address it publishes.
class ServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        LocalFileServer::setInterfacesForTesting(
            [] { return QList<Entry>{{"en0", true, true, QHostAddress(QHostAddress::LocalHost)}}; });
        m_first = m_dir.createFile("photo.jpg", QByteArray("first file bytes"));
        m_second = m_dir.createFile("R&D <notes> \"v2\".txt", QByteArray(200'000, 'x') + "end");
    }
    void TearDown() override { LocalFileServer::setInterfacesForTesting(nullptr); }

    quint16 port() const { return QUrl(*m_server.urlString()).port(); }
    QString token() const { return QUrl(*m_server.urlString()).path().section(u'/', 1, 1); }
    QString base() const { return u'/' + token(); }

    TestDir m_dir;
    QString m_first;
    QString m_second;
    LocalFileServer m_server;
};

TEST_F(ServerTest, StartPublishesAddressTokenAndQrCode) {
    EXPECT_FALSE(m_server.isRunning());
    m_server.start(ServedFile::pickAll({m_first, m_second}));
    ASSERT_TRUE(m_server.isRunning());
    const QString url = *m_server.urlString();
    EXPECT_TRUE(QRegularExpression("^http://127\\.0\\.0\\.1:[1-9][0-9]*/[a-km-np-z2-9]{16}/$").match(url).hasMatch())
        << url.toStdString();
    ASSERT_TRUE(m_server.qrImage());
    const auto expected = QrCode::image(url, 8);
    ASSERT_TRUE(expected);
    EXPECT_EQ(*m_server.qrImage(), *expected); // the code of exactly that text, 8 pixels a module
    EXPECT_FALSE(m_server.status());

    // A second start closes the first listener and draws a new token.
    const quint16 firstPort = port();
    const QString firstToken = token();
    m_server.start(ServedFile::pickAll({m_first}));
    EXPECT_NE(token(), firstToken);
    EXPECT_FALSE(exchange(firstPort, get("/" + firstToken + "/f/0")).startsWith("HTTP/1.1 200"));
    EXPECT_TRUE(exchange(port(), get("/" + firstToken + "/")).startsWith("HTTP/1.1 404 Not Found"));
}

TEST_F(ServerTest, ListsTheFilesUnderTheTokenOnly) {
    m_server.start(ServedFile::pickAll({m_first, m_second}));
    for (const QString& path : {base(), base() + "/"}) {
        HttpClient client;
        ASSERT_TRUE(client.connectTo(port()));
        client.send(get(path));
        ASSERT_TRUE(client.waitClosed());
        EXPECT_TRUE(client.head().startsWith("HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\n"));
        EXPECT_TRUE(client.head().contains("Content-Length: " + QByteArray::number(client.body().size()) + "\r\n"));
        EXPECT_TRUE(client.head().endsWith("Connection: close\r\n\r\n"));
        const QByteArray page = client.body();
        EXPECT_TRUE(page.contains("Fichiers envoyés depuis ton ordinateur</h2>"));
        EXPECT_TRUE(page.contains("<a href=\"/" + token().toUtf8() + "/f/0\""));
        EXPECT_TRUE(page.contains("\xE2\xAC\x87\xEF\xB8\x8F photo.jpg</a><a href=\"/" + token().toUtf8() + "/f/1\""));
        EXPECT_TRUE(page.contains("R&amp;D &lt;notes> \"v2\".txt</a>"));
    }
}

TEST_F(ServerTest, DownloadsExactBytesWithHeadersAndReportsTheEnd) {
    m_server.start(ServedFile::pickAll({m_first, m_second}));
    HttpClient client;
    ASSERT_TRUE(client.connectTo(port()));
    client.send(get(base() + "/f/1"));
    ASSERT_TRUE(client.waitClosed());
    EXPECT_EQ(client.head(), "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n"
                             "Content-Length: 200003\r\nAccept-Ranges: bytes\r\n"
                             "Content-Disposition: attachment; filename=\"R&D <notes> \\\"v2\\\".txt\"\r\n"
                             "Connection: close\r\n\r\n");
    EXPECT_EQ(client.body(), m_dir.read("R&D <notes> \"v2\".txt"));
    EXPECT_EQ(m_server.status(), "Fichier envoyé\u00a0!");

    // The message stays after stopping; the address goes at once.
    m_server.stop();
    EXPECT_FALSE(m_server.isRunning());
    EXPECT_FALSE(m_server.urlString());
    EXPECT_FALSE(m_server.qrImage());
    EXPECT_EQ(m_server.status(), "Fichier envoyé\u00a0!");
}

TEST_F(ServerTest, AnswersNotFoundOutsideTheListAndTheToken) {
    m_server.start(ServedFile::pickAll({m_first, m_second}));
    const QString t = token();
    const QByteArray notFound = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    ASSERT_EQ(notFound.size(), 64);
    QString other = t;
    other[0] = other[0] == u'a' ? u'b' : u'a';
    for (const QString& path :
         {QString("/"), "/" + other + "/", "/" + t.toUpper() + "/", "/" + t + "x", "/" + t + "/?a=1", "/" + t + "/f/",
          "/" + t + "/f/2", "/" + t + "/f/-1", "/" + t + "/f/1/", "/" + t + "/f/1a", "/" + t + "/../photo.jpg",
          "/" + t + "/f/..%2F..%2Fetc%2Fpasswd", "/" + t + "/f/99999999999999999999", "/" + t + "/photo.jpg"}) {
        EXPECT_EQ(exchange(port(), get(path)), notFound) << path.toStdString();
    }
    // The number and the token may come percent-encoded, with a sign or leading zeros.
    for (const QString& path : {"/" + t + "/f/%31", "/" + t + "/f/01", "/" + t + "/f/+1", "/%" + QString::number(t.at(0).unicode(), 16) + t.mid(1) + "/f/1"})
        EXPECT_TRUE(exchange(port(), get(path)).endsWith("end")) << path.toStdString();
}

TEST_F(ServerTest, MalformedAndOversizedRequests) {
    m_server.start(ServedFile::pickAll({m_first}));
    const QString path = base() + "/f/0";
    // One word, or bytes that are not UTF-8: closed without an answer.
    EXPECT_EQ(exchange(port(), "GET\r\n\r\n"), "");
    EXPECT_EQ(exchange(port(), "GET /\xff\xfe HTTP/1.1\r\n\r\n"), "");
    // No line end within the bound: closed without an answer.
    EXPECT_EQ(exchange(port(), "GET /" + QByteArray(HttpExchange::maxHeaderBytes, 'a')), "");
    // A header block beyond the bound: 431, the file not sent.
    const QByteArray big = "GET " + path.toUtf8() + " HTTP/1.1\r\nX-Pad: " + QByteArray(9000, 'p') + "\r\n\r\n";
    EXPECT_TRUE(exchange(port(), big).startsWith("HTTP/1.1 431 Request Header Fields Too Large\r\n"));
    // A request cut into small pieces is answered once its header block is whole.
    HttpClient client;
    ASSERT_TRUE(client.connectTo(port()));
    const QByteArray request = get(path);
    for (qsizetype i = 0; i < request.size(); i += 3) {
        client.send(request.mid(i, 3));
        QTest::qWait(2);
        if (i + 3 < request.size()) {
            EXPECT_EQ(client.received, "");
        }
    }
    ASSERT_TRUE(client.waitClosed());
    EXPECT_EQ(client.body(), "first file bytes");
}

TEST_F(ServerTest, HeadRequestGetsTheHeadOnlyAndOtherMethodsNothing) {
    m_server.start(ServedFile::pickAll({m_first}));
    EXPECT_EQ(exchange(port(), "HEAD " + (base() + "/f/0").toUtf8() + " HTTP/1.1\r\n\r\n"),
              "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: 16\r\n"
              "Accept-Ranges: bytes\r\nContent-Disposition: attachment; filename=\"photo.jpg\"\r\n"
              "Connection: close\r\n\r\n");
    const QByteArray page = exchange(port(), "HEAD " + base().toUtf8() + "/ HTTP/1.1\r\n\r\n");
    EXPECT_TRUE(page.startsWith("HTTP/1.1 200 OK\r\n"));
    EXPECT_TRUE(page.endsWith("\r\n\r\n"));
    EXPECT_FALSE(page.contains("<html"));
    EXPECT_FALSE(m_server.status());
    const QByteArray notAllowed = "HTTP/1.1 405 Method Not Allowed\r\nAllow: GET, HEAD\r\nContent-Length: "
                                  "0\r\nConnection: close\r\n\r\n";
    for (const char* method : {"POST", "PUT", "DELETE", "OPTIONS", "get"}) {
        EXPECT_EQ(exchange(port(), method + (" " + base() + "/f/0").toUtf8() + " HTTP/1.1\r\n\r\n"),
                  notAllowed)
            << method;
        EXPECT_EQ(exchange(port(), method + (" " + base() + "/").toUtf8() + " HTTP/1.1\r\n\r\n"), notAllowed)
            << method;
    }
    EXPECT_FALSE(m_server.status());
}

// A download resumes where it was cut: one range is served with 206, a range beyond the end gets
// 416, and the part that ends the file completes it.
TEST_F(ServerTest, ServesTheRangeAskedFor) {
    m_server.start(ServedFile::pickAll({m_second}));
    const QByteArray whole = m_dir.read("R&D <notes> \"v2\".txt");
    const QString path = base() + "/f/0";
    const auto ranged = [&](const QByteArray& range) {
        return exchange(port(), "GET " + path.toUtf8() + " HTTP/1.1\r\nRange: " + range + "\r\n\r\n");
    };
    const QByteArray first = ranged("bytes=0-9");
    EXPECT_TRUE(first.startsWith("HTTP/1.1 206 Partial Content\r\n")) << first.left(200).toStdString();
    EXPECT_TRUE(first.contains("\r\nContent-Length: 10\r\nContent-Range: bytes 0-9/200003\r\n"));
    EXPECT_TRUE(first.endsWith("\r\n\r\n" + whole.left(10)));
    EXPECT_FALSE(m_server.status());

    const QByteArray rest = ranged("bytes=150000-");
    EXPECT_TRUE(rest.contains("\r\nContent-Range: bytes 150000-200002/200003\r\n"));
    EXPECT_TRUE(rest.endsWith("\r\n\r\n" + whole.mid(150000)));
    EXPECT_EQ(m_server.status(), "Fichier envoyé\u00a0!");

    EXPECT_EQ(ranged("bytes=200003-"),
              "HTTP/1.1 416 Range Not Satisfiable\r\nContent-Range: bytes */200003\r\n"
              "Content-Length: 0\r\nConnection: close\r\n\r\n");
    // Several ranges: the whole file.
    const QByteArray several = ranged("bytes=0-1,5-6");
    EXPECT_TRUE(several.startsWith("HTTP/1.1 200 OK\r\n"));
    EXPECT_TRUE(several.endsWith(whole));
}

// A name that is not ASCII reaches the phone whole beside its ASCII form, and a file whose name
// is not UTF-8 is served too.
TEST_F(ServerTest, NamesEveryFileForThePhone) {
    const QString accented = m_dir.createFile(QString::fromUtf8("Été 😀.txt"), "summer");
    ASSERT_TRUE(HostileNames::write(m_dir.path(), "caf\xe9.txt", "latin"));
    m_server.start(ServedFile::pickAll({accented, HostileNames::path(m_dir.path(), "caf\xe9.txt")}));
    const QByteArray summer = exchange(port(), get(base() + "/f/0"));
    EXPECT_TRUE(summer.contains("\r\nContent-Disposition: attachment; filename=\"Ete _.txt\"; "
                                "filename*=UTF-8''%C3%89t%C3%A9%20%F0%9F%98%80.txt\r\n"))
        << summer.toStdString();
    const QByteArray latin = exchange(port(), get(base() + "/f/1"));
    EXPECT_TRUE(latin.startsWith("HTTP/1.1 200 OK\r\n")) << latin.toStdString();
    EXPECT_TRUE(latin.contains("filename*=UTF-8''caf%EF%BF%BD.txt\r\n"));
    EXPECT_TRUE(latin.endsWith("\r\n\r\nlatin"));
}

// A picked file is served while its place holds a regular file reached through the very folders
// it was picked in: the picked one, or its new version saved the way editors save (a new file
// renamed over it). A link or a folder put there, or any folder above it moved away and another
// folder, a link or a plain file put in its place (the folder or link leading to a file of the
// same name), is never served, whatever it leads to, and the status names the file and why; the
// other files still are, in whole and in part.
TEST_F(ServerTest, APickedPlaceIsServedOnlyWhileItHoldsARegularFile) {
    const QString secret = m_dir.createFile("secret.txt", "not for the phone");
    const auto replaceWith = [&](const QString& place, const QString& newcomer) {
        return ::rename(QFile::encodeName(newcomer).constData(), QFile::encodeName(place).constData()) == 0;
    };
    // The folder `relative` above the picked file moved aside, and `newcomer` made in its place.
    const auto swapFolder = [&](const QString& relative,
                                const std::function<bool(const QString&)>& newcomer) {
        const QString folder = m_dir.filePath(relative);
        return replaceWith(folder + ".old", folder) && newcomer(folder);
    };
    // A link to another folder that holds, where the picked file was, a file of the same name.
    const auto linkInPlaceOfFolder = [&](const QString& relative) {
        return swapFolder(relative, [&](const QString& folder) {
            m_dir.createFile("elsewhere/" + QString("a/b/picked.txt").mid(relative.size() + 1),
                             "not for the phone");
            return QFile::link(m_dir.filePath("elsewhere"), folder);
        });
    };
    // Another real folder, holding a file of the same name where the picked file was.
    const auto anotherFolder = [&](const QString& relative) {
        return swapFolder(relative, [&](const QString&) {
            return !m_dir.createFile("a/b/picked.txt", "not for the phone").isEmpty();
        });
    };
    const auto plainFile = [&](const QString& relative) {
        return swapFolder(relative, [&](const QString& folder) {
            QFile file(folder);
            return file.open(QIODevice::WriteOnly) && file.write("plain") == 5;
        });
    };
    const auto because = [](const char* reason) {
        return QString("«\u00a0picked.txt\u00a0» n'est plus envoyé\u00a0: ") + reason;
    };
    const QString linkOrFolder = because("un lien ou un dossier a pris sa place.");
    const QString folderMoved = because("un des dossiers où il se trouve a été déplacé ou remplacé.");
    const QString linkForFolder = because("un lien a pris la place d'un des dossiers où il se trouve.");
    const QString fileForFolder = because("un fichier a pris la place d'un des dossiers où il se trouve.");
    const struct {
        const char* name;
        std::function<bool(const QString& picked)> change;
        QByteArray served; // empty: not found
        QString refusal{}; // the status then
    } cases[] = {
        {"untouched", [](const QString&) { return true; }, "picked"},
        {"rewrittenInPlace",
         [](const QString& picked) {
             QFile file(picked);
             return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write("changed") == 7;
         },
         "changed"},
        {"removed",
         [](const QString& picked) { return QFile::remove(picked); },
         {},
         "«\u00a0picked.txt\u00a0» n'est plus envoyé\u00a0: il a disparu de son dossier."},
        {"linkToAnotherFile",
         [&](const QString& picked) {
             const QString link = m_dir.filePath("link");
             return QFile::link(secret, link) && replaceWith(picked, link);
         },
         {},
         linkOrFolder},
        {"savedAgainAsEditorsDo",
         [&](const QString& picked) {
             return replaceWith(picked, m_dir.createFile("a/b/.picked.txt.swp", "saved again"));
         },
         "saved again"},
        {"folder",
         [&](const QString& picked) { return QFile::remove(picked) && QDir().mkdir(picked); },
         {},
         linkOrFolder},
        {"itsFolderALink", [&](const QString&) { return linkInPlaceOfFolder("a/b"); }, {}, linkForFolder},
        {"aFolderHigherUpALink", [&](const QString&) { return linkInPlaceOfFolder("a"); }, {}, linkForFolder},
        {"itsFolderAnother", [&](const QString&) { return anotherFolder("a/b"); }, {}, folderMoved},
        {"aFolderHigherUpAnother", [&](const QString&) { return anotherFolder("a"); }, {}, folderMoved},
        {"itsFolderMovedAway",
         [&](const QString&) { return swapFolder("a/b", [](const QString&) { return true; }); },
         {},
         folderMoved},
        {"itsFolderAPlainFile", [&](const QString&) { return plainFile("a/b"); }, {}, fileForFolder},
        {"aFolderHigherUpAPlainFile", [&](const QString&) { return plainFile("a"); }, {}, fileForFolder},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* tree : {"a", "a.old", "elsewhere", "link"})
            TestDir::removeTree(m_dir.filePath(tree));
        const QString picked = m_dir.createFile("a/b/picked.txt", "picked");
        m_server.start(ServedFile::pickAll({picked, m_second}));
        ASSERT_TRUE(c.change(picked));
        const QByteArray whole = exchange(port(), get(base() + "/f/0"));
        const QByteArray part =
            exchange(port(), "GET " + base().toUtf8() + "/f/0 HTTP/1.1\r\nRange: bytes=1-\r\n\r\n");
        if (c.served.isEmpty()) {
            EXPECT_TRUE(whole.startsWith("HTTP/1.1 404 Not Found\r\n")) << whole.toStdString();
            EXPECT_TRUE(part.startsWith("HTTP/1.1 404 Not Found\r\n")) << part.toStdString();
            EXPECT_EQ(m_server.status(), c.refusal);
        } else {
            EXPECT_FALSE(m_server.status().value_or("").contains("envoyé\u00a0:"));
            EXPECT_TRUE(whole.endsWith("\r\n\r\n" + c.served)) << whole.toStdString();
            EXPECT_TRUE(part.endsWith("\r\n\r\n" + c.served.mid(1))) << part.toStdString();
        }
        EXPECT_TRUE(exchange(port(), get(base() + "/f/1")).endsWith("end"));
        const QByteArray rest =
            exchange(port(), "GET " + base().toUtf8() + "/f/1 HTTP/1.1\r\nRange: bytes=-3\r\n\r\n");
        EXPECT_TRUE(rest.startsWith("HTTP/1.1 206 Partial Content\r\n") && rest.endsWith("\r\n\r\nend"))
            << rest.toStdString();
    }
}

// A file picked through a link is the file the link led to then: the link's new target is not
// served, and the file keeps the name it was picked under.
TEST_F(ServerTest, AFilePickedThroughALinkStaysThatFile) {
    const QString link = m_dir.filePath("Vacances.jpg");
    ASSERT_TRUE(QFile::link(m_first, link));
    m_server.start(ServedFile::pickAll({link}));
    ASSERT_TRUE(QFile::remove(link));
    ASSERT_TRUE(QFile::link(m_second, link));
    const QByteArray answer = exchange(port(), get(base() + "/f/0"));
    EXPECT_TRUE(answer.contains("filename=\"Vacances.jpg\""));
    EXPECT_TRUE(answer.endsWith("\r\n\r\nfirst file bytes")) << answer.toStdString();
}

TEST_F(ServerTest, TwoDownloadsAtOnceBothComplete) {
    m_server.start(ServedFile::pickAll({m_second}));
    HttpClient a, b;
    ASSERT_TRUE(a.connectTo(port()));
    ASSERT_TRUE(b.connectTo(port()));
    a.send(get(base() + "/f/0"));
    b.send(get(base() + "/f/0"));
    ASSERT_TRUE(a.waitClosed());
    ASSERT_TRUE(b.waitClosed());
    EXPECT_EQ(a.body(), m_dir.read("R&D <notes> \"v2\".txt"));
    EXPECT_EQ(b.body(), m_dir.read("R&D <notes> \"v2\".txt"));
}

TEST_F(ServerTest, StoppingClosesTheListenerAndEmptiesTheToken) {
    m_server.start(ServedFile::pickAll({m_first}));
    const quint16 oldPort = port();
    const QString path = base() + "/f/0";
    // A connection accepted before the stop finds the empty token.
    HttpClient early;
    ASSERT_TRUE(early.connectTo(oldPort));
    QTest::qWait(20);
    m_server.stop();
    early.send(get(path));
    ASSERT_TRUE(early.waitClosed());
    EXPECT_TRUE(early.received.startsWith("HTTP/1.1 404 Not Found\r\n"));
    EXPECT_EQ(exchange(oldPort, get(path)), "NO CONNECTION");
    m_server.stop(); // again: nothing happens
}

TEST_F(ServerTest, ADownloadCutByThePhoneIsNotReportedAsSent) {
    const QString large = m_dir.createFile("large.bin", QByteArray(64 << 20, 'z'));
    m_server.start(ServedFile::pickAll({large}));
    {
        HttpClient client;
        ASSERT_TRUE(client.connectTo(port()));
        client.send(get(base() + "/f/0"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return client.received.size() > 100'000; }, 5000));
        client.socket->abort();
    }
    // Looked at once the server has seen the connection end (its socket gone).
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_server.findChildren<QTcpSocket*>().isEmpty(); }));
    EXPECT_FALSE(m_server.status());
}

// Every place taken by downloads under way: a new connection waits in the system's queue until
// one of them ends; none of them is cut for it.
TEST_F(ServerTest, ConnectionsBeyondTheBoundWaitForADownloadToEnd) {
    const QString large = m_dir.createFile("large.bin", QByteArray(64 << 20, 'z'));
    m_server.start(ServedFile::pickAll({large, m_first}));
    std::vector<std::unique_ptr<QTcpSocket>> downloads;
    for (int i = 0; i < LocalFileServer::maxConnections; ++i) {
        // A phone that takes nothing more once its own buffer is full keeps its download going.
        auto socket = std::make_unique<QTcpSocket>();
        socket->setReadBufferSize(4096);
        ASSERT_TRUE(
            socket->bind(QHostAddress(quint32(0x7f000002 + i / LocalFileServer::maxConnectionsPerPeer))));
        socket->connectToHost(QHostAddress::LocalHost, port());
        ASSERT_TRUE(socket->waitForConnected(5000));
        socket->write(get(base() + "/f/0"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return socket->bytesAvailable() > 0; }, 5000));
        downloads.push_back(std::move(socket));
    }
    HttpClient waiting;
    ASSERT_TRUE(waiting.connectTo(port(), QHostAddress("127.0.0.9"))); // the system's queue takes it
    waiting.send(get(base() + "/f/1"));
    EXPECT_FALSE(waiting.waitClosed(300));
    for (const auto& download : downloads)
        EXPECT_EQ(download->state(), QAbstractSocket::ConnectedState);
    downloads.front()->abort();
    ASSERT_TRUE(waiting.waitClosed());
    EXPECT_EQ(waiting.body(), "first file bytes");
}

// Neighbours holding every place with connections that never send their request, and opening
// more from other addresses, do not keep the phone from its download: waiting connections of
// the busiest neighbours give their places.
TEST_F(ServerTest, ReconnectingNeighboursCannotDelayADownload) {
    m_server.setHeaderTimeout(std::chrono::hours(1));
    m_server.start(ServedFile::pickAll({m_first}));
    std::vector<std::unique_ptr<HttpClient>> silent;
    const auto openSilent = [&](int count, quint32 firstAddress) {
        for (int i = 0; i < count; ++i) {
            silent.push_back(std::make_unique<HttpClient>());
            const QHostAddress from(firstAddress + quint32(i / LocalFileServer::maxConnectionsPerPeer));
            ASSERT_TRUE(silent.back()->connectTo(port(), from));
        }
    };
    ASSERT_NO_FATAL_FAILURE(openSilent(LocalFileServer::maxConnections, 0x7f000002)); // 127.0.0.2 to .5
    HttpClient phone;
    ASSERT_TRUE(phone.connectTo(port(), QHostAddress("127.0.0.100")));
    ASSERT_NO_FATAL_FAILURE(openSilent(LocalFileServer::maxConnections, 0x7f000010)); // 127.0.0.16 to .19
    phone.send(get(base() + "/f/0"));
    ASSERT_TRUE(phone.waitClosed(10'000)) << "the phone's request waits behind silent connections";
    EXPECT_EQ(phone.body(), "first file bytes");
    // The places were taken from the neighbours' waiting connections.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return std::count_if(silent.cbegin(), silent.cend(), [](const auto& client) {
                       return client->socket->state() == QAbstractSocket::UnconnectedState;
                   }) >= LocalFileServer::maxConnections;
        },
        5000));
}

TEST_F(ServerTest, SilentConnectionsAreClosed) {
    m_server.setIdleTimeout(std::chrono::milliseconds(200));
    m_server.start(ServedFile::pickAll({m_first}));
    HttpClient silent;
    ASSERT_TRUE(silent.connectTo(port()));
    silent.send("GET " + (base() + "/f/0").toUtf8() + " HTTP/1.1\r\n"); // never ends its header
    ASSERT_TRUE(silent.waitClosed(5000));
    EXPECT_EQ(silent.received, "");
}

// A neighbour trickling bytes (each one restarting the idle timer) is cut at the header
// deadline; opening more connections than its share gets them closed at once; meanwhile the
// phone, from its own address, is served.
TEST_F(ServerTest, ANeighbourCannotHoldTheServer) {
    m_server.setIdleTimeout(std::chrono::milliseconds(60'000));
    m_server.setHeaderTimeout(std::chrono::milliseconds(400));
    m_server.start(ServedFile::pickAll({m_first}));
    const QHostAddress neighbour("127.0.0.7");

    HttpClient trickle;
    ASSERT_TRUE(trickle.connectTo(port(), neighbour));
    const QByteArray request = get(base() + "/f/0");
    QElapsedTimer clock;
    clock.start();
    bool closed = false;
    for (qsizetype i = 0; i < request.size() - 1 && !closed; ++i) {
        trickle.send(request.mid(i, 1));
        closed = trickle.waitClosed(100);
    }
    EXPECT_TRUE(closed || trickle.waitClosed(2000)) << "the trickling connection was never cut";
    EXPECT_EQ(trickle.received, "");

    std::vector<std::unique_ptr<HttpClient>> held;
    for (int i = 0; i < LocalFileServer::maxConnectionsPerPeer; ++i) {
        held.push_back(std::make_unique<HttpClient>());
        ASSERT_TRUE(held.back()->connectTo(port(), neighbour));
    }
    HttpClient oneMore;
    ASSERT_TRUE(oneMore.connectTo(port(), neighbour));
    EXPECT_TRUE(oneMore.waitClosed(2000));
    EXPECT_EQ(oneMore.received, "");

    HttpClient phone;
    ASSERT_TRUE(phone.connectTo(port(), QHostAddress("127.0.0.9")));
    phone.send(request);
    ASSERT_TRUE(phone.waitClosed(2000));
    EXPECT_EQ(phone.body(), "first file bytes");
}

TEST_F(ServerTest, ListensOnThePublishedAddressOnly) {
    LocalFileServer::setInterfacesForTesting(
        [] { return QList<Entry>{{"en0", true, true, QHostAddress("127.0.0.3")}}; });
    m_server.start(ServedFile::pickAll({m_first}));
    ASSERT_TRUE(m_server.isRunning());
    EXPECT_EQ(m_server.listeningAddress(), QHostAddress("127.0.0.3"));
    HttpClient published;
    EXPECT_TRUE(published.connectTo(port(), {}, QHostAddress("127.0.0.3")));
    HttpClient other;
    EXPECT_FALSE(other.connectTo(port(), {}, QHostAddress::LocalHost));
    HttpClient v6;
    EXPECT_FALSE(v6.connectTo(port(), {}, QHostAddress::LocalHostIPv6));
}

TEST(LocalFileServer, WithoutANetworkCardAskForWiFiAndDoNotListen) {
    LocalFileServer::setInterfacesForTesting([] {
        return QList<Entry>{{"lo", true, true, QHostAddress(QHostAddress::LocalHost)},
                            {"en0", true, true, QHostAddress("fe80::1")}};
    });
    LocalFileServer server;
    server.start({});
    EXPECT_FALSE(server.isRunning());
    EXPECT_FALSE(server.urlString());
    EXPECT_EQ(server.status(), "Connecte l'ordinateur au Wi-Fi pour utiliser l'envoi local.");
    EXPECT_TRUE(server.listeningAddress().isNull());
    LocalFileServer::setInterfacesForTesting(nullptr);
}

TEST(LocalFileServer, ChoosesTheNetworkCardAddress) {
    const auto v4 = [](const char* text) { return QHostAddress(QString::fromLatin1(text)); };
    struct Case {
        const char* what;
        QList<Entry> entries;
        std::optional<QString> expected;
    };
    const QList<Case> cases = {
        {"only another en", {{"en1", true, true, v4("10.0.0.2")}}, "10.0.0.2"},
        {"en0 wins wherever it is",
         {{"en0", true, true, v4("10.0.0.1")}, {"en5", true, true, v4("10.0.0.5")}},
         "10.0.0.1"},
        {"en0 listed last", {{"en5", true, true, v4("10.0.0.5")}, {"en0", true, true, v4("10.0.0.1")}}, "10.0.0.1"},
        {"last counting without en0",
         {{"eth0", true, true, v4("192.168.1.2")}, {"wlp2s0", true, true, v4("192.168.1.3")}, {"docker0", true, true, v4("172.17.0.1")}},
         "192.168.1.3"},
        {"linux names", {{"enp3s0", true, true, v4("192.168.0.9")}, {"lo", true, true, v4("127.0.0.1")}}, "192.168.0.9"},
        {"wlan0", {{"wlan0", true, true, v4("192.168.0.7")}}, "192.168.0.7"},
        {"up but not running", {{"en0", true, false, v4("10.0.0.1")}, {"en1", true, true, v4("10.0.0.2")}}, "10.0.0.2"},
        {"down", {{"en0", false, true, v4("10.0.0.1")}}, std::nullopt},
        {"IPv6 only", {{"en0", true, true, QHostAddress("fe80::1")}}, std::nullopt},
        {"loopback and bridges only", {{"lo", true, true, v4("127.0.0.1")}, {"virbr0", true, true, v4("192.168.122.1")}}, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LocalFileServer::chooseAddress(c.entries), c.expected) << c.what;
}

TEST(LocalFileServer, TokensUseTheAlphabetAndDiffer) {
    QSet<QString> seen;
    QSet<QChar> used;
    for (int i = 0; i < 200; ++i) {
        const QString token = LocalFileServer::newToken();
        ASSERT_EQ(token.size(), 16);
        for (const QChar c : token) {
            ASSERT_TRUE(QStringLiteral("abcdefghijkmnpqrstuvwxyz23456789").contains(c)) << token.toStdString();
            used.insert(c);
        }
        seen.insert(token);
    }
    EXPECT_EQ(seen.size(), 200);
    EXPECT_EQ(used.size(), 32); // every letter of the alphabet is reachable
}

} // namespace
