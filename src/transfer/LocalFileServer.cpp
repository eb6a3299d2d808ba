#include "transfer/LocalFileServer.h"

#include "platform/Crypto.h"
#include "platform/FileNames.h"
#include "platform/QrCode.h"
#include "transfer/HttpExchange.h"
#include "transfer/TransferLog.h"

#include <QFile>
#include <QFileInfo>
#include <QNetworkInterface>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <unistd.h>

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

// Why a picked file is not served, in French: one "%@" for its name.
QString refusal(FilePlace::Failure failure) {
    switch (failure) {
    case FilePlace::Failure::gone:
        return QStringLiteral("«\u00a0%@\u00a0» n'est plus envoyé\u00a0: il a disparu de son dossier.");
    case FilePlace::Failure::folderMoved:
        return QStringLiteral("«\u00a0%@\u00a0» n'est plus envoyé\u00a0: un des dossiers où il se trouve a "
                              "été déplacé ou remplacé.");
    case FilePlace::Failure::linkForFolder:
        return QStringLiteral("«\u00a0%@\u00a0» n'est plus envoyé\u00a0: un lien a pris la place d'un des "
                              "dossiers où il se trouve.");
    case FilePlace::Failure::fileForFolder:
        return QStringLiteral("«\u00a0%@\u00a0» n'est plus envoyé\u00a0: un fichier a pris la place d'un des "
                              "dossiers où il se trouve.");
    case FilePlace::Failure::notAFile:
        return QStringLiteral(
            "«\u00a0%@\u00a0» n'est plus envoyé\u00a0: un lien ou un dossier a pris sa place.");
    case FilePlace::Failure::unreadable:
        break;
    }
    return QStringLiteral("«\u00a0%@\u00a0» n'est plus envoyé\u00a0: il ne peut pas être lu.");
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
        : QObject(server), m_server(server), m_socket(socket), m_peer(std::move(peer)) {
        m_server->m_live.append(this);
        socket->setParent(this);
        // Qt stops taking bytes from the system once this much is waiting to be read.
        socket->setReadBufferSize(HttpExchange::maxHeaderBytes * 2);
        m_idle.setSingleShot(true);
        m_idle.setInterval(server->m_idleTimeout);
        connect(&m_idle, &QTimer::timeout, this, [this] { end(); });
        // The idle timer restarts with every byte, so a request trickling in one byte at a time
        // would hold the connection for ever: the header block has a deadline of its own.
        m_headerDeadline.setSingleShot(true);
        m_headerDeadline.setInterval(server->m_headerTimeout);
        connect(&m_headerDeadline, &QTimer::timeout, this, [this] {
            if (m_state == State::reading)
                end();
        });
        m_headerDeadline.start();
        connect(socket, &QTcpSocket::readyRead, this, &Connection::onRead);
        connect(socket, &QTcpSocket::bytesWritten, this, &Connection::onWritten);
        connect(socket, &QTcpSocket::disconnected, this, &Connection::end);
        connect(socket, &QTcpSocket::errorOccurred, this, &Connection::end);
        m_idle.start();
        onRead();
    }

    // True while the request has not arrived whole: such a connection may make room for another.
    bool waitingForRequest() const { return m_state == State::reading; }
    const QString& peer() const { return m_peer; }
    // Closes the connection at once.
    void close() { end(); }

private:
    enum class State { reading, answering, sending, closing, ended };

    void onRead() {
        if (m_state != State::reading) {
            m_socket->readAll(); // a body or anything after the request is not looked at
            return;
        }
        m_idle.start();
        m_buffer += m_socket->readAll();
        HttpExchange::Request request;
        switch (HttpExchange::read(m_buffer, request)) {
        case HttpExchange::Reading::incomplete:
            return;
        case HttpExchange::Reading::drop:
            end();
            return;
        case HttpExchange::Reading::tooLarge:
            m_headerDeadline.stop();
            m_buffer.clear();
            sendOnce(HttpExchange::tooLargeResponse());
            return;
        case HttpExchange::Reading::complete:
            m_headerDeadline.stop();
            m_buffer.clear();
            respond(request);
            return;
        }
    }

    void respond(const HttpExchange::Request& request) {
        const auto route = HttpExchange::route(request.path, m_server->m_token, m_server->m_files.size());
        if (route.kind == HttpExchange::Route::Kind::notFound) {
            sendOnce(HttpExchange::notFoundResponse());
            return;
        }
        const bool headOnly = request.method == QLatin1String("HEAD");
        if (!headOnly && request.method != QLatin1String("GET")) {
            sendOnce(HttpExchange::methodNotAllowedResponse());
            return;
        }
        if (route.kind == HttpExchange::Route::Kind::index) {
            QStringList names;
            for (const ServedFile& file : m_server->m_files)
                names << FileNames::shown(file.name);
            const QString heading = m_server->say(QStringLiteral("Fichiers envoyés depuis ton ordinateur"));
            const QByteArray response =
                HttpExchange::indexResponse(HttpExchange::indexPage(names, m_server->m_token, heading));
            sendOnce(headOnly ? response.left(response.indexOf("\r\n\r\n") + 4) : response);
            return;
        }
        sendFile(m_server->m_files.at(route.position), headOnly, request.range);
    }

    // One whole response, then the connection closes.
    void sendOnce(const QByteArray& response) {
        m_state = State::closing;
        m_socket->write(response);
        m_socket->disconnectFromHost(); // after what is written has gone out
    }

    void sendFile(const ServedFile& file, bool headOnly, const std::optional<QByteArray>& rangeField) {
        // What stands at the picked place while it is a regular file reached through the very
        // folders it was picked in: the picked one, or its new version saved the way editors save.
        // A link, a folder, a device or a pipe put there gives 404, and the page names the file
        // and why; so does a folder above it moved away, with another folder, a link or a plain
        // file in its place. The file is opened by its name's own bytes, never through a link at
        // its place or on its way, and checked once open, so nothing can swap it in between.
        if (!file.found) {
            sendOnce(HttpExchange::notFoundResponse());
            return;
        }
        auto opened = file.place().open();
        if (!opened) {
            qCWarning(lcTransfer) << "A picked file is not served, reason" << int(opened.error());
            m_server->refused(file, refusal(opened.error()));
            sendOnce(HttpExchange::notFoundResponse());
            return;
        }
        const FileIdentity& now = opened->identity;
        if (now != file.identity)
            qCInfo(lcTransfer)
                << "A picked file was saved again since it was picked: its new version is served";
        const int fd = opened->descriptor.release();
        if (!m_file.open(fd, QIODevice::ReadOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
            ::close(fd);
            sendOnce(HttpExchange::notFoundResponse());
            return;
        }
        const qint64 size = std::max<qint64>(now.size, 0);
        const QString name = FileNames::shown(file.name);
        const HttpExchange::ByteRange range = HttpExchange::byteRange(rangeField, size);
        QByteArray head;
        switch (range.kind) {
        case HttpExchange::ByteRange::Kind::unsatisfiable:
            m_file.close();
            sendOnce(HttpExchange::rangeNotSatisfiableResponse(size));
            return;
        case HttpExchange::ByteRange::Kind::part:
            if (!m_file.seek(range.first)) {
                end();
                return;
            }
            m_remaining = range.last - range.first + 1;
            m_reachesEnd = range.last == size - 1;
            head = HttpExchange::partialFileHead(range, size, name);
            break;
        case HttpExchange::ByteRange::Kind::whole:
            m_remaining = size;
            m_reachesEnd = true;
            head = HttpExchange::fileHead(size, name);
            break;
        }
        if (headOnly) {
            m_file.close();
            sendOnce(head);
            return;
        }
        m_state = State::sending;
        m_socket->write(head);
    }

    void onWritten() {
        m_idle.start();
        if (m_state != State::sending || m_socket->bytesToWrite() > 0)
            return;
        // The previous piece has gone to the system: the next one is read only now, so a slow
        // phone slows the reading down instead of filling memory.
        if (m_remaining == 0) {
            m_file.close();
            m_state = State::closing;
            // A part that ends the file completes a download resumed from its middle; one that
            // stops before the end is not the whole file.
            if (m_reachesEnd)
                m_server->setStatus(QStringLiteral("Fichier envoyé\u00a0!"), false);
            m_socket->disconnectFromHost();
            return;
        }
        const QByteArray piece = m_file.read(std::min(chunkSize, m_remaining));
        if (piece.isEmpty()) {
            // The file shrank or cannot be read any more: the phone must not take the
            // shortened download for a whole one, so the connection is cut.
            end();
            return;
        }
        m_remaining -= piece.size();
        m_socket->write(piece);
    }

    // Closes the connection (a download not finished stays unfinished) and leaves.
    void end() {
        if (m_state == State::ended)
            return;
        m_state = State::ended;
        m_idle.stop();
        m_headerDeadline.stop();
        m_file.close();
        m_socket->abort();
        m_server->connectionEnded(this);
        deleteLater();
    }

    LocalFileServer* m_server;
    QTcpSocket* m_socket;
    QString m_peer;
    QTimer m_idle;
    QTimer m_headerDeadline;
    QByteArray m_buffer;
    QFile m_file;
    qint64 m_remaining = 0;
    bool m_reachesEnd = false;
    State m_state = State::reading;
};

LocalFileServer::LocalFileServer(QObject* parent, Translate translate)
    : FileServer(parent), m_translate(translate) {}

LocalFileServer::~LocalFileServer() {
    delete m_listener;
}

void LocalFileServer::start(const QList<ServedFile>& newFiles) {
    stop();
    m_files = newFiles;
    m_token = newToken();
    m_message.reset();
    emit changed();
    if (m_token.isEmpty()) {
        m_files.clear();
        setStatus(QStringLiteral("Impossible de démarrer le partage Wi-Fi."));
        return;
    }

    // The listener is opened on the address the phone is told, and on no other interface.
    const auto address = localWiFiAddress();
    if (!address) {
        m_files.clear();
        m_token.clear();
        setStatus(QStringLiteral("Connecte l'ordinateur au Wi-Fi pour utiliser l'envoi local."));
        return;
    }
    auto* server = new QTcpServer(this);
    connect(server, &QTcpServer::newConnection, this, &LocalFileServer::acceptConnections);
    connect(server, &QTcpServer::acceptError, this, [this] {
        m_running = false;
        setStatus(QStringLiteral("Impossible de démarrer le partage Wi-Fi."));
    });
    if (!server->listen(QHostAddress(*address), 0)) {
        qCWarning(lcTransfer) << "Cannot listen on the local address:" << server->errorString();
        delete server;
        m_files.clear();
        m_token.clear();
        setStatus(QStringLiteral("Impossible de démarrer le partage Wi-Fi."));
        return;
    }
    m_listener = server;
    onReady(*address);
}

QHostAddress LocalFileServer::listeningAddress() const {
    return m_listener ? m_listener->serverAddress() : QHostAddress();
}

void LocalFileServer::stop() {
    if (m_listener) {
        m_listener->close();
        delete m_listener;
    }
    const bool wasShowing = m_running || m_url || m_qr || !m_token.isEmpty();
    m_running = false;
    m_url.reset();
    m_qr.reset();
    m_files.clear();
    m_token.clear();
    if (wasShowing)
        emit changed();
}

void LocalFileServer::onReady(const QString& address) {
    if (!m_listener || m_listener->serverPort() == 0)
        return;
    const quint16 port = m_listener->serverPort();
    m_url = QStringLiteral("http://%1:%2/%3/").arg(address).arg(port).arg(m_token);
    m_qr = qrCode(*m_url);
    m_running = true;
    emit changed();
}

void LocalFileServer::acceptConnections() {
    if (!m_listener || m_accepting)
        return;
    m_accepting = true; // a connection closed on the way must not start another pass
    while (m_listener->hasPendingConnections()) {
        // Every place taken: a connection still waiting for its request may give its place, so
        // that neighbours opening connections in a loop cannot keep a phone waiting; downloads
        // under way are never cut.
        const bool full = m_connections >= maxConnections;
        if (full && !hasWaitingConnection())
            break;
        QTcpSocket* socket = m_listener->nextPendingConnection();
        if (!socket)
            break;
        // One neighbour alone may not take every place: beyond its share, it is closed at once.
        const QString peer = socket->peerAddress().toString();
        if (m_connectionsByPeer.value(peer) >= maxConnectionsPerPeer) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        if (full)
            makeRoom();
        ++m_connectionsByPeer[peer];
        ++m_connections;
        new Connection(this, socket, peer);
    }
    // Further connections wait in the system's queue until one ends.
    if (m_connections >= maxConnections && !hasWaitingConnection())
        m_listener->pauseAccepting();
    m_accepting = false;
}

bool LocalFileServer::hasWaitingConnection() const {
    return std::any_of(m_live.cbegin(), m_live.cend(),
                       [](const Connection* c) { return c->waitingForRequest(); });
}

void LocalFileServer::makeRoom() {
    // The oldest waiting connection of the neighbour that holds the most: a phone with its one
    // connection keeps it while others open many.
    Connection* chosen = nullptr;
    int most = 0;
    for (Connection* connection : std::as_const(m_live)) {
        if (!connection->waitingForRequest())
            continue;
        const int held = m_connectionsByPeer.value(connection->peer());
        if (held > most) {
            most = held;
            chosen = connection;
        }
    }
    if (chosen) {
        qCDebug(lcTransfer) << "A waiting connection of" << chosen->peer() << "makes room for another";
        chosen->close();
    }
}

void LocalFileServer::connectionEnded(Connection* connection) {
    m_live.removeOne(connection);
    --m_connections;
    if (auto it = m_connectionsByPeer.find(connection->peer()); it != m_connectionsByPeer.end() && --*it <= 0)
        m_connectionsByPeer.erase(it);
    if (m_listener && m_connections < maxConnections) {
        m_listener->resumeAccepting();
        acceptConnections();
    }
}

QString LocalFileServer::say(const QString& french) const {
    return m_translate ? m_translate(french, {}) : french;
}

void LocalFileServer::refused(const ServedFile& file, const QString& french) {
    const QString name = FileNames::shown(file.name);
    const QString sentence =
        m_translate ? m_translate(french, {name}) : QString(french).replace(QStringLiteral("%@"), name);
    if (m_message == sentence)
        return;
    m_message = sentence;
    m_messageIsFailure = true;
    emit changed();
}

void LocalFileServer::setStatus(const QString& french, bool failure) {
    m_message = say(french);
    m_messageIsFailure = failure;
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
