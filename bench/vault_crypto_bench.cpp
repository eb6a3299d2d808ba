// The vault's file format on a 1 GiB file: encrypting it into a vault file, decrypting it back
// into a file, and the verification pass of an add (decrypting without writing). Files live in
// a temporary folder of the system's temporary folder.
//
// BM_HundredAdds adds 100 files of 256 KiB by the page's own button, the page shown in a scroll
// area of a window of the program's size, and counts what the process keeps per add (heap in use
// and resident memory): /0 with the page left open (it lists one more entry after each add), /1
// with the page visited for each add (built, unlocked, one add, left). It needs the private keyring
// and owner authentication of a test session:
//   QT_QPA_PLATFORM=offscreen bash tests/vault/private-session.sh
//       build/bench/vault_crypto_bench --benchmark_filter=HundredAdds

#include "platform/Crypto.h"
#include "platform/Paths.h"
#include "shell/look/ClearScrollArea.h"
#include "shell/shared/FileDialog.h"
#include "vault/OwnerPasswordDialog.h"
#include "vault/VaultCrypto.h"
#include "vault/VaultModel.h"
#include "vault/VaultView.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QMainWindow>
#include <QPointer>
#include <QRandomGenerator>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <optional>

namespace {

constexpr qint64 gibibyte = qint64(1) << 30;
QTemporaryDir* root = nullptr;
const QByteArray key = QByteArray(32, '\x5a');

QString plainFile() {
    const QString path = QDir(root->path()).filePath("plain.bin");
    if (QFile::exists(path))
        return path;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    QByteArray block(1 << 20, Qt::Uninitialized);
    for (qint64 written = 0; written < gibibyte; written += block.size()) {
        QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(block.data()), block.size() / 4);
        file.write(block);
    }
    return path;
}

QString vaultFile() {
    const QString path = QDir(root->path()).filePath("vault.frv");
    if (!QFile::exists(path))
        (void)VaultCrypto::encrypt(plainFile(), path, key);
    return path;
}

void BM_Encrypt1GiB(benchmark::State& state) {
    const QString source = plainFile();
    const QString destination = QDir(root->path()).filePath("out.frv");
    for (auto _ : state) {
        // The vault never replaces a file: each run writes a fresh one.
        state.PauseTiming();
        QFile::remove(destination);
        state.ResumeTiming();
        if (!VaultCrypto::encrypt(source, destination, key)) {
            state.SkipWithError("encryption failed");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * gibibyte);
}

void BM_Decrypt1GiB(benchmark::State& state) {
    const QString source = vaultFile();
    const QString destination = QDir(root->path()).filePath("back.bin");
    for (auto _ : state) {
        // The vault never replaces a file: each run writes a fresh one.
        state.PauseTiming();
        QFile::remove(destination);
        state.ResumeTiming();
        if (!VaultCrypto::decrypt(source, destination, key, gibibyte)) {
            state.SkipWithError("decryption failed");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * gibibyte);
}

void BM_Verify1GiB(benchmark::State& state) {
    const QString source = vaultFile();
    for (auto _ : state) {
        if (!VaultCrypto::decrypt(source, std::nullopt, key, gibibyte)) {
            state.SkipWithError("verification failed");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * gibibyte);
}

// Runs an event loop, as the window's, until `ready` holds; false after a minute.
template <class Ready> bool runUntil(Ready ready) {
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (ready())
            loop.quit();
    });
    poll.start(2);
    QTimer::singleShot(60'000, &loop, [&] { loop.exit(1); });
    return ready() || loop.exec() == 0;
}

qint64 residentBytes() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong() * 1024;
    return 0;
}

// Lets the window's queue turn and deletes what the page let go of, so that what is measured is
// what stays.
void settle() {
    int turns = 0;
    runUntil([&] { return ++turns > 2; });
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

qint64 heapInUse() {
    const struct mallinfo2 info = mallinfo2();
    return qint64(info.uordblks + info.hblkhd);
}

// The vault page as the program shows it: in a scroll area, in a window of the program's size.
class PageWindow {
public:
    PageWindow() : m_page(new VaultView) {
        m_window.resize(1100, 760);
        m_window.setCentralWidget(clearScrollArea(m_page, QStringLiteral("pageScroll")));
        m_window.show();
    }
    ~PageWindow() {
        // Left as the program leaves a page: the page goes, and its model once its work has ended.
        QPointer<VaultModel> model(m_page->model());
        delete m_window.takeCentralWidget();
        runUntil([&] { return model.isNull(); });
    }
    VaultModel& model() const { return *m_page->model(); }

    bool unlock(const QString& password) {
        OwnerPasswordDialog::setNextAnswersForTesting({password, password});
        press("vaultUnlockButton");
        return runUntil([&] { return !model().isAuthenticating(); }) && model().isUnlocked();
    }
    bool add(const QString& file) {
        const qsizetype before = model().items().size();
        FileDialog::setNextAnswersForTesting({{file}});
        press("vaultAddButton");
        return runUntil([&] { return !model().isBusy(); }) && model().items().size() == before + 1;
    }

private:
    void press(const char* name) {
        settle(); // the page shows its latest content
        for (auto* button : m_page->findChildren<QAbstractButton*>(name))
            if (button->isVisibleTo(m_page))
                return button->click();
    }

    QMainWindow m_window;
    VaultView* m_page;
};

void BM_HundredAdds(benchmark::State& state) {
    const QString password = qEnvironmentVariable("FERROLIN_TEST_PASSWORD");
    if (password.isEmpty()) {
        state.SkipWithError("needs the session of tests/vault/private-session.sh");
        return;
    }
    const bool visits = state.range(0) == 1;
    const QByteArray content(256 * 1024, 'v');
    for (auto _ : state) {
        QDir(Paths::appSubfolder(QStringLiteral("Coffre"))).removeRecursively();
        std::optional<PageWindow> open;
        int count = 0;
        const auto addOne = [&] {
            const QString file = QDir(root->path()).filePath(QStringLiteral("add-%1.bin").arg(count++));
            QFile out(file);
            if (!out.open(QIODevice::WriteOnly) || out.write(content) != content.size())
                return false;
            out.close();
            if (visits) {
                PageWindow page;
                return page.unlock(password) && page.add(file);
            }
            if (!open) {
                open.emplace();
                if (!open->unlock(password))
                    return false;
            }
            return open->add(file);
        };
        // The first 10 adds start the pool's threads and fill the caches that stay.
        qint64 heapBefore = 0;
        qint64 residentBefore = 0;
        for (int i = 0; i < 110; ++i) {
            if (i == 10) {
                settle();
                heapBefore = heapInUse();
                residentBefore = residentBytes();
            }
            if (!addOne()) {
                state.SkipWithError("an add failed");
                return;
            }
        }
        settle();
        state.counters["heapKBPerAdd"] = double(heapInUse() - heapBefore) / 100 / 1024;
        state.counters["residentKBPerAdd"] = double(residentBytes() - residentBefore) / 100 / 1024;
    }
}

BENCHMARK(BM_Encrypt1GiB)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_Decrypt1GiB)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_Verify1GiB)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_HundredAdds)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QTemporaryDir dir;
    root = &dir;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
