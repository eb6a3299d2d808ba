// Text lookup cost: one hashed look-up in a table built once per language, the Cyrillic
// conversion that Cyrillic Serbian adds to every look-up, filling, and byte sizes.

#include "i18n/LanguageStore.h"
#include "i18n/Localizer.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

// The language is set before the loop, so the switch is not timed. It stays set for the whole
// process, so each benchmark that depends on it sets its own instead of relying on the order of
// runs.
static void lookupEnglish(benchmark::State& state) {
    Localizer::setLanguage(AppLanguage::en);
    const QString key = QStringLiteral("Cette partie arrive bientôt.");
    for (auto _ : state)
        benchmark::DoNotOptimize(Localizer::text(key));
}
BENCHMARK(lookupEnglish);

// Looks up the same key as lookupEnglish, so that the two rows can be compared.
static void lookupCyrillicSerbian(benchmark::State& state) {
    Localizer::setLanguage(AppLanguage::srCyrl);
    const QString key = QStringLiteral("Cette partie arrive bientôt.");
    for (auto _ : state)
        benchmark::DoNotOptimize(Localizer::text(key));
}
BENCHMARK(lookupCyrillicSerbian);

static void byteStringFrench(benchmark::State& state) {
    Localizer::setLanguage(AppLanguage::fr);
    for (auto _ : state)
        benchmark::DoNotOptimize(byteString(1234567890));
}
BENCHMARK(byteStringFrench);

// Two markers for two arguments. No language is set here: the text is given directly, without a
// look-up.
static void fillTwoArguments(benchmark::State& state) {
    const QString text = QStringLiteral("%@ copiés, %@ déjà présents");
    const QStringList arguments{"12", "3"};
    for (auto _ : state)
        benchmark::DoNotOptimize(Localizer::fill(text, arguments));
}
BENCHMARK(fillTwoArguments);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // QSettings and QStandardPaths derive their locations from these names, so they are set before
    // any benchmark runs.
    QCoreApplication::setOrganizationName("Ferrolin");
    QCoreApplication::setApplicationName("Ferrolin");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
