// Build-time tool: writes the translation tables as C++ data.
//   ferrolin_text_tables <output.cpp> <name>=<table.json>...
// A table is a JSON array of [French key, translation] pairs; a later pair replaces an earlier
// one with the same key, and an entry that is not two texts is left out. Each table becomes one
// block of UTF-16 text and its entries sorted by key (by UTF-16 code units, as the program
// searches them). A file that cannot be read or is not such an array stops the build.

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMap>
#include <QString>
#include <QTextStream>

#include <algorithm>
#include <cstdio>
#include <string_view>
#include <vector>

namespace {

struct Pair {
    QString key;
    QString value;
};

// The text as a C++ UTF-16 literal's body: ASCII as itself, anything else as a universal
// character name (whole code points: a surrogate pair becomes one \U escape).
QString literal(const QString& text) {
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i].unicode();
        if (QChar::isHighSurrogate(unit) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            out += QStringLiteral("\\U%1").arg(QChar::surrogateToUcs4(unit, text[i + 1].unicode()), 8, 16, QLatin1Char('0'));
            ++i;
        } else if (unit == u'"' || unit == u'\\') {
            out += QLatin1Char('\\') + QChar(unit);
        } else if (unit >= 0x20 && unit < 0x7F) {
            out += QChar(unit);
        } else if (QChar::isSurrogate(unit)) {
            out += QStringLiteral("\\uFFFD"); // a lone half of a pair: not a character
        } else {
            out += QStringLiteral("\\u%1").arg(unsigned(unit), 4, 16, QLatin1Char('0'));
        }
    }
    return out;
}

bool less(const QString& a, const QString& b) {
    return std::u16string_view(reinterpret_cast<const char16_t*>(a.utf16()), size_t(a.size())) <
           std::u16string_view(reinterpret_cast<const char16_t*>(b.utf16()), size_t(b.size()));
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: ferrolin_text_tables <output.cpp> <name>=<table.json>...\n");
        return 2;
    }
    QString code;
    QTextStream out(&code);
    out << "// Made at build time from the JSON translation tables by ferrolin_text_tables: do not edit.\n"
           "#include \"i18n/Translations.h\"\n\n"
           "#include <string_view>\n\n"
           "namespace {\n\n";
    QStringList names;
    for (int i = 2; i < argc; ++i) {
        const QString argument = QString::fromLocal8Bit(argv[i]);
        const qsizetype equals = argument.indexOf(QLatin1Char('='));
        const QString name = argument.left(equals);
        QFile file(argument.mid(equals + 1));
        if (equals <= 0 || !file.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "ferrolin_text_tables: cannot read %s\n", argv[i]);
            return 1;
        }
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
        if (error.error != QJsonParseError::NoError || !document.isArray()) {
            std::fprintf(stderr, "ferrolin_text_tables: %s is not a JSON array of pairs: %s\n", argv[i],
                         qPrintable(error.errorString()));
            return 1;
        }
        QMap<QString, QString> byKey; // a later pair replaces an earlier one
        for (const auto& value : document.array()) {
            const QJsonArray pair = value.toArray();
            if (pair.size() == 2 && pair.at(0).isString() && pair.at(1).isString())
                byKey.insert(pair.at(0).toString(), pair.at(1).toString());
        }
        std::vector<Pair> pairs;
        for (auto it = byKey.cbegin(); it != byKey.cend(); ++it)
            pairs.push_back({it.key(), it.value()});
        std::sort(pairs.begin(), pairs.end(), [](const Pair& a, const Pair& b) { return less(a.key, b.key); });

        out << "constexpr char16_t " << name << "Text[] =";
        qsizetype offset = 0;
        QStringList entries;
        for (const Pair& pair : pairs) {
            out << "\n    u\"" << literal(pair.key) << "\" u\"" << literal(pair.value) << '"';
            entries << QStringLiteral("{%1, %2, %3, %4}")
                           .arg(offset)
                           .arg(pair.key.size())
                           .arg(offset + pair.key.size())
                           .arg(pair.value.size());
            offset += pair.key.size() + pair.value.size();
        }
        if (pairs.empty())
            out << " u\"\"";
        out << ";\n";
        out << "constexpr Translations::Entry " << name << "Entries[] = {\n    "
            << (entries.isEmpty() ? QStringLiteral("{0, 0, 0, 0}") : entries.join(QStringLiteral(",\n    ")))
            << "};\n"
            << "constexpr Translations::Table " << name << "Table(" << name << "Text, " << name << "Entries, "
            << pairs.size() << ");\n\n";
        names << name;
    }
    out << "} // namespace\n\n"
           "const Translations::Table* Translations::builtIn(std::string_view name) {\n";
    for (const QString& name : names)
        out << "    if (name == \"" << name << "\")\n        return &" << name << "Table;\n";
    out << "    return nullptr;\n}\n";
    out.flush();

    QFile output(QString::fromLocal8Bit(argv[1]));
    if (!output.open(QIODevice::WriteOnly | QIODevice::Truncate) || output.write(code.toUtf8()) < 0) {
        std::fprintf(stderr, "ferrolin_text_tables: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
