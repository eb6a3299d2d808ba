#include "shell/EarlyStart.h"
#include "i18n/Localizer.h"
#include "shell/look/Fonts.h"

#include <QBackingStore>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QImage>
#include <QWidget>

#include <sys/mman.h>
#include <unistd.h>

#include <vector>

#include <gtest/gtest.h>

namespace {

// The helpers fill what the main thread reads at the same moment: both must end with what the
// main thread alone would have made.
TEST(EarlyStartTest, HelpersAndTheMainThreadShareTextsAndFonts) {
    Localizer::setPreferredLanguagesForTesting(QStringList{"en-US"});
    Localizer::setLanguage(AppLanguage::automatic);
    EarlyStart::afterApplication();

    const QString closeInEnglish = Localizer::text("Fermer");
    const qreal rounded = QFontMetricsF(Fonts::rounded(22)).height();
    const qreal system = QFontMetricsF(Fonts::system(13)).height();
    EarlyStart::finish();
    EarlyStart::finish(); // nothing left to wait for

    EXPECT_EQ(closeInEnglish, "Close");
    EXPECT_FALSE(QFontDatabase::families().isEmpty());
    EXPECT_EQ(QFontMetricsF(Fonts::rounded(22)).height(), rounded);
    EXPECT_EQ(QFontMetricsF(Fonts::system(13)).height(), system);
    Localizer::setPreferredLanguagesForTesting(QStringList{"fr-FR"});
}

// Once shown, the window's back buffer is made at its size and its memory backed before the
// first paint, which then finds it whole.
TEST(EarlyStartTest, TheShownWindowsBackBufferIsReadyBeforeItsFirstPaint) {
    QWidget window;
    window.resize(600, 400);
    window.show();
    EarlyStart::afterShow(&window);
    EarlyStart::finish();
    ASSERT_EQ(window.backingStore()->size(), window.size());
    const auto* picture = dynamic_cast<const QImage*>(window.backingStore()->paintDevice());
    ASSERT_TRUE(picture && !picture->isNull());

    const auto page = std::uintptr_t(::sysconf(_SC_PAGESIZE));
    const auto begin = reinterpret_cast<std::uintptr_t>(picture->constBits());
    const auto first = begin & ~(page - 1);
    const std::size_t span = begin + std::size_t(picture->sizeInBytes()) - first;
    std::vector<unsigned char> resident((span + page - 1) / page);
    ASSERT_EQ(::mincore(reinterpret_cast<void*>(first), span, resident.data()), 0);
    for (std::size_t i = 0; i < resident.size(); ++i)
        ASSERT_TRUE(resident[i] & 1) << "page " << i << " of " << resident.size();
}

} // namespace
