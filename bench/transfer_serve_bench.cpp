// Serving one large file to a client on the loopback address: the Wi-Fi server's whole path
// (request, 64 KiB pieces read on the main thread, each sent once the previous one has gone).
// The client reads on its own thread with plain sockets, as a phone would on its side.

#include "transfer/LocalFileServer.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

namespace {

constexpr qint64 fileSize = qint64(1) << 30;

QString makeFile(const QTemporaryDir& dir) {
    const QString path = dir.filePath("large.bin");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    QByteArray block(1 << 20, Qt::Uninitialized);
    for (qsizetype i = 0; i < block.size(); ++i)
        block[i] = char((i * 131) ^ (i >> 8));
    for (qint64 written = 0; written < fileSize; written += block.size())
        file.write(block);
    return path;
}

// Downloads the path and returns the number of bytes received (headers included).
qint64 download(quint16 port, const QByteArray& path) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    const QByteArray request = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    (void)::send(fd, request.constData(), size_t(request.size()), 0);
    std::vector<char> buffer(1 << 20);
    qint64 total = 0;
    for (;;) {
        const ssize_t got = ::recv(fd, buffer.data(), buffer.size(), 0);
        if (got <= 0)
            break;
        total += got;
    }
    ::close(fd);
    return total;
}

void BM_ServeOneGiBOverLoopback(benchmark::State& state) {
    QTemporaryDir dir;
    const QString path = makeFile(dir);
    LocalFileServer::setInterfacesForTesting([] {
        return QList<LocalFileServer::InterfaceAddress>{{"en0", true, true, QHostAddress(QHostAddress::LocalHost)}};
    });
    LocalFileServer server;
    server.start(ServedFile::pickAll({path}));
    if (!server.isRunning()) {
        state.SkipWithError("the server did not start");
        return;
    }
    const QUrl url(*server.urlString());
    const QByteArray filePath = url.path().toUtf8() + "f/0";
    for (auto _ : state) {
        QEventLoop loop;
        std::atomic<qint64> received = 0;
        std::thread client([&] {
            received = download(quint16(url.port()), filePath);
            QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
        });
        loop.exec();
        client.join();
        if (received < fileSize) {
            state.SkipWithError("short download");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * fileSize);
    server.stop();
    LocalFileServer::setInterfacesForTesting(nullptr);
}
BENCHMARK(BM_ServeOneGiBOverLoopback)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
