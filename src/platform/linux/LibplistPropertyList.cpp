// Reading and writing property lists with libplist.
#include "platform/PropertyList.h"

#include <QDateTime>

#include <plist/plist.h>

#include <climits>
#include <cstdlib>
#include <memory>

namespace {

// Property-list dates count seconds from 1 January 2001 UTC.
constexpr qint64 referenceEpoch = 978307200;

// plist_t is a plain void pointer, so the smart pointer needs this deleter. Freeing a root frees
// its whole tree, so only a root may be held this way, not a node that already belongs to an array
// or dictionary.
struct PlistFree {
    void operator()(plist_t node) const { plist_free(node); }
};
using Plist = std::unique_ptr<void, PlistFree>;

// Reads `size` bytes at `at` as a big-endian number; false when they lie outside the data.
bool readNumber(QByteArrayView data, quint64 at, quint64 size, quint64& value) {
    // The last test subtracts instead of computing at + size, which could wrap around for a huge
    // offset read from a damaged list. The test before it guarantees that the subtraction cannot
    // go below zero.
    if (size == 0 || size > 8 || at > quint64(data.size()) || size > quint64(data.size()) - at)
        return false;
    value = 0;
    // The bytes 01 02 give 1, then 1 * 256 + 2 = 258.
    for (quint64 i = 0; i < size; ++i)
        value = (value << 8) | quint8(data[qsizetype(at + i)]);
    return true;
}

// The element count of the object whose marker is at `at`, and where its contents start.
bool readCount(QByteArrayView data, quint64 at, quint64& count, quint64& start) {
    quint64 marker = 0;
    if (!readNumber(data, at, 1, marker))
        return false;
    // A low half below 15 is the count itself: marker 0xD3 is a dictionary of 3 pairs whose
    // contents start at the next byte.
    if ((marker & 0x0F) != 0x0F) {
        count = marker & 0x0F;
        start = at + 1;
        return true;
    }
    quint64 intMarker = 0;
    if (!readNumber(data, at + 1, 1, intMarker) || (intMarker & 0xF0) != 0x10 || (intMarker & 0x0F) > 3)
        return false;
    // The integer's low half is the power of two of its length in bytes. For DF 11 01 00, 0x11
    // gives 2 bytes, the count is 256 and the contents start at at + 4.
    const quint64 size = quint64(1) << (intMarker & 0x0F);
    start = at + 2 + size;
    return readNumber(data, at + 2, size, count);
}

// Whether a binary property list names a dictionary key with a NUL character. The library
// accepts such a key, then cuts it short (ASCII) or stops the whole program with a failed
// assertion (UTF-16) when it is read, so these lists are refused before they reach it. Anything this scan cannot follow is left to
// the library's own checks; a list whose objects overlap so much that the scan would exceed a
// few reads per byte counts as having one (a genuine list needs about one).
bool hasNulKey(QByteArrayView data) {
    constexpr qsizetype trailerSize = 32;
    // An XML list lacks this header and so passes the scan untouched. The size test also keeps the
    // trailer's offset below from going negative.
    if (!data.startsWith("bplist00") || data.size() < 8 + trailerSize)
        return false;
    const quint64 trailer = quint64(data.size() - trailerSize);
    quint64 offsetSize = 0, refSize = 0, objects = 0, table = 0;
    if (!readNumber(data, trailer + 6, 1, offsetSize) || !readNumber(data, trailer + 7, 1, refSize) ||
        !readNumber(data, trailer + 8, 8, objects) || !readNumber(data, trailer + 24, 8, table))
        return false;
    // Each object takes at least one byte, so a count above the data's size is false. Refusing it
    // here also bounds the outer loop, which spends nothing from the budget.
    if (offsetSize == 0 || refSize == 0 || objects > quint64(data.size()))
        return false;
    // Turns an object's number into its offset through the table. A number out of range fails
    // here, so a bad key reference is skipped by the caller.
    const auto offsetOf = [&](quint64 object, quint64& offset) {
        return object < objects && readNumber(data, table + object * offsetSize, offsetSize, offset);
    };
    // The budget is shared by all dictionaries: 1000 bytes of data allow 8000 steps, a step being
    // one key or one character. Without it, many dictionaries pointing at the same long key would
    // multiply the work.
    qint64 budget = 8 * data.size();
    for (quint64 object = 0; object < objects; ++object) {
        quint64 at = 0, marker = 0, count = 0, start = 0;
        if (!offsetOf(object, at) || !readNumber(data, at, 1, marker) || (marker >> 4) != 0xD ||
            !readCount(data, at, count, start) || count > quint64(data.size()))
            continue;
        // A dictionary's contents are all its key references followed by all its value references,
        // so the first count references are the keys and the values are not looked at.
        for (quint64 k = 0; k < count; ++k) {
            if (--budget < 0)
                return true;
            quint64 keyRef = 0, keyAt = 0, keyMarker = 0, length = 0, chars = 0;
            if (!readNumber(data, start + k * refSize, refSize, keyRef) || !offsetOf(keyRef, keyAt) ||
                !readNumber(data, keyAt, 1, keyMarker) || !readCount(data, keyAt, length, chars))
                continue;
            // The high half of the marker tells the string's kind, and the length counts
            // characters, not bytes: 0x62 is two UTF-16 units in four bytes.
            const quint64 unit = (keyMarker >> 4) == 0x5 ? 1 : (keyMarker >> 4) == 0x6 ? 2 : 0;
            if (unit == 0 || length > quint64(data.size()))
                continue;
            for (quint64 c = 0; c < length; ++c) {
                if (--budget < 0)
                    return true;
                quint64 value = 1;
                // A UTF-16 unit is tested as a whole, so the zero high byte of 0x0041 ("A") is not
                // taken for a NUL.
                if (readNumber(data, chars + c * unit, unit, value) && value == 0)
                    return true;
            }
        }
    }
    return false;
}

// Copies a node and, by recursion, all below it into Qt values, so the result outlives the tree.
// One node of a type not handled here makes the whole conversion yield no value, rather than a
// result with a gap.
std::optional<QVariant> toVariant(plist_t node) {
    switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
        uint8_t value = 0;
        plist_get_bool_val(node, &value);
        return QVariant(value != 0);
    }
    case PLIST_UINT: {
        uint64_t value = 0;
        plist_get_uint_val(node, &value);
        return QVariant(static_cast<qint64>(value));
    }
    case PLIST_REAL: {
        double value = 0;
        plist_get_real_val(node, &value);
        return QVariant(value);
    }
    case PLIST_STRING:
    case PLIST_KEY: {
        uint64_t length = 0;
        // The text still belongs to the node and must not be freed here; fromUtf8 makes the copy.
        const char* text = plist_get_string_ptr(node, &length);
        return QVariant(QString::fromUtf8(text, text != nullptr ? static_cast<qsizetype>(length) : 0));
    }
    case PLIST_DATA: {
        uint64_t length = 0;
        const char* bytes = plist_get_data_ptr(node, &length);
        return QVariant(QByteArray(bytes, bytes != nullptr ? static_cast<qsizetype>(length) : 0));
    }
    case PLIST_DATE: {
        int32_t seconds = 0;
        int32_t micros = 0;
        plist_get_date_val(node, &seconds, &micros);
        // Microseconds are cut to milliseconds: 1 second and 500000 microseconds give 978307201500
        // ms since 1970.
        const qint64 ms = (referenceEpoch + seconds) * 1000 + micros / 1000;
        return QVariant(QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC));
    }
    // A UID becomes a plain integer, so written back it is an integer and no longer a UID.
    case PLIST_UID: {
        uint64_t value = 0;
        plist_get_uid_val(node, &value);
        return QVariant(static_cast<qint64>(value));
    }
    case PLIST_ARRAY: {
        QVariantList list;
        const uint32_t count = plist_array_get_size(node);
        list.reserve(count);
        for (uint32_t i = 0; i < count; ++i) {
            auto item = toVariant(plist_array_get_item(node, i));
            if (!item)
                return std::nullopt;
            list.append(std::move(*item));
        }
        return QVariant(list);
    }
    case PLIST_DICT: {
        QVariantMap map;
        plist_dict_iter iter = nullptr;
        plist_dict_new_iter(node, &iter);
        if (iter == nullptr)
            return QVariant(map);
        for (;;) {
            char* key = nullptr;
            plist_t value = nullptr;
            plist_dict_next_item(node, iter, &key, &value);
            // A null value marks the end of the dictionary. Each key handed out is the caller's to
            // free, as is the iterator, hence the frees on every way out.
            if (value == nullptr) {
                std::free(key);
                break;
            }
            const QString name = QString::fromUtf8(key);
            std::free(key);
            auto item = toVariant(value);
            if (!item) {
                std::free(iter);
                return std::nullopt;
            }
            // The map sorts by key, so the dictionary's own order is not kept, and a repeated key
            // keeps its last value.
            map.insert(name, std::move(*item));
        }
        std::free(iter);
        return QVariant(map);
    }
    default:
        return std::nullopt;
    }
}

// Builds a tree that the caller owns, or returns null if the value or anything nested in it has a
// type or date that cannot be stored.
plist_t fromVariant(const QVariant& value) {
    switch (value.typeId()) {
    case QMetaType::Bool:
        return plist_new_bool(value.toBool() ? 1 : 0);
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return plist_new_uint(static_cast<uint64_t>(value.toLongLong()));
    case QMetaType::Double:
        return plist_new_real(value.toDouble());
    case QMetaType::QString:
        return plist_new_string(value.toString().toUtf8().constData());
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        return plist_new_data(bytes.constData(), static_cast<uint64_t>(bytes.size()));
    }
    case QMetaType::QDateTime: {
        const qint64 ms = value.toDateTime().toMSecsSinceEpoch() - referenceEpoch * 1000;
        // Rounds down, also before 2001, so that the remainder is never negative: -1500 ms gives
        // -2 seconds and 500000 microseconds. Plain division would give -1 and a negative
        // remainder.
        const qint64 seconds = ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
        // The library takes seconds as a 32-bit number, which reaches about 68 years either side
        // of 2001.
        if (seconds < INT32_MIN || seconds > INT32_MAX)
            return nullptr;
        return plist_new_date(static_cast<int32_t>(seconds),
                              static_cast<int32_t>((ms - seconds * 1000) * 1000));
    }
    case QMetaType::QVariantList: {
        plist_t array = plist_new_array();
        for (const QVariant& item : value.toList()) {
            plist_t node = fromVariant(item);
            if (node == nullptr) {
                // The array owns the nodes appended so far, so freeing it frees them too; the
                // dictionary below works the same way.
                plist_free(array);
                return nullptr;
            }
            plist_array_append_item(array, node);
        }
        return array;
    }
    case QMetaType::QVariantMap: {
        plist_t dict = plist_new_dict();
        const QVariantMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            plist_t node = fromVariant(it.value());
            if (node == nullptr) {
                plist_free(dict);
                return nullptr;
            }
            plist_dict_set_item(dict, it.key().toUtf8().constData(), node);
        }
        return dict;
    }
    default:
        return nullptr;
    }
}

// The value written by one of the library's writers, whose buffer its own function frees.
QByteArray written(const QVariant& value, void (*write)(plist_t, char**, uint32_t*), void (*release)(char*)) {
    const Plist root(fromVariant(value));
    // A value that cannot be stored gives an empty result, which is how callers of toXml and
    // toBinary learn of it.
    if (!root)
        return {};
    char* buffer = nullptr;
    uint32_t length = 0;
    write(root.get(), &buffer, &length);
    // Copied by length, since binary output holds zero bytes, and before the buffer is released.
    const QByteArray out(buffer, static_cast<qsizetype>(length));
    release(buffer);
    return out;
}

} // namespace

namespace PropertyList {

std::optional<QVariant> parse(const QByteArray& data) {
    // The library takes the length as 32 bits, so larger data would be cut by the cast below. The
    // key scan has to come before the library sees the data.
    if (data.isEmpty() || data.size() > UINT32_MAX || hasNulKey(data))
        return std::nullopt;
    plist_t root = nullptr;
    plist_from_memory(data.constData(), static_cast<uint32_t>(data.size()), &root);
    if (root == nullptr)
        return std::nullopt;
    // Takes ownership before the conversion, so the tree is freed whether or not toVariant
    // succeeds.
    const Plist owner(root);
    return toVariant(root);
}

QByteArray toXml(const QVariant& value) {
    return written(value, plist_to_xml, plist_to_xml_free);
}

QByteArray toBinary(const QVariant& value) {
    return written(value, plist_to_bin, plist_to_bin_free);
}

} // namespace PropertyList
