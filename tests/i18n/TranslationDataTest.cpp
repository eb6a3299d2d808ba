// The translation data files against the list of French keys: every language file present,
// well formed, keys known, unique and in the common order, the expected number of entries,
// translations that keep the placeholders of their keys, and no text that sends the user to a
// facility this desktop does not have.

#include "i18n/Cyrillic.h"
#include "i18n/Localizer.h"
#include "i18n/Translations.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

#include <optional>

namespace {

const QStringList requiredLanguages = {"en", "sr", "de", "es", "it", "pt", "ru"};

QDir dataFolder() {
    return QDir(QStringLiteral(FERROLIN_TRANSLATIONS_DIR));
}

std::optional<QJsonDocument> readJson(const QString& name, QString& problem) {
    QFile file(dataFolder().filePath(name));
    if (!file.open(QIODevice::ReadOnly)) {
        problem = "missing or unreadable";
        return std::nullopt;
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError) {
        problem =
            QStringLiteral("malformed JSON at offset %1: %2").arg(error.offset).arg(error.errorString());
        return std::nullopt;
    }
    return document;
}

// Index of each French key in the common order.
const QHash<QString, qsizetype>& keyOrder() {
    static const QHash<QString, qsizetype> order = [] {
        QHash<QString, qsizetype> result;
        QString problem;
        const auto document = readJson("fr-keys.json", problem);
        if (!document)
            return result;
        const QJsonArray keys = document->array();
        for (qsizetype i = 0; i < keys.size(); ++i)
            result.insert(keys.at(i).toString(), i);
        return result;
    }();
    return order;
}

QStringList formTexts(const QList<std::pair<QString, QString>>& forms) {
    QStringList texts;
    for (const auto& form : forms)
        texts << form.second;
    return texts;
}

std::string quoted(const QString& text) {
    return ('"' + text + '"').toStdString();
}

TEST(TranslationDataTest, TheKeyListAndCountsAreReadable) {
    QString problem;
    const auto keys = readJson("fr-keys.json", problem);
    ASSERT_TRUE(keys && keys->isArray()) << "fr-keys.json: " << problem.toStdString();
    EXPECT_EQ(keyOrder().size(), keys->array().size()) << "fr-keys.json repeats a key";
    const auto counts = readJson("counts.json", problem);
    ASSERT_TRUE(counts && counts->isObject()) << "counts.json: " << problem.toStdString();
    for (const QString& language : requiredLanguages)
        EXPECT_TRUE(counts->object().contains(language)) << "counts.json lacks " << language.toStdString();
}

TEST(TranslationDataTest, EveryLanguageHasItsFile) {
    for (const QString& language : requiredLanguages)
        EXPECT_TRUE(dataFolder().exists(language + ".json")) << language.toStdString() << ".json is missing";
}

TEST(TranslationDataTest, EveryFileFollowsTheTableRules) {
    QString problem;
    const auto countsDocument = readJson("counts.json", problem);
    ASSERT_TRUE(countsDocument) << "counts.json: " << problem.toStdString();
    const QJsonObject counts = countsDocument->object();
    const auto& order = keyOrder();
    ASSERT_FALSE(order.isEmpty());
    const QRegularExpression positional(QStringLiteral("%[0-9]+\\$"));
    const QRegularExpression otherPercent(QStringLiteral("%(?!@)"));

    const QStringList files = dataFolder().entryList({"*.json"}, QDir::Files, QDir::Name);
    for (const QString& fileName : files) {
        if (fileName == "fr-keys.json" || fileName == "counts.json")
            continue;
        const QString language = fileName.chopped(5);
        SCOPED_TRACE(fileName.toStdString());
        const auto document = readJson(fileName, problem);
        if (!document) {
            ADD_FAILURE() << problem.toStdString();
            continue;
        }
        if (!document->isArray()) {
            ADD_FAILURE() << "not an array of pairs";
            continue;
        }
        const QJsonArray pairs = document->array();
        if (!counts.contains(language))
            ADD_FAILURE() << "no count in counts.json";
        else
            EXPECT_EQ(pairs.size(), counts.value(language).toInteger()) << "number of entries";

        QSet<QString> seen;
        qsizetype previous = -1;
        for (qsizetype i = 0; i < pairs.size(); ++i) {
            const QJsonArray pair = pairs.at(i).toArray();
            if (pair.size() != 2 || !pair.at(0).isString() || !pair.at(1).isString()) {
                ADD_FAILURE() << "entry " << i << " is not a pair of texts";
                continue;
            }
            const QString key = pair.at(0).toString();
            const QString translation = pair.at(1).toString();
            if (seen.contains(key))
                ADD_FAILURE() << "duplicated key " << quoted(key);
            seen.insert(key);
            const auto index = order.constFind(key);
            if (index == order.constEnd()) {
                ADD_FAILURE() << "unknown key " << quoted(key);
                continue;
            }
            if (*index <= previous)
                ADD_FAILURE() << "key out of the common order: " << quoted(key);
            previous = std::max(previous, *index);
            if (translation.trimmed().isEmpty())
                ADD_FAILURE() << "empty entry for " << quoted(key);
            if (translation == key)
                ADD_FAILURE() << "entry equal to its key: " << quoted(key);
            // A plural text holds as many placeholders in each of its forms.
            const auto keyForms = Localizer::pluralForms(key);
            const auto forms = Localizer::pluralForms(translation);
            if (keyForms.isEmpty() != forms.isEmpty())
                ADD_FAILURE() << "plural forms in only one of " << quoted(key) << " -> "
                              << quoted(translation);
            const qsizetype expected =
                (keyForms.isEmpty() ? key : keyForms.first().second).count(QStringLiteral("%@"));
            for (const QString& form : forms.isEmpty() ? QStringList{translation} : formTexts(forms))
                if (form.count(QStringLiteral("%@")) != expected)
                    ADD_FAILURE() << "\"%@\" count differs: " << quoted(key) << " -> " << quoted(form);
            if (translation.contains(positional))
                ADD_FAILURE() << "positional placeholder in " << quoted(translation);
            else if (translation.contains(otherPercent))
                ADD_FAILURE() << "\"%\" other than \"%@\" in " << quoted(translation);
        }
    }
}

// Every French text as the program shows it (each plural form, its placeholders filled) is set
// as French is: a no-break space, never an ordinary one, before ":", ";", "?" and "!" and inside
// « », so that no line starts with a colon or a closing quote. The texts are keys too: the same
// keys name the translations, and the sources write them the same way.
TEST(TranslationDataTest, FrenchTextsKeepTheirPunctuationOnTheLine) {
    QString problem;
    const auto keys = readJson("fr-keys.json", problem);
    ASSERT_TRUE(keys) << problem.toStdString();
    const QRegularExpression ordinarySpace(QStringLiteral(" [:;?!»]|« "));
    qsizetype texts = 0;
    for (const QJsonValue& key : keys->array()) {
        const auto forms = Localizer::pluralForms(key.toString());
        for (const QString& form : forms.isEmpty() ? QStringList{key.toString()} : formTexts(forms)) {
            const QString shown = Localizer::fill(form, {"12", "Anne", "photo.jpg", "3", "4"});
            ++texts;
            const auto match = ordinarySpace.match(shown);
            if (match.hasMatch())
                ADD_FAILURE() << "ordinary space at " << match.capturedStart() << " in " << quoted(shown);
        }
    }
    EXPECT_GE(texts, 600) << "the French texts were not all read";
}

// Names of the other system's facilities, as whole words and in their own letter case (the
// session's "trousseau" is this desktop's keyring).
const QRegularExpression& foreignFacility() {
    static const QRegularExpression words(QStringLiteral(
        "\\b(Finder|Mac|macOS|Trousseau|Touch ID|Cmd|Réglages Système|iCloud|Keychain|System Settings|"
        "Full Disk Access|Accès complet au disque|Time Machine)\\b"));
    return words;
}

// Texts about the iPhone's own settings, whose labels name the phone's services: their keys and
// translations may hold these words.
const QStringList phoneSettingTexts = {
    "Cette sauvegarde ne contient aucun message. Si «\u00a0Messages dans iCloud\u00a0» est activé sur "
    "l'iPhone, les messages restent dans iCloud et ne sont pas dans la sauvegarde.",
    "Aucune photo dans cette sauvegarde (si «\u00a0Photos iCloud\u00a0» est activé sur l'iPhone, elles ne "
    "sont pas dans ses sauvegardes).",
    "Garde l'iPhone déverrouillé, attends quelques secondes puis touche Actualiser. Si tes photos sont "
    "seulement dans iCloud et pas sur l'iPhone, elles ne peuvent pas être copiées d'ici.",
    "L'iPhone a refusé ces fichiers. Sur l'iPhone\u00a0: Réglages > Apps > Photos > tout en bas "
    "«\u00a0Transférer vers Mac ou PC\u00a0» > choisis «\u00a0Fichier d'origine\u00a0», puis rebranche "
    "l'iPhone et réessaie. La liste est dans Ferrolin-echecs.txt.",
};

TEST(TranslationDataTest, NoTextNamesAFacilityOfAnotherSystem) {
    for (const QString& allowed : phoneSettingTexts)
        EXPECT_TRUE(keyOrder().contains(allowed)) << "stale allowed text " << quoted(allowed);

    QString problem;
    const auto keys = readJson("fr-keys.json", problem);
    ASSERT_TRUE(keys) << problem.toStdString();
    for (const QJsonValue& key : keys->array()) {
        const QString text = key.toString();
        if (!phoneSettingTexts.contains(text) && text.contains(foreignFacility()))
            ADD_FAILURE() << "key " << quoted(text);
    }
    for (const QString& language : requiredLanguages) {
        const auto document = readJson(language + ".json", problem);
        ASSERT_TRUE(document) << language.toStdString() << ": " << problem.toStdString();
        for (const QJsonValue& value : document->array()) {
            const QJsonArray pair = value.toArray();
            const QString translation = pair.at(1).toString();
            if (!phoneSettingTexts.contains(pair.at(0).toString()) && translation.contains(foreignFacility()))
                ADD_FAILURE() << language.toStdString() << ": " << quoted(translation);
        }
    }
}

// The tables compiled into the program give every pair of every file back as written, whatever
// its characters (accents, quotes, Cyrillic, symbols outside the basic plane), and nothing for
// a key no file has.
TEST(TranslationDataTest, TheCompiledTablesGiveEveryPairBack) {
    const QHash<QString, AppLanguage> languages = {{"en", AppLanguage::en}, {"sr", AppLanguage::srLatn},
                                                   {"de", AppLanguage::de}, {"es", AppLanguage::es},
                                                   {"it", AppLanguage::it}, {"pt", AppLanguage::pt},
                                                   {"ru", AppLanguage::ru}};
    for (const QString& language : requiredLanguages) {
        QString problem;
        const auto document = readJson(language + ".json", problem);
        ASSERT_TRUE(document) << language.toStdString() << ": " << problem.toStdString();
        const Translations::Table& table = Translations::table(languages.value(language));
        qsizetype pairs = 0;
        for (const auto& value : document->array()) {
            const QJsonArray pair = value.toArray();
            ASSERT_EQ(pair.size(), 2);
            EXPECT_EQ(table.find(pair.at(0).toString()), pair.at(1).toString())
                << language.toStdString() << ": " << pair.at(0).toString().toStdString();
            ++pairs;
        }
        EXPECT_EQ(table.size(), pairs) << language.toStdString();
        EXPECT_EQ(table.find(u"Une clé qui n'existe nulle part"), std::nullopt);
        EXPECT_EQ(table.find(u""), std::nullopt);
    }
    EXPECT_TRUE(Translations::table(AppLanguage::fr).isEmpty());
    EXPECT_EQ(&Translations::table(AppLanguage::srCyrl), &Translations::table(AppLanguage::srLatn));
}

// Every plural text, French key and translations, has a form for each category its language gives
// a count (French 0 and 1 "one"; Russian "one", "few" and "many").
TEST(TranslationDataTest, PluralTextsHaveTheFormsOfTheirLanguage) {
    const QHash<QString, AppLanguage> languages = {{"fr", AppLanguage::fr},     {"en", AppLanguage::en},
                                                   {"sr", AppLanguage::srLatn}, {"de", AppLanguage::de},
                                                   {"es", AppLanguage::es},     {"it", AppLanguage::it},
                                                   {"pt", AppLanguage::pt},     {"ru", AppLanguage::ru}};
    QString problem;
    const auto keys = readJson("fr-keys.json", problem);
    ASSERT_TRUE(keys) << problem.toStdString();
    QList<std::pair<QString, QString>> texts; // language, text
    for (const auto& key : keys->array())
        texts.append({"fr", key.toString()});
    for (const QString& language : requiredLanguages) {
        const auto document = readJson(language + ".json", problem);
        ASSERT_TRUE(document) << problem.toStdString();
        for (const auto& pair : document->array())
            texts.append({language, pair.toArray().at(1).toString()});
    }
    qsizetype plurals = 0;
    for (const auto& [language, text] : texts) {
        const auto forms = Localizer::pluralForms(text);
        if (forms.isEmpty())
            continue;
        ++plurals;
        QSet<QString> given;
        for (const auto& form : forms)
            given.insert(form.first);
        QSet<QString> needed;
        for (qint64 count = 0; count <= 1000; ++count)
            needed.insert(Localizer::pluralCategory(languages.value(language), count));
        for (const QString& category : needed)
            EXPECT_TRUE(given.contains(category))
                << language.toStdString() << " lacks \"" << category.toStdString() << "\": " << quoted(text);
    }
    EXPECT_GE(plurals, 8 * 20) << "the counted texts lost their plural forms";
}

// Serbian in Cyrillic keeps every command, package, file name and key the text names as the user
// types it: each such name of the Serbian Latin text is found whole in its Cyrillic form.
TEST(TranslationDataTest, SerbianCyrillicKeepsTheNamesAUserTypes) {
    QString problem;
    const auto document = readJson("sr.json", problem);
    ASSERT_TRUE(document) << problem.toStdString();
    // Written here by hand rather than taken from the converter: letters with digits, names with a
    // dot, library packages, keys joined with "+".
    const QRegularExpression name(QStringLiteral(
        "(?<![\\p{L}\\p{N}])(?:[a-z]+[0-9][a-z0-9]*|[A-Za-z-]+\\.[a-z]{2,4}|lib[a-z]+-[a-z]+|Ctrl\\+[A-Z])"
        "(?![\\p{L}\\p{N}])"));
    QSet<QString> seen;
    for (const auto& value : document->array()) {
        const QString latin = value.toArray().at(1).toString();
        const QString cyrillic = Cyrillic::convert(latin);
        for (auto it = name.globalMatch(latin); it.hasNext();) {
            const QString found = it.next().captured();
            seen.insert(found);
            EXPECT_TRUE(cyrillic.contains(found)) << found.toStdString() << " in " << cyrillic.toStdString();
        }
    }
    for (const char* expected : {"idevicebackup2", "libimobiledevice-utils", "Ferrolin-echecs.txt", "Ctrl+V"})
        EXPECT_TRUE(seen.contains(QString::fromLatin1(expected))) << expected << " is named by no text";
}

} // namespace
