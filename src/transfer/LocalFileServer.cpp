#include "transfer/LocalFileServer.h"

#include "platform/Crypto.h"
#include "platform/QrCode.h"
#include "shell/i18n/Localizer.h"
#include "transfer/HttpExchange.h"
#include "transfer/TransferLog.h"

#include <QFile>
#include <QFileInfo>
#include <QNetworkInterface>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace {

std::function<QList<LocalFileServer::InterfaceAddress>()>& interfacesForTesting() {
    static std::function<QList<LocalFileServer::InterfaceAddress>()> source;
    return source;
}

QList<LocalFileServer::InterfaceAddress> systemInterfaces() {
    QList<LocalFileServer::InterfaceAddress> entries;
    for (const QNetworkInterface& interface : QNetworkInterface::allInterfaces()) {
        const auto flags = interface.flags();
        for (const QNetworkAddressEntry& entry : interface.addressEntries())
            entries.append({interface.name(), flags.testFlag(QNetworkInterface::IsUp),
                            flags.testFlag(QNetworkInterface::IsRunning), entry.ip()});
    }
    return entries;
}

bool isNetworkCardName(const QString& name) {
    return name.startsWith(QLatin1String("en")) || name.startsWith(QLatin1String("eth")) ||
           name.startsWith(QLatin1String("wl"));
}

} // namespace

// One accepted connection: reads one request, answers it, and closes. It belongs to the server
// object and goes with it.
class LocalFileServer::Connection : public QObject {
public:
    Connection(LocalFileServer* server, QTcpSocket* socket, QString peer)
        : QObject(server), server(server), socket(socket), peer(std::move(peer)) {
        socket->setParent(this);
        // Qt stops taking bytes from the system once this much is waiting to be read.
        socket->setReadBufferSize(HttpExchange::maxHeaderBytes * 2);
        idle.setSingleShot(true);
        idle.setInterval(server->idleTimeout);
        connect(&idle, &QTimer::timeout, this, [this] { end(); });
        // The idle timer restarts with every byte, so a request trickling in one byte at a time
        // would hold the connection for ever: the header block has a deadline of its own.
        headerDeadline.setSingleShot(true);
        headerDeadline.setInterval(server->headerTimeout);
        connect(&headerDeadline, &QTimer::timeout, this, [this] {
            if (state == State::reading)
                end();
        });
        headerDeadline.start();
        connect(socket, &QTcpSocket::readyRead, this, &Connection::onRead);
        connect(socket, &QTcpSocket::bytesWritten, this, &Connection::onWritten);
        connect(socket, &QTcpSocket::disconnected, this, &Connection::end);
        connect(socket, &QTcpSocket::errorOccurred, this, &Connection::end);
        idle.start();
        onRead();
    }

private:
    enum class State { reading, answering, sending, closing, ended };

    void onRead() {
        if (state != State::reading) {
            socket->readAll(); // a body or anything after the request is not looked at
            return;
        }
        idle.start();
        buffer += socket->readAll();
        HttpExchange::Request request;
        switch (HttpExchange::read(buffer, request)) {
        case HttpExchange::Reading::incomplete:
            return;
        case HttpExchange::Reading::drop:
            end();
            return;
        case HttpExchange::Reading::tooLarge:
            headerDeadline.stop();
            buffer.clear();
            sendOnce(HttpExchange::tooLargeResponse());
            return;
        case HttpExchange::Reading::complete:
            headerDeadline.stop();
            buffer.clear();
            respond(request);
            return;
        }
    }

    void respond(const HttpExchange::Request& request) {
        const auto route = HttpExchange::route(request.path, server->token, server->files.size());
        switch (route.kind) {
        case HttpExchange::Route::Kind::notFound:
            sendOnce(HttpExchange::notFoundResponse());
            return;
        case HttpExchange::Route::Kind::index: {
            QStringList names;
            for (const QString& path : server->files)
                names << QFileInfo(path).fileName();
            sendOnce(HttpExchange::indexResponse(HttpExchange::indexPage(names, server->token)));
            return;
        }
        case HttpExchange::Route::Kind::file:
            sendFile(server->files.at(route.position), request.method == QLatin1String("HEAD"));
            return;
        }
    }

    // One whole response, then the connection closes.
    void sendOnce(const QByteArray& response) {
        state = State::closing;
        socket->write(response);
        socket->disconnectFromHost(); // after what is written has gone out
    }

    void sendFile(const QString& path, bool headOnly) {
        // Only regular files: a folder, a device or a pipe put in its place gives 404.
        const QFileInfo info(path);
        file.setFileName(path);
        if (!info.isFile() || !file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
            sendOnce(HttpExchange::notFoundResponse());
            return;
        }
        remaining = std::max<qint64>(file.size(), 0);
        const QByteArray head = HttpExchange::fileHead(remaining, info.fileName());
        if (headOnly) {
            file.close();
            sendOnce(head);
            return;
        }
        state = State::sending;
        socket->write(head);
    }

    void onWritten() {
        idle.start();
        if (state != State::sending || socket->bytesToWrite() > 0)
            return;
        // The previous piece has gone to the system: the next one is read only now, so a slow
        // phone slows the reading down instead of filling memory.
        if (remaining == 0) {
            file.close();
            state = State::closing;
            server->setStatus(Localizer::text(QStringLiteral("Fichier envoyé !")));
            socket->disconnectFromHost();
            return;
        }
        const QByteArray piece = file.read(std::min(chunkSize, remaining));
        if (piece.isEmpty()) {
            // The file shrank or cannot be read any more: the phone must not take the
            // shortened download for a whole one, so the connection is cut.
            end();
            return;
        }
        remaining -= piece.size();
        socket->write(piece);
    }

    // Closes the connection (a download not finished stays unfinished) and leaves.
    void end() {
        if (state == State::ended)
            return;
        state = State::ended;
        idle.stop();
        headerDeadline.stop();
        file.close();
        socket->abort();
        server->connectionEnded(peer);
        deleteLater();
    }

    LocalFileServer* server;
    QTcpSocket* socket;
    QString peer;
    QTimer idle;
    QTimer headerDeadline;
    QByteArray buffer;
    QFile file;
    qint64 remaining = 0;
    State state = State::reading;
};

LocalFileServer::LocalFileServer(QObject* parent) : QObject(parent) {}

LocalFileServer::~LocalFileServer() {
    delete listener;
}

void LocalFileServer::start(const QStringList& newFiles) {
    stop();
    files = newFiles;
    token = newToken();
    message.reset();
    emit changed();
    if (token.isEmpty()) {
        files.clear();
        setStatus(Localizer::text(QStringLiteral("Impossible de démarrer le partage Wi-Fi.")));
        return;
    }

    // The listener is opened on the address the phone is told, and on no other interface.
    const auto address = localWiFiAddress();
    if (!address) {
        files.clear();
        token.clear();
        setStatus(Localizer::text(QStringLiteral("Connecte l'ordinateur au Wi-Fi pour utiliser l'envoi local.")));
        return;
    }
    auto* server = new QTcpServer(this);
    connect(server, &QTcpServer::newConnection, this, &LocalFileServer::acceptConnections);
    connect(server, &QTcpServer::acceptError, this, [this] {
        running = false;
        setStatus(Localizer::text(QStringLiteral("Impossible de démarrer le partage Wi-Fi.")));
    });
    if (!server->listen(QHostAddress(*address), 0)) {
        qCWarning(lcTransfer) << "Cannot listen on the local address:" << server->errorString();
        delete server;
        files.clear();
        token.clear();
        setStatus(Localizer::text(QStringLiteral("Impossible de démarrer le partage Wi-Fi.")));
        return;
    }
    listener = server;
    onReady(*address);
}

QHostAddress LocalFileServer::listeningAddress() const {
    return listener ? listener->serverAddress() : QHostAddress();
}

void LocalFileServer::stop() {
    if (listener) {
        listener->close();
        delete listener;
    }
    const bool wasShowing = running || url || qr || !token.isEmpty();
    running = false;
    url.reset();
    qr.reset();
    files.clear();
    token.clear();
    if (wasShowing)
        emit changed();
}

void LocalFileServer::onReady(const QString& address) {
    if (!listener || listener->serverPort() == 0)
        return;
    const quint16 port = listener->serverPort();
    url = QStringLiteral("http://%1:%2/%3/").arg(address).arg(port).arg(token);
    qr = qrCode(*url);
    running = true;
    emit changed();
}

void LocalFileServer::acceptConnections() {
    if (!listener)
        return;
    while (connections < maxConnections && listener->hasPendingConnections()) {
        QTcpSocket* socket = listener->nextPendingConnection();
        if (!socket)
            break;
        // One neighbour alone may not take every place: beyond its share, it is closed at once.
        const QString peer = socket->peerAddress().toString();
        int& fromPeer = connectionsByPeer[peer];
        if (fromPeer >= maxConnectionsPerPeer) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        ++fromPeer;
        ++connections;
        new Connection(this, socket, peer);
    }
    // Further connections wait in the system's queue until one ends.
    if (connections >= maxConnections)
        listener->pauseAccepting();
}

void LocalFileServer::connectionEnded(const QString& peer) {
    --connections;
    if (auto it = connectionsByPeer.find(peer); it != connectionsByPeer.end() && --*it <= 0)
        connectionsByPeer.erase(it);
    if (listener && connections < maxConnections) {
        listener->resumeAccepting();
        acceptConnections();
    }
}

void LocalFileServer::setStatus(const QString& text) {
    message = text;
    emit changed();
}

std::optional<QString> LocalFileServer::chooseAddress(const QList<InterfaceAddress>& entries) {
    std::optional<QString> result;
    for (const InterfaceAddress& entry : entries) {
        if (!entry.up || !entry.running || entry.address.protocol() != QAbstractSocket::IPv4Protocol ||
            !isNetworkCardName(entry.name))
            continue;
        result = entry.address.toString();
        if (entry.name == QLatin1String("en0"))
            break;
    }
    return result;
}

QString LocalFileServer::newToken() {
    static constexpr char alphabet[] = "abcdefghijkmnpqrstuvwxyz23456789";
    constexpr int length = 16;
    const QByteArray random = Crypto::randomBytes(length * 8);
    if (random.size() != length * 8)
        return {};
    QString result;
    for (int i = 0; i < length; ++i) {
        quint64 r = 0;
        for (int b = 0; b < 8; ++b)
            r = (r << 8) | quint8(random.at(i * 8 + b));
        result.append(QLatin1Char(alphabet[r >> 59]));
    }
    return result;
}

void LocalFileServer::setInterfacesForTesting(std::function<QList<InterfaceAddress>()> interfaces) {
    interfacesForTesting() = std::move(interfaces);
}

std::optional<QString> LocalFileServer::localWiFiAddress() {
    return chooseAddress(interfacesForTesting() ? interfacesForTesting()() : systemInterfaces());
}

std::optional<QImage> LocalFileServer::qrCode(const QString& text) {
    return QrCode::image(text, 8);
}
