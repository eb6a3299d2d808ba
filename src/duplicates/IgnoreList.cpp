/*
 * Turns the places of trashed files into a folder's saved list and back. Adding is a full rewrite:
 * remember reads the old entries, appends the new relative paths, and leaves encode to compose,
 * deduplicate and sort them all before the file is replaced. Nothing is kept in memory between
 * calls.
 */
#include "duplicates/IgnoreList.h"
#include "platform/FileNames.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>

#include <algorithm>
#include <set>
#include <string>

namespace {

// Texts in composed form, ordered by Unicode code points (UTF-16 order differs above U+FFFF).
using Entries = std::set<std::u32string>;

// Composing makes two spellings of a name one entry: e followed by U+0301 becomes U+00E9, so the
// set holds it once.
std::u32string composed(const QString& text) {
    const QList<uint> points = text.normalized(QString::NormalizationForm_C).toUcs4();
    return std::u32string(points.cbegin(), points.cend());
}

QString fromPoints(const std::u32string& points) {
    return QString::fromUcs4(points.data(), static_cast<qsizetype>(points.size()));
}

} // namespace

namespace IgnoreList {

QString filePath(const QString& folder) {
    QString path = folder;
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    return path + QLatin1String(fileName);
}

std::optional<QStringList> decode(const QByteArray& content) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(content, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return std::nullopt;
    QStringList entries;
    for (const QJsonValue& value : document.array()) {
        // One element of another type rejects the whole list, which read then treats as empty.
        if (!value.isString())
            return std::nullopt;
        entries.append(value.toString());
    }
    return entries;
}

QByteArray encode(const QStringList& entries) {
    Entries sorted;
    for (const QString& entry : entries)
        sorted.insert(composed(entry));
    QJsonArray array;
    for (const std::u32string& entry : sorted)
        array.append(fromPoints(entry));
    // Slashes only occur inside the texts of this array, and the list has always been written
    // with them escaped.
    QByteArray json = QJsonDocument(array).toJson(QJsonDocument::Compact);
    // A JSON parser reads the escaped slash back as a plain one, so decode needs no matching step.
    json.replace("/", "\\/");
    return json;
}

QStringList read(const QString& folder) {
    QFile file(filePath(folder));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return decode(file.readAll()).value_or(QStringList{});
}

std::optional<QString> relativePath(const QString& folder, const QString& file) {
    QString prefix = folder;
    // The closing slash keeps sibling folders apart: "/a/Pics" becomes "/a/Pics/", which
    // "/a/Pics2/x.jpg" does not start with, while "/a/Pics/x.jpg" yields "x.jpg".
    if (!prefix.endsWith(QLatin1Char('/')))
        prefix += QLatin1Char('/');
    if (!file.startsWith(prefix) || file.size() == prefix.size())
        return std::nullopt;
    return file.mid(prefix.size());
}

bool remember(const QString& folder, const QList<QUrl>& moved) {
    QStringList entries = read(folder);
    for (const QUrl& url : moved)
        if (const std::optional<QString> relative = relativePath(folder, FileNames::pathOf(url)))
            entries.append(*relative);
    // Written beside the list and renamed over it: a reader never meets half a list.
    QSaveFile file(filePath(folder));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // The result of the write is not needed here: QSaveFile remembers a failed write, and commit
    // then returns false and leaves the old list in place.
    file.write(encode(entries));
    return file.commit();
}

} // namespace IgnoreList
