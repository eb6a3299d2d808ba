#include "shell/i18n/Translations.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include <mutex>

namespace {

// Data file name of each language that has a table; Serbian Cyrillic reads the Latin table.
const char* dataName(AppLanguage language) {
    switch (language) {
    case AppLanguage::en: return "en";
    case AppLanguage::srLatn:
    case AppLanguage::srCyrl: return "sr";
    case AppLanguage::de: return "de";
    case AppLanguage::es: return "es";
    case AppLanguage::it: return "it";
    case AppLanguage::pt: return "pt";
    case AppLanguage::ru: return "ru";
    default: return nullptr;
    }
}

// The file is a JSON array of [French key, translation] pairs.
QHash<QString, QString> load(const char* name) {
    QHash<QString, QString> table;
    QFile file(QStringLiteral(":/translations/%1.json").arg(QLatin1String(name)));
    if (!file.open(QIODevice::ReadOnly))
        return table;
    const QJsonArray pairs = QJsonDocument::fromJson(file.readAll()).array();
    table.reserve(pairs.size());
    for (const auto& value : pairs) {
        const QJsonArray pair = value.toArray();
        if (pair.size() == 2)
            table.insert(pair.at(0).toString(), pair.at(1).toString());
    }
    return table;
}

struct Slot {
    std::once_flag once;
    QHash<QString, QString> table;
};

} // namespace

namespace Translations {

const QHash<QString, QString>& table(AppLanguage language) {
    static const QHash<QString, QString> empty;
    static Slot cells[7];
    static const char* names[7] = {"en", "sr", "de", "es", "it", "pt", "ru"};
    const char* name = dataName(language);
    if (!name)
        return empty;
    for (int i = 0; i < 7; ++i) {
        if (qstrcmp(names[i], name) == 0) {
            std::call_once(cells[i].once, [&] { cells[i].table = load(name); });
            return cells[i].table;
        }
    }
    return empty;
}

} // namespace Translations
