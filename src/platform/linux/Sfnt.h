#pragma once
// Fonts put together from their tables: an sfnt file (TrueType, or OpenType around CFF outlines)
// of the tables given, in the order and with the directory the format asks for.

#include <QByteArray>
#include <QList>
#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <utility>

namespace Sfnt {

using Table = std::pair<quint32, QByteArray>; // a tag and its bytes

inline quint32 tag(const char (&name)[5]) {
    return qFromBigEndian<quint32>(name);
}

inline void put16(QByteArray& out, quint16 value) {
    const quint16 big = qToBigEndian(value);
    out.append(reinterpret_cast<const char*>(&big), 2);
}

inline void put32(QByteArray& out, quint32 value) {
    const quint32 big = qToBigEndian(value);
    out.append(reinterpret_cast<const char*>(&big), 4);
}

inline quint32 checksum(const QByteArray& table) {
    quint32 sum = 0;
    for (qsizetype i = 0; i < table.size(); i += 4) {
        uchar word[4] = {};
        std::memcpy(word, table.constData() + i, size_t(std::min<qsizetype>(4, table.size() - i)));
        sum += qFromBigEndian<quint32>(word);
    }
    return sum;
}

// The file of `tables`, empty when there are none.
inline QByteArray file(QList<Table> tables) {
    if (tables.isEmpty())
        return {};
    std::sort(tables.begin(), tables.end(), [](const Table& a, const Table& b) { return a.first < b.first; });
    const bool cff =
        std::any_of(tables.cbegin(), tables.cend(), [](const Table& t) { return t.first == tag("CFF "); });
    const auto count = quint16(tables.size());
    quint16 power = 1, log = 0;
    while (power * 2 <= count) {
        power *= 2;
        ++log;
    }
    QByteArray out;
    put32(out, cff ? tag("OTTO") : 0x00010000);
    put16(out, count);
    put16(out, quint16(power * 16));
    put16(out, log);
    put16(out, quint16(count * 16 - power * 16));
    quint32 offset = 12 + 16 * quint32(count);
    for (const auto& [name, table] : tables) {
        put32(out, name);
        put32(out, checksum(table));
        put32(out, offset);
        put32(out, quint32(table.size()));
        offset += (quint32(table.size()) + 3) & ~3u;
    }
    for (const auto& [name, table] : tables) {
        out.append(table);
        out.append(QByteArray((4 - table.size() % 4) % 4, '\0'));
    }
    return out;
}

} // namespace Sfnt
