#include "photos/CopyHistory.h"

#include "photos/PhotoBackupFolder.h"
#include "platform/CameraDevices.h"
#include "platform/Paths.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>
#include <optional>

namespace {

struct History {
    QSet<QString> keys;
    qint64 unsaved = 0;
};

std::optional<History>& storage() {
    static std::optional<History> history;
    return history;
}

History& history() {
    auto& loaded = storage();
    if (!loaded) {
        loaded.emplace();
        QFile file(CopyHistory::filePath());
        if (file.open(QIODevice::ReadOnly)) {
            const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
            if (document.isArray()) {
                QSet<QString> keys;
                bool strings = true;
                for (const QJsonValue& value : document.array()) {
                    if (!value.isString()) {
                        strings = false;
                        break;
                    }
                    keys.insert(value.toString());
                }
                if (strings)
                    loaded->keys = std::move(keys);
            }
        }
    }
    return *loaded;
}

} // namespace

namespace CopyHistory {

QString filePath() {
    static const QString path = [] {
        QDir().mkpath(Paths::appFolder());
        return QDir(Paths::appFolder()).filePath(QStringLiteral("copied-history.json"));
    }();
    return path;
}

QString key(const QString& device, const QString& fileName, qint64 size, const QDateTime& created) {
    qint64 seconds = 0;
    if (created.isValid()) {
        const double exact = double(created.toMSecsSinceEpoch()) / 1000.0;
        if (std::isfinite(exact) && std::fabs(exact) < 4'000'000'000.0)
            seconds = static_cast<qint64>(std::trunc(exact));
    }
    return device + QLatin1Char('|') + fileName + QLatin1Char('|') + QString::number(size) +
           QLatin1Char('|') + QString::number(seconds);
}

QString key(const QString& device, const CameraMediaFile& file) {
    return key(device, file.name, file.size, file.creationDate);
}

bool contains(const QString& key) {
    return history().keys.contains(key);
}

void record(const QString& key) {
    History& h = history();
    if (h.keys.contains(key))
        return;
    h.keys.insert(key);
    if (++h.unsaved >= 50)
        save();
}

void save() {
    History& h = history();
    h.unsaved = 0;
    QJsonArray array;
    for (const QString& key : h.keys)
        array.append(key);
    PhotoBackupFolder::writeAtomically(filePath(), QJsonDocument(array).toJson(QJsonDocument::Compact));
}

void reset() {
    history().keys.clear();
    save();
}

void reloadForTesting() {
    storage().reset();
}

} // namespace CopyHistory
