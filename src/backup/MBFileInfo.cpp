#include "backup/MBFileInfo.h"

#include "backup/BPlist.h"

#include <QByteArrayView>

#include <array>
#include <cstring>

namespace {

// The walk of parse() straight over the bytes, for the file list's hundreds of thousands of
// records: it reads only the objects on the way to the record's fields and builds no tree. It
// decodes every object the way BPlist does (the same widths, counts, bounds and "last key wins"),
// so it answers as the tree walk does. The one case it leaves to the tree walk is a list whose
// containers may hold more references than the tree walk's budget allows, where that walk gives
// nothing; it says so with `unsure`.
class DirectWalk {
public:
    explicit DirectWalk(QByteArrayView data)
        : m_data(reinterpret_cast<const uchar*>(data.data())), m_size(data.size()) {}

    // The record; nothing when the archive holds none. `unsure` set: no answer, ask the tree walk.
    std::optional<MBFileFields> parse(bool& unsure) {
        unsure = false;
        if (m_size < 41 || std::memcmp(m_data, "bplist", 6) != 0)
            return std::nullopt;
        const qint64 trailer = m_size - 32;
        m_offsetWidth = m_data[trailer + 6];
        m_referenceWidth = m_data[trailer + 7];
        const quint64 objectCount = be(trailer + 8, 8);
        const qint64 top = qint64(be(trailer + 16, 8));
        m_tableStart = qint64(be(trailer + 24, 8));
        if (m_offsetWidth < 1 || m_offsetWidth > 8 || m_referenceWidth < 1 || m_referenceWidth > 8)
            return std::nullopt;
        if (objectCount < 1 || objectCount > quint64(BPlist::maxObjects))
            return std::nullopt;
        m_count = qint64(objectCount);
        qint64 tableEnd = 0;
        if (__builtin_add_overflow(m_tableStart, m_count * m_offsetWidth, &tableEnd) || tableEnd > m_size)
            return std::nullopt;
        if (!withinBudget()) {
            unsure = true;
            return std::nullopt;
        }

        const Object archive = object(top);
        const Object objects = object(lookUp(archive, "$objects"));
        const Object topDict = object(lookUp(archive, "$top"));
        if (objects.type != 0xA || topDict.type != 0xD)
            return std::nullopt;
        const Object rootValue = object(lookUp(topDict, "root"));
        if (rootValue.type != 0x8)
            return std::nullopt;
        const qint64 root = uid(rootValue);
        if (root < 0 || root >= objects.count)
            return std::nullopt;
        const Object record = object(reference(objects, root));
        if (record.type != 0xD)
            return std::nullopt;

        // The record's keys are read once, from the last (which replaces an earlier same key).
        enum Field : size_t { size, protectionClass, mode, lastModified, encryptionKey };
        static constexpr std::array<QByteArrayView, 5> fields{"Size", "ProtectionClass", "Mode", "LastModified",
                                                              "EncryptionKey"};
        std::array<std::optional<qint64>, fields.size()> values;
        for (qint64 k = record.count - 1; k >= 0; --k) {
            const Object key = object(reference(record, k));
            for (size_t f = 0; f < fields.size(); ++f) {
                if (!values[f] && isKey(key, fields[f])) {
                    values[f] = reference(record, record.count + k);
                    break;
                }
            }
        }
        // A field's value, with a UID inside the object table replaced by the object it names.
        const auto field = [&](size_t f) -> std::optional<Object> {
            const Object value = object(values[f].value_or(-1));
            if (value.type == 0x8) {
                const qint64 target = uid(value);
                if (target < 0)
                    return std::nullopt;
                if (target < objects.count)
                    return object(reference(objects, target));
            }
            return value;
        };
        const auto integer = [&](const std::optional<Object>& value) -> std::optional<qint64> {
            if (!value || value->type != 0x1)
                return std::nullopt;
            const qint64 width = value->info == 0 ? 1 : value->info == 1 ? 2 : value->info == 2 ? 4 : 8;
            return qint64(be(value->start, width));
        };
        const auto data = [&](const Object& value) -> std::optional<QByteArrayView> {
            if (value.type != 0x4 || !inside(value.start, value.count))
                return std::nullopt;
            return QByteArrayView(m_data + value.start, value.count);
        };

        MBFileFields info;
        if (const auto value = integer(field(size)))
            info.size = *value;
        if (const auto value = integer(field(protectionClass)))
            info.protectionClass = *value;
        if (const auto value = integer(field(mode)))
            info.mode = *value;
        info.lastModified = integer(field(lastModified));
        if (const auto value = field(encryptionKey)) {
            if (value->type == 0x4)
                info.encKey = data(*value);
            else if (value->type == 0xD)
                info.encKey = data(object(lookUp(*value, "NS.data")));
        }
        return info;
    }

private:
    // An object's marker and where its payload starts; `count` is its element or byte count
    // (containers and data), `type` 0xF for no object (out of range: null in a tree).
    struct Object {
        int type = 0xF;
        int info = 0;
        qint64 start = 0;
        qint64 count = 0;
    };

    bool inside(qint64 position, qint64 count) const {
        return position >= 0 && count >= 0 && position <= m_size && count <= m_size - position;
    }

    quint64 be(qint64 position, qint64 width) const {
        return BPlist::bigEndian(QByteArrayView(m_data, m_size), position, width);
    }

    Object object(qint64 index) const {
        Object result;
        if (index < 0 || index >= m_count)
            return result;
        const qint64 offset = qint64(be(m_tableStart + index * m_offsetWidth, m_offsetWidth));
        if (offset < 0 || offset >= m_size)
            return result;
        const uchar marker = m_data[offset];
        result.type = marker >> 4;
        result.info = marker & 0x0F;
        result.start = offset + 1;
        if (result.type == 0x4 || result.type == 0x5 || result.type == 0x6 || result.type == 0xA ||
            result.type == 0xD) {
            if (result.info < 15) {
                result.count = result.info;
            } else if (result.start >= m_size) {
                result.count = 15;
            } else {
                const qint64 width = qint64(1) << (m_data[result.start] & 0x0F);
                result.count = qint64(be(result.start + 1, width));
                result.start += 1 + width;
            }
        }
        // A container beyond the bounds of BPlist decodes to null.
        if ((result.type == 0xA || result.type == 0xD) &&
            (result.count < 0 || result.count > BPlist::maxContainerCount))
            result.type = 0xF;
        return result;
    }

    qint64 uid(const Object& value) const { return qint64(be(value.start, value.info + 1)); }

    qint64 reference(const Object& container, qint64 k) const {
        return qint64(be(container.start + k * m_referenceWidth, m_referenceWidth));
    }

    // Whether `name` is a string equal to the ASCII `key`, as BPlist decodes strings.
    bool isKey(const Object& name, QByteArrayView key) const {
        if (name.type == 0x5) {
            if (!inside(name.start, name.count))
                return false;
            // Decoding UTF-8 drops a leading byte-order mark.
            qint64 start = name.start;
            qint64 count = name.count;
            if (count >= 3 && std::memcmp(m_data + start, "\xEF\xBB\xBF", 3) == 0) {
                start += 3;
                count -= 3;
            }
            return count == key.size() && std::memcmp(m_data + start, key.data(), size_t(key.size())) == 0;
        }
        if (name.type != 0x6 || name.count != key.size() || !inside(name.start, name.count * 2))
            return false;
        for (qsizetype i = 0; i < key.size(); ++i) {
            if (m_data[name.start + 2 * i] != 0 || m_data[name.start + 2 * i + 1] != uchar(key[i]))
                return false;
        }
        return true;
    }

    // The value of the last `key` of a dictionary (a later key replaces an earlier one); -1 for
    // none or another kind.
    qint64 lookUp(const Object& dict, QByteArrayView key) const {
        if (dict.type != 0xD)
            return -1;
        for (qint64 k = dict.count - 1; k >= 0; --k) {
            if (isKey(object(reference(dict, k)), key))
                return reference(dict, dict.count + k);
        }
        return -1;
    }

    // The tree walk gives nothing once it follows more references than (maxDepth + 1) per byte.
    // It decodes each object at most once per depth, so when all containers together hold no more
    // references than the data has bytes (plus one), it never runs out.
    bool withinBudget() const {
        qint64 references = 0;
        for (qint64 index = 0; index < m_count; ++index) {
            // Most objects are no container: their marker alone tells.
            const qint64 offset = qint64(be(m_tableStart + index * m_offsetWidth, m_offsetWidth));
            if (offset < 0 || offset >= m_size || (m_data[offset] >> 4 != 0xA && m_data[offset] >> 4 != 0xD))
                continue;
            const Object value = object(index);
            if (value.type == 0xA)
                references += value.count;
            else if (value.type == 0xD)
                references += 2 * value.count;
            if (references > m_size + 1)
                return false;
        }
        return true;
    }

    const uchar* m_data;
    qint64 m_size;
    int m_offsetWidth = 0;
    int m_referenceWidth = 0;
    qint64 m_count = 0;
    qint64 m_tableStart = 0;
};

} // namespace

std::optional<MBFileFields> MBFileInfo::fields(QByteArrayView data, bool& unsure) {
    return DirectWalk(data).parse(unsure);
}

MBFileInfo MBFileInfo::of(const MBFileFields& fields) {
    MBFileInfo info;
    info.size = fields.size;
    info.protectionClass = fields.protectionClass;
    info.mode = fields.mode;
    if (fields.lastModified)
        info.mtime = QDateTime::fromSecsSinceEpoch(*fields.lastModified, Qt::UTC);
    if (fields.encKey)
        info.encKey = fields.encKey->toByteArray();
    return info;
}

std::optional<MBFileInfo> MBFileInfo::parse(const QByteArray& data) {
    bool unsure = false;
    const std::optional<MBFileFields> direct = fields(data, unsure);
    if (unsure)
        return parseTree(data);
    return direct ? std::optional(of(*direct)) : std::nullopt;
}

std::optional<MBFileInfo> MBFileInfo::parseTree(const QByteArray& data) {
    const std::optional<BPlist> plist = BPlist::parse(data);
    if (!plist)
        return std::nullopt;
    const PV archive = plist->object(plist->top(), 0);
    const PV* objectsValue = archive.find(QStringLiteral("$objects"));
    const PV* topValue = archive.find(QStringLiteral("$top"));
    const PV::Array* objects = objectsValue != nullptr ? objectsValue->arrayValue() : nullptr;
    if (objects == nullptr || topValue == nullptr || topValue->dictValue() == nullptr)
        return std::nullopt;
    const PV* rootValue = topValue->find(QStringLiteral("root"));
    const std::optional<qint64> root = rootValue != nullptr ? rootValue->uidValue() : std::nullopt;
    const qint64 objectCount = static_cast<qint64>(objects->size());
    if (!root || *root < 0 || *root >= objectCount)
        return std::nullopt;
    const PV& record = (*objects)[static_cast<size_t>(*root)];
    if (record.dictValue() == nullptr)
        return std::nullopt;

    // A field's value, with a UID inside the object table replaced by the object it names (one
    // step). A negative UID gives nothing; one past the table stays a UID and fails its type.
    const auto field = [&](const char* key) -> std::optional<PV> {
        const PV* value = record.find(QLatin1String(key));
        if (value == nullptr)
            return std::nullopt;
        if (const std::optional<qint64> uid = value->uidValue()) {
            if (*uid < 0)
                return std::nullopt;
            if (*uid < objectCount)
                return (*objects)[static_cast<size_t>(*uid)];
        }
        return *value;
    };

    MBFileInfo info;
    if (const auto value = field("Size"); value && value->intValue())
        info.size = *value->intValue();
    if (const auto value = field("ProtectionClass"); value && value->intValue())
        info.protectionClass = *value->intValue();
    if (const auto value = field("Mode"); value && value->intValue())
        info.mode = *value->intValue();
    if (const auto value = field("LastModified"); value && value->intValue())
        info.mtime = QDateTime::fromSecsSinceEpoch(*value->intValue(), Qt::UTC);
    if (const auto value = field("EncryptionKey")) {
        if (const QByteArray* bytes = value->dataValue()) {
            info.encKey = *bytes;
        } else if (const PV* inner = value->find(QStringLiteral("NS.data"))) {
            if (const QByteArray* innerBytes = inner->dataValue())
                info.encKey = *innerBytes;
        }
    }
    return info;
}
