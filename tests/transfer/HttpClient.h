#pragma once
// A plain TCP client for the Wi-Fi server's tests: sends bytes, then gathers everything the
// server says until it closes the connection, running the event loop meanwhile (the server
// lives on the same thread).

#include <QByteArray>
#include <QTcpSocket>
#include <QTest>

#include <memory>

struct HttpClient {
    std::unique_ptr<QTcpSocket> socket = std::make_unique<QTcpSocket>();
    QByteArray received;

    // Connects to the loopback server, from the given loopback address when one is given (a
    // neighbour other than the usual client), to the given address when one is given.
    bool connectTo(quint16 port, const QHostAddress& from = {}, const QHostAddress& to = QHostAddress::LocalHost) {
        QObject::connect(socket.get(), &QTcpSocket::readyRead, [this] { received += socket->readAll(); });
        if (!from.isNull() && !socket->bind(from))
            return false;
        socket->connectToHost(to, port);
        return QTest::qWaitFor([this] { return socket->state() == QAbstractSocket::ConnectedState ||
                                                socket->state() == QAbstractSocket::UnconnectedState; },
                               5000) &&
               socket->state() == QAbstractSocket::ConnectedState;
    }
    void send(const QByteArray& bytes) {
        socket->write(bytes);
        socket->flush();
    }
    // True when the server closed the connection within the time.
    bool waitClosed(int milliseconds = 10000) {
        const bool closed = QTest::qWaitFor(
            [this] { return socket->state() == QAbstractSocket::UnconnectedState; }, milliseconds);
        received += socket->readAll();
        return closed;
    }

    // Headers and body of a response.
    QByteArray head() const { return received.left(received.indexOf("\r\n\r\n") + 4); }
    QByteArray body() const {
        const qsizetype end = received.indexOf("\r\n\r\n");
        return end < 0 ? QByteArray() : received.mid(end + 4);
    }
};

// One request on a new connection; the whole answer.
inline QByteArray exchange(quint16 port, const QByteArray& request) {
    HttpClient client;
    if (!client.connectTo(port))
        return "NO CONNECTION";
    client.send(request);
    client.waitClosed();
    return client.received;
}

inline QByteArray get(const QString& path) {
    return "GET " + path.toUtf8() + " HTTP/1.1\r\nHost: 127.0.0.1\r\nUser-Agent: test\r\n\r\n";
}
