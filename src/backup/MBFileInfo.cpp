#include "backup/MBFileInfo.h"

#include "backup/BPlist.h"

std::optional<MBFileInfo> MBFileInfo::parse(const QByteArray& data) {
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
