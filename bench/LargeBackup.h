#pragma once
// The large encrypted backup of the backup benchmarks: 200,000 files spread over the domains a
// phone fills, under paths as long as phones write them. A third of the files are the camera
// roll's (photos and videos under Media/DCIM, with the thumbnails and edits of Media/PhotoData
// beside them); the rest are WhatsApp's shared store, app containers, the home and media domains
// and a tail of smaller domains. Dates spread over several years in no order, so that sorting
// the photos has work to do. The stored files are not written: the benchmarks only list them.
// Include after SyntheticBackup.cpp.

#include <QChar>
#include <QDir>
#include <QString>

#include <array>

namespace LargeBackup {

constexpr int rowCount = 200'000;

// A UUID-like name drawn from `seed`, as phones name attachments and cached files.
inline QString uuid(quint64 seed) {
    quint64 x = seed * 0x9E3779B97F4A7C15ull + 0x632BE59BD9B4E019ull;
    QString hex;
    for (int round = 0; round < 2; ++round) {
        x ^= x >> 31;
        x *= 0xBF58476D1CE4E5B9ull;
        x ^= x >> 29;
        hex += QStringLiteral("%1").arg(x, 16, 16, QChar('0')).toUpper();
    }
    return hex.left(8) + '-' + hex.mid(8, 4) + '-' + hex.mid(12, 4) + '-' + hex.mid(16, 4) + '-' +
           hex.mid(20, 12);
}

// The domain and relative path of file `i`.
inline std::pair<QString, QString> place(int i) {
    static const std::array<QString, 6> apps{"com.burbn.instagram",    "ph.telegra.Telegraph",
                                             "com.spotify.client",     "com.google.Gmail",
                                             "com.facebook.Messenger", "net.whatsapp.WhatsApp"};
    static const std::array<QString, 4> extensions{"jpg", "mp4", "opus", "pdf"};
    const QString id = uuid(quint64(i));
    // Phones number their shots on and start a new folder every thousand.
    const QString folder = QString::number(100 + i / 1000) + "APPLE";
    const QString image = QStringLiteral("IMG_%1").arg(i % 10'000, 4, 10, QChar('0'));
    switch (i % 10) {
    case 0:
    case 1:
        return {"CameraRollDomain", "Media/DCIM/" + folder + "/" + image + (i % 20 == 1 ? ".MOV" : ".HEIC")};
    case 2:
        return {"CameraRollDomain",
                i % 4 == 0 ? "Media/PhotoData/Thumbnails/V2/DCIM/" + folder + "/" + image + ".HEIC/5005.JPG"
                           : "Media/PhotoData/Mutations/DCIM/" + folder + "/" + image +
                                 "/Adjustments/FullSizeRender.jpg"};
    case 3:
        return {"CameraRollDomain", "Media/DCIM/" + folder + "/" + image + ".JPG"};
    case 4:
    case 5:
        return {"AppDomainGroup-group.net.whatsapp.WhatsApp.shared",
                QStringLiteral("Message/Media/336%1@s.whatsapp.net/%2/%3/%4.%5")
                    .arg(10'000'000 + i % 300)
                    .arg(id.at(0))
                    .arg(id.at(1))
                    .arg(id.toLower(), extensions[size_t(i / 10) % extensions.size()])};
    case 6:
    case 7: {
        const QString& app = apps[size_t(i / 10) % apps.size()];
        return {"AppDomain-" + app, "Library/Caches/" + app + "/fsCachedData/" + id};
    }
    case 8:
        return i % 3 == 0
                   ? std::pair<QString, QString>{"HomeDomain",
                                                 "Library/Preferences/com.apple." + id.toLower() + ".plist"}
                   : std::pair<QString, QString>{"MediaDomain",
                                                 "Library/SMS/Attachments/" + id.mid(2, 2).toLower() + "/" +
                                                     id.mid(4, 2) + "/" + id + "/" + image + ".heic"};
    default:
        return {QStringLiteral("AppDomainPlugin-com.apple.widget%1").arg(i % 50),
                "Library/Preferences/" + id + ".plist"};
    }
}

// The folder of writeFlat()'s backup that holds its files, and its domain.
inline const QString flatDomain = QStringLiteral("AppDomainGroup-group.net.whatsapp.WhatsApp.shared");
inline const QString flatFolder = QStringLiteral("Message/Media");

// A plain backup whose files all lie in one folder, as a chat app's media pile up: `count` files
// named as phones and chat apps name them (camera numbers, UUIDs, dated voice notes), in no order.
inline PhoneBackup writeFlat(const QString& folder, int count) {
    static const std::array<QString, 4> extensions{"jpg", "mp4", "opus", "pdf"};
    SyntheticBackup synthetic(false);
    synthetic.files.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        const quint64 scrambled = quint64(i) * 7'919 % quint64(count);
        SyntheticBackup::File file;
        file.domain = flatDomain;
        QString name;
        switch (i % 3) {
        case 0:
            name = QStringLiteral("IMG_%1.JPG").arg(scrambled);
            break;
        case 1:
            name = uuid(scrambled).toLower() + "." + extensions[size_t(i / 3) % extensions.size()];
            break;
        default:
            name = QStringLiteral("PTT-2023%1-WA%2.opus")
                       .arg(scrambled % 1231, 4, 10, QChar('0'))
                       .arg(scrambled);
            break;
        }
        file.path = flatFolder + "/" + name;
        file.recordedSize = 10'000 + i;
        file.mtime = QDateTime::fromSecsSinceEpoch(1'600'000'000 + qint64(scrambled) * 61, Qt::UTC);
        file.stored = false;
        synthetic.files.push_back(std::move(file));
    }
    return synthetic.write(folder);
}

inline PhoneBackup write(const QString& folder) {
    SyntheticBackup synthetic(true);
    synthetic.files.reserve(rowCount);
    for (int i = 0; i < rowCount; ++i) {
        SyntheticBackup::File file;
        std::tie(file.domain, file.path) = place(i);
        file.content = QByteArray(1, 'x');
        file.recordedSize = 1'500'000 + i;
        file.mtime = QDateTime::fromSecsSinceEpoch(1'500'000'000 + qint64(i) * 7'919 % 200'000'000, Qt::UTC);
        file.stored = false;
        synthetic.files.push_back(std::move(file));
    }
    return synthetic.write(folder);
}

} // namespace LargeBackup
