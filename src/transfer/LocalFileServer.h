#pragma once
// The Wi-Fi file server of the transfer page: serves a list of files over plain HTTP to a
// phone's browser on the local network, behind a random token that forms the only path under
// which anything is served. The page owns one for as long as it is shown; the address and its
// QR code are published for the page to show.
//
// Only the files of the list are ever served, by their position in it, and each only while its
// place holds a regular file, reached without following a link (the picked file or its new
// version saved as editors save); anything else answers "not found" and is named in the status. The listener
// is open on the published address alone, never on every interface. A request's header block must arrive
// whole within a few seconds of the connection, however its bytes trickle in, and within a
// fixed size; at most `maxConnections` connections are served at a time (further ones wait in
// the system's queue), at most `maxConnectionsPerPeer` of them from one address (more are
// closed at once), so no neighbour can hold them all; when every place is taken, a connection
// still waiting for its request gives its place to a new one (the oldest of the address that
// holds the most), so that neighbours reconnecting in a loop from several addresses cannot keep a
// phone waiting; a connection that neither sends nor takes anything for a while (a minute) is
// closed. Stopping closes the listener only: a download in
// progress goes on while the server object lives.

#include "transfer/FileServer.h"

#include <QHash>
#include <QHostAddress>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <optional>

class QTcpServer;

class LocalFileServer final : public FileServer {
    Q_OBJECT
public:
    // One address of a network interface, as the system lists them.
    struct InterfaceAddress {
        QString name;
        bool up = false;
        bool running = false;
        QHostAddress address;
    };

    static constexpr int maxConnections = 32;
    static constexpr int maxConnectionsPerPeer = 8;
    static constexpr std::chrono::milliseconds defaultIdleTimeout{60'000};
    static constexpr std::chrono::milliseconds defaultHeaderTimeout{5'000};
    static constexpr qint64 chunkSize = 65536;

    // Its messages and its page are worded by `translate` (Localizer::text for the page); without
    // it, in French as written.
    explicit LocalFileServer(QObject* parent = nullptr, Translate translate = nullptr);
    ~LocalFileServer() override;

    bool isRunning() const override { return m_running; }
    const std::optional<QString>& urlString() const override { return m_url; }
    const std::optional<QImage>& qrImage() const override { return m_qr; }
    const std::optional<QString>& status() const override { return m_message; }
    bool statusIsFailure() const override { return m_messageIsFailure; }

    // Stops, then serves `files` under a new token on a port the system chooses.
    void start(const QList<ServedFile>& files) override;
    // Also clears the token.
    void stop() override;

    // The address the phone can reach: among the IPv4 addresses of interfaces that are up and
    // running and whose name is that of a wired or wireless network card ("en…" as on the Mac
    // and in the predictable names enp3s0, eno1, ens33; "eth…"; "wl…" as in wlan0, wlp2s0),
    // "en0" when it counts, else the last one counting in the system's order.
    static std::optional<QString> chooseAddress(const QList<InterfaceAddress>& entries);
    // 16 characters from "abcdefghijkmnpqrstuvwxyz23456789", each from 8 random bytes (their top
    // 5 bits); empty when the system's random source fails.
    static QString newToken();

    // How long a connection may stay silent (no request bytes, no response bytes taken) before
    // it is closed; for connections accepted from now on.
    void setIdleTimeout(std::chrono::milliseconds timeout) { m_idleTimeout = timeout; }
    // How long a connection has, from its start, to send its whole request header; for
    // connections accepted from now on.
    void setHeaderTimeout(std::chrono::milliseconds timeout) { m_headerTimeout = timeout; }
    // The address the listener is open on, once running.
    QHostAddress listeningAddress() const;

    // Replaces the system's interface list while set (nullptr restores it). For tests.
    static void setInterfacesForTesting(std::function<QList<InterfaceAddress>()> interfaces);

private:
    class Connection;
    friend class Connection;

    void onReady(const QString& address);
    void acceptConnections();
    // True when a connection still waits for its request; makeRoom closes the oldest such one
    // of the neighbour with the most connections.
    bool hasWaitingConnection() const;
    void makeRoom();
    void connectionEnded(Connection* connection);
    QString say(const QString& french) const;
    // Shows the translation of `french`.
    void setStatus(const QString& french, bool failure = true);
    // Names a picked file that is not served: `french` holds one "%@" for its name.
    void refused(const ServedFile& file, const QString& french);
    static std::optional<QString> localWiFiAddress();
    static std::optional<QImage> qrCode(const QString& text);

    Translate m_translate;
    bool m_running = false;
    std::optional<QString> m_url;
    std::optional<QImage> m_qr;
    std::optional<QString> m_message;
    bool m_messageIsFailure = false;
    QPointer<QTcpServer> m_listener;
    QList<ServedFile> m_files;
    QString m_token;
    int m_connections = 0;
    QHash<QString, int> m_connectionsByPeer;
    QList<Connection*> m_live; // in the order they were accepted
    bool m_accepting = false;
    std::chrono::milliseconds m_idleTimeout = defaultIdleTimeout;
    std::chrono::milliseconds m_headerTimeout = defaultHeaderTimeout;
};
