/*
 * Supplies translation tables, parsing a language's JSON resource the first time it is asked for.
 * The language maps to an index that selects both the file name and a slot, and the slot's once
 * flag lets one caller fill the table while others wait. Later calls return a reference to the
 * same table.
 */
#include "shell/i18n/Translations.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include <array>
#include <mutex>

namespace {

// The order must match the indexes in tableIndex(), and the length also sizes the slots in
// table().
constexpr std::array<const char*, 7> dataNames = {"en", "sr", "de", "es", "it", "pt", "ru"};

// Index in dataNames of the table a language reads, or -1.
int tableIndex(AppLanguage language) {
    switch (language) {
    case AppLanguage::en:
        return 0;
    case AppLanguage::srLatn:
    case AppLanguage::srCyrl:
        return 1;
    case AppLanguage::de:
        return 2;
    case AppLanguage::es:
        return 3;
    case AppLanguage::it:
        return 4;
    case AppLanguage::pt:
        return 5;
    case AppLanguage::ru:
        return 6;
    case AppLanguage::automatic:
    case AppLanguage::fr:
        break;
    }
    return -1;
}

QHash<QString, QString> load(const char* name) {
    QFile file(QStringLiteral(":/translations/%1.json").arg(QLatin1String(name)));
    // The empty table returned here is kept: the slot's once flag is spent, so the file is not
    // tried again.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return Translations::parse(file.readAll());
}

struct Slot {
    std::once_flag once;
    QHash<QString, QString> table;
};

} // namespace

namespace Translations {

QHash<QString, QString> parse(const QByteArray& json) {
    const QJsonArray pairs = QJsonDocument::fromJson(json).array();
    QHash<QString, QString> table;
    table.reserve(pairs.size());
    for (const auto& value : pairs) {
        const QJsonArray pair = value.toArray();
        // When a key occurs twice, the later pair replaces the earlier one.
        if (pair.size() == 2 && pair.at(0).isString() && pair.at(1).isString())
            table.insert(pair.at(0).toString(), pair.at(1).toString());
    }
    return table;
}

const QHash<QString, QString>& table(AppLanguage language) {
    // Static because a reference to it is returned and must outlive the call.
    static const QHash<QString, QString> empty;
    static std::array<Slot, dataNames.size()> cells;
    const int index = tableIndex(language);
    if (index < 0)
        return empty;
    Slot& slot = cells[std::size_t(index)];
    std::call_once(slot.once, [&slot, index] { slot.table = load(dataNames[std::size_t(index)]); });
    return slot.table;
}

} // namespace Translations
