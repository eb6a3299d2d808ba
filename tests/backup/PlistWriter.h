/*
 * Each added object is encoded at once and appended to a list, and the index it gets there is what
 * arrays, dictionaries and build() take as a reference to it. build() then joins the header, the
 * objects, their offset table and the trailer. refSize is read when a container is encoded, so it
 * must be set before the first array or dictionary, while offsetWidth and the optional trailer
 * fields count only in build(). References and widths are not checked.
 */
#pragma once
// Writes binary property lists object by object, with every width and trailer field under the
// test's control, so that both well-formed and broken files can be made.

#include <QByteArray>
#include <QString>

#include <cstring>
#include <optional>
#include <utility>
#include <vector>

class PlistWriter {
public:
    int refSize = 1;
    int offsetWidth = 1;

    // Trailer fields that replace the computed ones.
    std::optional<quint64> objectCount;
    std::optional<quint64> tableStart;
    std::optional<int> offsetWidthField;
    std::optional<int> refSizeField;

    int next() const { return int(m_objects.size()); }

    // Takes bytes that are already encoded, even malformed ones; the other adders end here, so
    // they return an index too.
    int raw(const QByteArray& encoded) {
        m_objects.push_back(encoded);
        return next() - 1;
    }
    int boolean(bool value) { return raw(QByteArray(1, value ? '\x09' : '\x08')); }
    // The nibble is the power of two of the byte width: 3 writes marker 0x13 and 8 bytes, 0 writes
    // 0x10 and one byte, so -5 becomes 0xFB.
    int integer(qint64 value, int widthNibble = 3) {
        return raw(QByteArray(1, char(0x10 | widthNibble)) + be(quint64(value), 1 << widthNibble));
    }
    int real(double value) {
        quint64 bits = 0;
        std::memcpy(&bits, &value, 8);
        return raw(QByteArray(1, '\x23') + be(bits, 8));
    }
    int string(const QByteArray& utf8) { return raw(marker(0x5, utf8.size()) + utf8); }
    int utf16(const QString& text) {
        QByteArray bytes;
        for (QChar c : text)
            bytes += be(c.unicode(), 2);
        return raw(marker(0x6, text.size()) + bytes);
    }
    int data(const QByteArray& bytes) { return raw(marker(0x4, bytes.size()) + bytes); }
    // The marker holds the width minus one, so 8 bytes give 0x87.
    int uid(quint64 value, int width = 1) {
        return raw(QByteArray(1, char(0x80 | (width - 1))) + be(value, width));
    }
    int array(const std::vector<qint64>& refs) {
        QByteArray out = marker(0xA, qint64(refs.size()));
        for (qint64 r : refs)
            out += be(quint64(r), refSize);
        return raw(out);
    }
    // The format wants the key references together before the value references, hence two loops.
    int dict(const std::vector<std::pair<qint64, qint64>>& pairs) {
        QByteArray out = marker(0xD, qint64(pairs.size()));
        for (const auto& pair : pairs)
            out += be(quint64(pair.first), refSize);
        for (const auto& pair : pairs)
            out += be(quint64(pair.second), refSize);
        return raw(out);
    }

    QByteArray build(qint64 top = 0) const {
        QByteArray out("bplist00");
        std::vector<quint64> offsets;
        for (const QByteArray& object : m_objects) {
            offsets.push_back(quint64(out.size()));
            out += object;
        }
        const quint64 start = quint64(out.size());
        for (quint64 offset : offsets)
            out += be(offset, offsetWidth);
        // These six bytes, the two widths and three 8-byte numbers make up the 32-byte trailer.
        out += QByteArray(6, '\0');
        out += char(offsetWidthField.value_or(offsetWidth));
        out += char(refSizeField.value_or(refSize));
        out += be(objectCount.value_or(offsets.size()), 8);
        out += be(quint64(top), 8);
        out += be(tableStart.value_or(start), 8);
        return out;
    }

    // Big-endian. Bytes that do not fit are dropped, so 0x1234 in one byte leaves 0x34; widths
    // over 8 get leading zeros.
    static QByteArray be(quint64 value, int width) {
        QByteArray out(width, '\0');
        for (int i = width - 1; i >= 0 && width - 1 - i < 8; --i) {
            out[i] = char(value & 0xFF);
            value >>= 8;
        }
        return out;
    }

    // A type marker with its count, the count following as an integer object when it is 15 or more.
    static QByteArray marker(int type, qint64 count) {
        // A count of 4 with type 5 gives 0x54; a count of 40 with type 4 gives 0x4F 0x10 0x28.
        if (count < 15)
            return QByteArray(1, char((type << 4) | int(count)));
        const int nibble = count <= 0xFF ? 0 : count <= 0xFFFF ? 1 : count <= 0xFFFFFFFF ? 2 : 3;
        return QByteArray(1, char((type << 4) | 0x0F)) + char(0x10 | nibble) +
               be(quint64(count), 1 << nibble);
    }

private:
    std::vector<QByteArray> m_objects;
};
