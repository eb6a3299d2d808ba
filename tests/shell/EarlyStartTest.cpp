#include "shell/EarlyStart.h"
#include "shell/i18n/Localizer.h"
#include "shell/look/Fonts.h"

#include <QFontDatabase>
#include <QFontMetricsF>

#include <gtest/gtest.h>

namespace {

// The helpers fill what the main thread reads at the same moment: both must end with what the
// main thread alone would have made.
TEST(EarlyStartTest, HelpersAndTheMainThreadShareTextsAndFonts) {
    Localizer::setPreferredLanguagesForTesting(QStringList{"en-US"});
    Localizer::setLanguage(AppLanguage::automatic);
    int argc = 1;
    EXPECT_EQ(&EarlyStart::beforeApplication(argc), &argc);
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

} // namespace
