#include "photos/PhotoBackupFolder.h"

#include "platform/Clock.h"
#include "platform/FileNames.h"
#include "platform/FileStatus.h"
#include "platform/Paths.h"
#include "platform/Settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>

namespace PhotoBackupFolder {

QString current() {
    const auto stored = Settings::stringValue(QString::fromLatin1(settingKey));
    if (stored && !stored->isEmpty())
        return *stored;
    return Paths::photoBackupDefault();
}

QString monthName(const std::optional<QDateTime>& date) {
    if (!date || !date->isValid())
        return QStringLiteral("Date-inconnue");
    const QDate local = date->toLocalTime().date();
    const int thisYear = Clock::now().toLocalTime().date().year();
    if (local.year() <= 1989 || local.year() > thisYear + 1)
        return QStringLiteral("Date-inconnue");
    return QStringLiteral("%1-%2")
        .arg(local.year(), 4, 10, QLatin1Char('0'))
        .arg(local.month(), 2, 10, QLatin1Char('0'));
}

QString suffixedName(const QString& name, const QString& suffix) {
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // The base gives way to the number and the extension.
    if (dot < 0)
        return FileNames::fitted(name, u'-' + suffix);
    return FileNames::fitted(QStringView(name).left(dot), u'-' + suffix + name.mid(dot));
}

QString diskName(const QString& name, qint64 position) {
    QString cleaned = name;
    for (QChar& c : cleaned)
        if (c == QLatin1Char('/') || c.unicode() < 0x20 || c.unicode() == 0x7f)
            c = QLatin1Char('_');
    if (cleaned.isEmpty() || cleaned == QLatin1String(".") || cleaned == QLatin1String(".."))
        return QStringLiteral("fichier-") + QString::number(position);
    return cleaned;
}

QString freeName(const QString& folder, const QString& name) {
    // By the names' own bytes: a name that is not UTF-8 is taken like any other.
    const QDir dir(folder);
    if (!FileStatus::of(dir.filePath(name)))
        return name;
    for (int number = 2;; ++number) {
        const QString candidate = suffixedName(name, QString::number(number));
        if (!FileStatus::of(dir.filePath(candidate)))
            return candidate;
    }
}

QSet<QString> ignoreList(const QString& folder) {
    QFile file(QDir(folder).filePath(QStringLiteral(".Ferrolin-ignores.json")));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    if (!document.isArray())
        return {};
    QSet<QString> result;
    for (const QJsonValue& value : document.array()) {
        if (!value.isString())
            return {};
        result.insert(value.toString());
    }
    return result;
}

bool writeAtomically(const QString& path, const QByteArray& bytes) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(bytes);
    return file.commit();
}

} // namespace PhotoBackupFolder
