/*
 * Checks how a text reaches the screen: the language in force is resolved from the stored choice
 * or the system list, the French key is looked up in that language, a plural form may be chosen,
 * and the arguments are filled in. Counts and byte sizes follow the same language. The choice and
 * the preferred list are static state in Localizer, so tests set them before they ask and the
 * fixture puts them back. The last test reads that state from several threads while it changes.
 */
#include "i18n/Localizer.h"
#include "platform/Settings.h"
#include "i18n/Cyrillic.h"
#include "i18n/Translations.h"

#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <limits>
#include <thread>
#include <vector>

namespace {

// Every test starts from the automatic choice with French as the system language.
class LocalizerTest : public ::testing::Test {
protected:
    // Both values would otherwise leak into the next test of the same process. TearDown also runs
    // after a failed assertion, which code at the end of a test body might not.
    void TearDown() override {
        Localizer::setLanguage(AppLanguage::automatic);
        Localizer::setPreferredLanguagesForTesting(QStringList{"fr-FR"});
    }
};

struct FillCase {
    const char* text;
    QStringList arguments;
    const char* expected;
};

TEST_F(LocalizerTest, FillsSequentialAndPositionalPlaceholders) {
    // "%@" takes the next argument in turn, and a numbered placeholder does not move that turn:
    // "%@ %1$@ %@" with a and b gives "a a b". When the turn runs out the placeholder becomes
    // empty, but a number out of range stays as written, and with no arguments at all the text is
    // untouched. "%%" is no escape: in "%%@" the first sign stays and the second begins a
    // placeholder. A number too large for an integer must neither overflow nor use up a turn, so
    // the "%@" after it still gets "a".
    const FillCase cases[] = {
        {"%@ et %@", {"a"}, "a et "},
        {"%2$@ %1$@", {"a", "b"}, "b a"},
        {"%@ %1$@ %@", {"a", "b"}, "a a b"},
        {"%1$@%@", {"a", "b"}, "aa"},
        {"%3$@", {"a", "b"}, "%3$@"},
        {"%0$@", {"a"}, "%0$@"},
        {"100 %", {"a"}, "100 %"},
        {"%d %@", {"a"}, "%d a"},
        {"%%@", {"a"}, "%a"},
        {"%%", {"a"}, "%%"},
        {"%@ fichier(s)", {}, "%@ fichier(s)"},
        {"", {"a"}, ""},
        {"%", {"a"}, "%"},
        {"%1", {"a"}, "%1"},
        {"%1$", {"a"}, "%1$"},
        {"%1$x", {"a"}, "%1$x"},
        {"%12$@", {"a"}, "%12$@"},
        {"%01$@", {"a"}, "a"},
        {"%9223372036854775807$@", {"a"}, "%9223372036854775807$@"},
        {"%99999999999999999999$@ %@", {"a"}, "%99999999999999999999$@ a"},
        {"%@ → %@", {"« x »", "%@"}, "« x » → %@"}, // arguments are never filled again
    };
    for (const auto& c : cases)
        EXPECT_EQ(Localizer::fill(QString::fromUtf8(c.text), c.arguments), QString::fromUtf8(c.expected))
            << c.text;
}

// The match is on whole characters, not on code units. The marked "%@" stays and uses up no
// argument, so the plain one after it gets "a" and not "b".
TEST_F(LocalizerTest, APlaceholderCarryingAnAccentIsNoPlaceholder) {
    // "@" with a combining acute accent is another character than "@".
    EXPECT_EQ(Localizer::fill(QString::fromUtf8("%@\u0301 %@"), {"a", "b"}), QString::fromUtf8("%@\u0301 a"));
    // A mark on the "$" breaks the numbered form in the same way.
    EXPECT_EQ(Localizer::fill(QString::fromUtf8("%1$\u0301@"), {"a"}), QString::fromUtf8("%1$\u0301@"));
}

struct ResolveCase {
    QStringList preferred;
    AppLanguage expected;
};

TEST_F(LocalizerTest, AutomaticFollowsTheFirstSpokenPreferredLanguage) {
    Localizer::setLanguage(AppLanguage::automatic);
    // The first language of the list that the app speaks wins: Japanese then German gives German.
    // If none is spoken, or the list is empty, the answer is English. The region is dropped, so
    // "pt-BR" gives Portuguese, and letter case is ignored. Serbian is Cyrillic unless the tag
    // names the Latin script.
    const ResolveCase cases[] = {
        {{"sr-Latn-RS"}, AppLanguage::srLatn}, {{"sr-RS"}, AppLanguage::srCyrl},
        {{"sr"}, AppLanguage::srCyrl},         {{"sr-Cyrl-RS"}, AppLanguage::srCyrl},
        {{"SR-LATN"}, AppLanguage::srLatn},    {{"pt-BR"}, AppLanguage::pt},
        {{"fr-CA"}, AppLanguage::fr},          {{"ja-JP"}, AppLanguage::en},
        {{"ja-JP", "de-DE"}, AppLanguage::de}, {{"en-US", "fr-FR"}, AppLanguage::en},
        {{"ru-RU", "fr-FR"}, AppLanguage::ru}, {{"it"}, AppLanguage::it},
        {{"es-419"}, AppLanguage::es},         {{}, AppLanguage::en},
    };
    for (const auto& c : cases) {
        Localizer::setPreferredLanguagesForTesting(c.preferred);
        EXPECT_EQ(Localizer::resolved(), c.expected) << c.preferred.join(',').toStdString();
    }
}

struct EnvironmentCase {
    const char* language;
    const char* lcAll;
    const char* lang;
    AppLanguage expected;
};

TEST_F(LocalizerTest, WithoutATestListTheEnvironmentGivesThePreferredLanguages) {
    const char* variables[] = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};
    // An unset variable and an empty one are kept apart, so that each can be put back exactly as
    // it was.
    std::vector<std::optional<QByteArray>> saved;
    for (const char* variable : variables)
        saved.push_back(qEnvironmentVariableIsSet(variable) ? std::optional(qgetenv(variable))
                                                            : std::nullopt);
    // No value here, unlike an empty list, takes the test list away and lets the environment
    // speak.
    Localizer::setPreferredLanguagesForTesting(std::nullopt);
    Localizer::setLanguage(AppLanguage::automatic);

    // LANGUAGE comes first and is a list split at colons: "ja:de" passes over Japanese and gives
    // German. LC_ALL comes before LANG, so pt_BR wins over de_DE. The "@latin" modifier chooses
    // the script with or without an encoding before it, and plain "sr_RS" is Cyrillic.
    const EnvironmentCase cases[] = {
        {"", "", "sr_RS.UTF-8@latin", AppLanguage::srLatn},
        {"", "", "sr_RS@latin", AppLanguage::srLatn},
        {"", "", "sr_RS.UTF-8", AppLanguage::srCyrl},
        {"", "", "sr_RS.UTF-8@cyrillic", AppLanguage::srCyrl},
        {"sr@latin:en", "", "en_US.UTF-8", AppLanguage::srLatn},
        {"", "pt_BR.UTF-8", "de_DE.UTF-8", AppLanguage::pt},
        {"ja:de", "", "ja_JP.UTF-8", AppLanguage::de},
        {"", "", "ja_JP.UTF-8", AppLanguage::en},
        {"", "", "C.UTF-8", AppLanguage::en},
    };
    for (const auto& c : cases) {
        // The empty strings of the table are really set, which shows that an empty variable counts
        // as none and the next one is asked.
        qputenv("LANGUAGE", c.language);
        qputenv("LC_ALL", c.lcAll);
        // LC_MESSAGES ranks between LC_ALL and LANG, so a value from the machine running the test
        // would hide the LANG of the case.
        qunsetenv("LC_MESSAGES");
        qputenv("LANG", c.lang);
        EXPECT_EQ(Localizer::resolved(), c.expected) << c.language << " / " << c.lcAll << " / " << c.lang;
    }

    // The environment belongs to the whole process, and later tests would inherit these values.
    for (std::size_t i = 0; i < std::size(variables); ++i) {
        if (saved[i])
            qputenv(variables[i], *saved[i]);
        else
            qunsetenv(variables[i]);
    }
}

TEST_F(LocalizerTest, AStoredChoiceWinsOverTheSystem) {
    Localizer::setPreferredLanguagesForTesting(QStringList{"en-US"});
    Localizer::setLanguage(AppLanguage::fr);
    EXPECT_EQ(Localizer::resolved(), AppLanguage::fr);
    // The keys are themselves the French texts, so French has no entry to find and text falls back
    // to the key.
    EXPECT_EQ(Localizer::lookup("Langue"), std::nullopt);
    EXPECT_EQ(Localizer::text("%@ fichier(s)", {"3"}), QString("3") + QChar(0x00A0) + "fichier(s)");
    Localizer::setLanguage(AppLanguage::srCyrl);
    EXPECT_EQ(Localizer::resolved(), AppLanguage::srCyrl);
}

TEST_F(LocalizerTest, LocaleFollowsTheLanguageInForce) {
    // The comparison covers territory and script as well as language: English is that of the
    // United Kingdom, and the two Serbian choices differ by script alone.
    const std::pair<AppLanguage, QLocale> cases[] = {
        {AppLanguage::fr, QLocale(QLocale::French, QLocale::France)},
        {AppLanguage::en, QLocale(QLocale::English, QLocale::UnitedKingdom)},
        {AppLanguage::srLatn, QLocale(QLocale::Serbian, QLocale::LatinScript, QLocale::AnyTerritory)},
        {AppLanguage::srCyrl, QLocale(QLocale::Serbian, QLocale::CyrillicScript, QLocale::AnyTerritory)},
        {AppLanguage::pt, QLocale(QLocale::Portuguese, QLocale::Portugal)},
        {AppLanguage::ru, QLocale(QLocale::Russian, QLocale::Russia)},
    };
    for (const auto& [language, expected] : cases) {
        Localizer::setLanguage(language);
        EXPECT_EQ(Localizer::locale(), expected) << AppLanguages::rawValue(language).toStdString();
    }
}

struct CountCase {
    AppLanguage language;
    const char* key;
    QStringList arguments;
    const char* expected; // "~" stands for a no-break space
};

// A count and the word after it never part at a line end; other spaces stay breakable.
TEST_F(LocalizerTest, ACountIsBoundToItsWordByANoBreakSpace) {
    // The space is bound after translating and filling, so it follows the word order of the
    // translation: the German text binds "5" to "von" and "10" to "belegt". Separators, a sign and
    // a decimal comma still make a count, but "12a" and "iPhone 12" do not. The space must be
    // single and lead to a word or "%" in the text itself: a dot, a second space, the end of the
    // text or another placeholder leaves it breakable.
    const CountCase cases[] = {
        {AppLanguage::fr, "%@ fichier(s) cochés", {"2"}, "2~fichier(s) cochés"},
        {AppLanguage::de, "%@ Go", {"2"}, "2~GB"},
        {AppLanguage::fr,
         "%@ conversations trouvées. Choisis-en une.",
         {"5"},
         "5~conversations trouvées. Choisis-en une."},
        {AppLanguage::de, "%@ utilisés sur %@ · %@ libres", {"5", "10", "2,5"}, "5~von 10~belegt · 2,5~frei"},
        {AppLanguage::fr, "%@ photos · %@ vidéos · %@. Clique sur les photos à extraire.", {"1\u202F234", "0", "3 Mo"},
         "1\u202F234~photos · 0~vidéos · 3 Mo. Clique sur les photos à extraire."},
        {AppLanguage::de, "%@ Mo", {"1.234"}, "1.234~MB"},
        {AppLanguage::fr, "%2$@ sur %1$@", {"10", "3"}, "3~sur 10"},
        {AppLanguage::fr, "%@ %", {"-2,5"}, "-2,5~%"},
        // Not a count, or no word after it: the space stays as written.
        {AppLanguage::fr, "%@ de Marie", {"iPhone 12"}, "iPhone 12 de Marie"},
        {AppLanguage::fr, "%@ de Marie", {"12a"}, "12a de Marie"},
        {AppLanguage::fr, "%@ · %@", {"2", "5"}, "2 · 5"},
        {AppLanguage::fr, "%@  fois", {"2"}, "2  fois"},
        {AppLanguage::fr, "%@ ", {"2"}, "2 "},
        {AppLanguage::de, "%@ %@", {"2", "x"}, "2 x"},
    };
    for (const auto& c : cases) {
        Localizer::setLanguage(c.language);
        EXPECT_EQ(Localizer::text(QString::fromUtf8(c.key), c.arguments),
                  QString::fromUtf8(c.expected).replace(u'~', QChar(0x00A0)))
            << AppLanguages::rawValue(c.language).toStdString() << " " << c.key;
    }
}

// The argument "Lj" would become one Cyrillic letter if it were converted. It stays as it is in
// every language, so the fallback converts neither the key nor its arguments.
TEST_F(LocalizerTest, MissingKeysShowTheFrenchKey) {
    for (const AppLanguage language : AppLanguages::all) {
        Localizer::setLanguage(language);
        EXPECT_EQ(Localizer::lookup("Une clé qui n'existe nulle part"), std::nullopt);
        EXPECT_EQ(Localizer::text("Une clé de %@ qui n'existe nulle part", {"Lj"}),
                  "Une clé de Lj qui n'existe nulle part");
    }
}

TEST_F(LocalizerTest, CyrillicSerbianConvertsTheSerbianEntry) {
    // This has to be a reference, not a copy, because the last check compares the addresses of the
    // two tables.
    const auto& serbian = Translations::table(AppLanguage::srLatn);
    if (serbian.isEmpty())
        GTEST_SKIP() << "this build carries no Serbian table";
    Localizer::setLanguage(AppLanguage::srLatn);
    const QString key = "Langue";
    ASSERT_TRUE(serbian.contains(key));
    EXPECT_EQ(Localizer::lookup(key), serbian.value(key));
    Localizer::setLanguage(AppLanguage::srCyrl);
    EXPECT_EQ(Localizer::lookup(key), Cyrillic::convert(serbian.value(key)));
    // Guards the line above: if conversion gave back its input, that comparison would hold without
    // showing anything.
    EXPECT_NE(Localizer::lookup(key), serbian.value(key));
    // Both Serbian choices share one Latin table, and the Cyrillic text is made from it at lookup.
    EXPECT_EQ(&Translations::table(AppLanguage::srCyrl), &serbian);
}

// A count meets its word in the language's own plural form: French 0 and 1 are singular,
// Russian and Serbian have three forms chosen by the last digits, a missing form falls back to
// "other", and Serbian in Cyrillic converts the chosen form only.
TEST_F(LocalizerTest, CountsTakeTheLanguagesPluralForms) {
    struct PluralCase {
        AppLanguage language;
        qint64 count;
        const char* expected; // "~" stands for a space, breaking or not
    };
    const char* key = "one:%@ fichier coché|other:%@ fichiers cochés";
    // In Russian 1 and 21 take the singular, 3 the form for few, and 0 and 11 the form for many:
    // the last digit decides, except that 11 does not follow 1. Serbian parts 22 from 12 in the
    // same way. Zero is singular in French but plural in English and Portuguese.
    const PluralCase cases[] = {
        {AppLanguage::fr, 0, "0~fichier coché"},        {AppLanguage::fr, 1, "1~fichier coché"},
        {AppLanguage::fr, 2, "2~fichiers cochés"},      {AppLanguage::en, 0, "0~files selected"},
        {AppLanguage::en, 1, "1~file selected"},        {AppLanguage::en, 2, "2~files selected"},
        {AppLanguage::ru, 1, "Отмечен~1~файл"},         {AppLanguage::ru, 3, "Отмечено~3~файла"},
        {AppLanguage::ru, 11, "Отмечено~11~файлов"},    {AppLanguage::ru, 21, "Отмечен~21~файл"},
        {AppLanguage::ru, 0, "Отмечено~0~файлов"},      {AppLanguage::srLatn, 1, "1~označen fajl"},
        {AppLanguage::srLatn, 22, "22~označena fajla"}, {AppLanguage::srLatn, 12, "12~označenih fajlova"},
        {AppLanguage::srCyrl, 2, "2~означена фајла"},   {AppLanguage::pt, 0, "0~ficheiros assinalados"},
    };
    for (const auto& c : cases) {
        Localizer::setLanguage(c.language);
        // The count is given twice: the number chooses the form, and the string is what the text
        // shows.
        const QString got = Localizer::plural(key, c.count, {QString::number(c.count)});
        // Both sides have their spaces made alike, because this test is about the form. Which
        // spaces are breakable is tested apart.
        EXPECT_EQ(QString(got).replace(QChar(0x00A0), u'~').replace(u' ', u'~'),
                  QString::fromUtf8(c.expected).replace(u' ', u'~'))
            << AppLanguages::rawValue(c.language).toStdString() << " " << c.count;
    }
    // Only "other" given, or no forms at all: the text as it is.
    Localizer::setLanguage(AppLanguage::ru);
    // Russian asks for "one" at 1. That form is not given, so "other" is used instead of an empty
    // text.
    EXPECT_EQ(Localizer::plural("other:%@ x", 1, {"1"}), QString("1") + QChar(0x00A0) + "x");
    EXPECT_EQ(Localizer::plural("Pas de formes : %@", 1, {"1"}), "Pas de formes : 1");
    // One unknown form name is enough for the whole string not to count as a list of forms, even
    // though "one" is valid.
    EXPECT_TRUE(Localizer::pluralForms("one:a|autre:b").isEmpty());
}

// A count of a thousand or more is grouped as the interface language groups it, with the
// separator CLDR gives (a narrow no-break space in French, a no-break space in Russian and
// Portuguese), Spanish and Portuguese only from five digits on; never a fraction, never another
// set of digits.
TEST_F(LocalizerTest, CountsAreGroupedAsTheLanguageGroupsThem) {
    struct GroupCase {
        AppLanguage language;
        qint64 count;
        const char* expected;
    };
    // Spanish shows the five-digit rule: 4000 stays whole and 40000 becomes "40.000". The minus
    // sign is no digit and does not shift the groups. The largest 64-bit value must come out digit
    // for digit, which a detour through a double would not give.
    const GroupCase cases[] = {
        {AppLanguage::fr, 0, "0"},
        {AppLanguage::fr, 999, "999"},
        {AppLanguage::fr, 1000, "1\u202F000"},
        {AppLanguage::fr, 400000, "400\u202F000"},
        {AppLanguage::fr, -1234567, "-1\u202F234\u202F567"},
        {AppLanguage::en, 400000, "400,000"},
        {AppLanguage::en, 1234567, "1,234,567"},
        {AppLanguage::de, 400000, "400.000"},
        {AppLanguage::it, 1000, "1.000"},
        {AppLanguage::srLatn, 400000, "400.000"},
        {AppLanguage::srCyrl, 400000, "400.000"},
        {AppLanguage::ru, 400000, "400\u00A0000"},
        {AppLanguage::es, 4000, "4000"},
        {AppLanguage::es, 40000, "40.000"},
        {AppLanguage::es, 1234567, "1.234.567"},
        {AppLanguage::pt, 4000, "4000"},
        {AppLanguage::pt, 1234567, "1\u00A0234\u00A0567"},
        {AppLanguage::en, std::numeric_limits<qint64>::max(), "9,223,372,036,854,775,807"},
    };
    for (const auto& c : cases) {
        Localizer::setLanguage(c.language);
        EXPECT_EQ(countString(c.count), QString::fromUtf8(c.expected))
            << AppLanguages::rawValue(c.language).toStdString() << " " << c.count;
    }
    // Grouped, a count still keeps its word on its line.
    Localizer::setLanguage(AppLanguage::fr);
    // Two different spaces meet here: the narrow one groups the digits and belongs to the number,
    // and the wider one binds the number to its word.
    EXPECT_EQ(
        Localizer::plural("one:%@ fichier coché|other:%@ fichiers cochés", 400000, {countString(400000)}),
        "400\u202F000\u00A0fichiers cochés");
}

struct SizeCase {
    qint64 bytes;
    const char* expected;
};

// The cases are written with plain spaces, which are turned into no-break spaces before comparing,
// so a breakable space in a size fails. The language stays set after the call, and a failure
// prints it with the byte count because the reported line is the same for all callers.
void expectSizes(AppLanguage language, std::initializer_list<SizeCase> cases) {
    Localizer::setLanguage(language);
    for (const auto& c : cases)
        EXPECT_EQ(byteString(c.bytes), QString::fromUtf8(c.expected).replace(u' ', QChar(0x00A0)))
            << AppLanguages::rawValue(language).toStdString() << " " << c.bytes;
}

TEST_F(LocalizerTest, ByteSizesInFrench) {
    // Units step by 1000. Kilobytes show no decimals, megabytes at most one and larger units at
    // most two, with trailing zeros dropped. Halves go to the even digit: 2500 gives 2, 3500 gives
    // 4, and both 1.15 and 1.25 give 1,2. The unit is chosen before rounding, so 999999 shows as
    // "1000 ko" and not "1 Mo". 2675000000 must give 2,68, although 2.675 held as a double lies
    // just below the half. Negative values count as 0, and the smallest one cannot even be
    // negated. Beyond the last unit the number just grows, ungrouped.
    expectSizes(AppLanguage::fr, {
                                     {0, "0 o"},
                                     {-5, "0 o"},
                                     {std::numeric_limits<qint64>::min(), "0 o"},
                                     {999, "999 o"},
                                     {1000, "1 ko"},
                                     {2500, "2 ko"},
                                     {3500, "4 ko"},
                                     {999999, "1000 ko"},
                                     {1000000, "1 Mo"},
                                     {1050000, "1 Mo"},
                                     {1150000, "1,2 Mo"},
                                     {1250000, "1,2 Mo"},
                                     {1234567890, "1,23 Go"},
                                     {2675000000, "2,68 Go"},
                                     {1500000000000, "1,5 To"},
                                     {1000000000000000, "1000 To"},
                                     {std::numeric_limits<qint64>::max(), "9223372,04 To"},
                                 });
}

TEST_F(LocalizerTest, ByteSizesInOtherLanguages) {
    expectSizes(AppLanguage::en, {{0, "0 B"},
                                  {1000, "1 KB"},
                                  {1250000, "1.2 MB"},
                                  {1234567890, "1.23 GB"},
                                  {2675000000, "2.68 GB"},
                                  {1000000000000000, "1000 TB"}});
    expectSizes(AppLanguage::ru, {{0, "0 Б"},
                                  {1000, "1 КБ"},
                                  {1250000, "1,2 МБ"},
                                  {1234567890, "1,23 ГБ"},
                                  {1500000000000, "1,5 ТБ"}});
    // In Cyrillic Serbian the unit changes script too. The "МБ" here is written in Cyrillic
    // letters, unlike the "MB" expected for Latin Serbian.
    expectSizes(AppLanguage::srCyrl, {{999, "999 Б"}, {1250000, "1,2 МБ"}, {1234567890, "1,23 ГБ"}});
    expectSizes(AppLanguage::srLatn, {{1250000, "1,2 MB"}});
    expectSizes(AppLanguage::de,
                {{1234567890, "1,23 GB"}, {std::numeric_limits<qint64>::max(), "9223372,04 TB"}});
    expectSizes(AppLanguage::pt, {{1250000, "1,2 MB"}});
    // The app does not speak Japanese, so the automatic choice falls back to English for sizes as
    // well: a decimal point and "MB".
    Localizer::setLanguage(AppLanguage::automatic);
    Localizer::setPreferredLanguagesForTesting(QStringList{"ja-JP"});
    EXPECT_EQ(byteString(1250000), "1.2\u00a0MB");
}

TEST_F(LocalizerTest, StoredChoiceAbsentOrUnknownIsAutomatic) {
    Settings::remove("appLanguage");
    EXPECT_EQ(Localizer::readStoredLanguage(), AppLanguage::automatic);
    // Stored values are matched exactly, so "FR" is unknown and means automatic. A stored "sr"
    // means Latin Serbian, whereas "sr" as a system language gives Cyrillic.
    const std::pair<const char*, AppLanguage> cases[] = {
        {"xx", AppLanguage::automatic},   {"", AppLanguage::automatic}, {"FR", AppLanguage::automatic},
        {"auto", AppLanguage::automatic}, {"fr", AppLanguage::fr},      {"sr", AppLanguage::srLatn},
        {"sr-Cyrl", AppLanguage::srCyrl}, {"ru", AppLanguage::ru},
    };
    for (const auto& [raw, expected] : cases) {
        Settings::setString("appLanguage", raw);
        EXPECT_EQ(Localizer::readStoredLanguage(), expected) << raw;
    }
    // A value of another type under the same key must not pass for a language either.
    Settings::setBool("appLanguage", true);
    EXPECT_EQ(Localizer::readStoredLanguage(), AppLanguage::automatic);
    Settings::remove("appLanguage");
}

// Lookups on background threads while the main thread switches languages; run under
// -fsanitize=thread to see races.
TEST_F(LocalizerTest, BackgroundLookupsWhileTheLanguageChanges) {
    std::atomic_bool stop{false};
    std::atomic_int reads{0};
    // Counts wrong answers across the threads. The readers only add to it, and the one expectation
    // runs on the main thread after they have ended.
    std::atomic_int odd{0};
    std::vector<std::thread> readers;
    // The ways 1250000 may be written in the languages used. A decimal point with "Mo" is not
    // among them, so a switch that lands between the number and its unit shows up as a wrong
    // answer.
    const QStringList sizes = {"1,2\u00a0Mo", "1.2\u00a0MB", "1,2\u00a0MB", QString::fromUtf8("1,2\u00a0МБ")};
    for (int t = 0; t < 4; ++t) {
        readers.emplace_back([&] {
            while (!stop.load()) {
                const QString shown = Localizer::text("Langue");
                const QString size = byteString(1250000);
                const QString filled = Localizer::text("%@ fichier(s)", {"2"});
                // Whatever the language, the filled text has to contain the count, so it can be
                // checked without knowing which language was in force.
                if (shown.isEmpty() || !sizes.contains(size) || !filled.contains(u'2'))
                    ++odd;
                ++reads;
            }
        });
    }
    // Switch for as long as the readers need to read a few thousand times.
    for (std::size_t round = 0; reads.load() < 4000; ++round)
        Localizer::setLanguage(AppLanguages::all[round % AppLanguages::all.size()]);
    // The flag has to be set before the joins, or the readers would loop for ever. The joins have
    // to finish before the test returns, because the threads refer to its local variables.
    stop = true;
    for (auto& reader : readers)
        reader.join();
    EXPECT_EQ(odd.load(), 0);
}

} // namespace
