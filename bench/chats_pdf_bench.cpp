// Conversation PDF making: a long conversation without pictures, and one with 200 pictures.

#include "chats/ConversationPDF.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

ChatTranscript conversation(int count, const QStringList& pictures) {
    ChatTranscript t{"Bench", {}};
    const QDateTime start(QDate(2024, 1, 1), QTime(8, 0));
    for (int i = 0; i < count; ++i) {
        ChatMessage m{start.addSecs(i * 97), QStringLiteral("Person %1").arg(i % 4),
                      QStringLiteral("Message %1: a sentence of ordinary length, long enough to wrap now and then "
                                     "on the page of the document.").arg(i),
                      {}};
        if (!pictures.isEmpty() && i % (count / pictures.size()) == 0)
            m.images = {pictures.at((i / (count / pictures.size())) % pictures.size())};
        t.messages << m;
    }
    return t;
}

void tenThousandMessages(benchmark::State& state) {
    const ChatTranscript t = conversation(10000, {});
    for (auto _ : state) {
        const auto built = ConversationPDF::build(t, "Bench");
        if (!built)
            state.SkipWithError("build failed");
        else
            QFile::remove(built->pdf);
    }
}
BENCHMARK(tenThousandMessages)->Unit(benchmark::kMillisecond)->Iterations(1);

void tenThousandMessagesWith200Pictures(benchmark::State& state) {
    QTemporaryDir dir;
    QStringList pictures;
    for (int i = 0; i < 200; ++i) {
        QImage image(3000, 2000, QImage::Format_RGB32);
        image.fill(QColor::fromHsv(i % 360, 200, 200));
        const QString path = dir.filePath(QStringLiteral("p%1.jpg").arg(i));
        image.save(path, "JPEG", 85);
        pictures << path;
    }
    const ChatTranscript t = conversation(10000, pictures);
    for (auto _ : state) {
        const auto built = ConversationPDF::build(t, "Bench");
        if (!built)
            state.SkipWithError("build failed");
        else
            QFile::remove(built->pdf);
    }
}
BENCHMARK(tenThousandMessagesWith200Pictures)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
