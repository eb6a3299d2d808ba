#include "shell/shared/DropCatcher.h"

#include "platform/FileNames.h"
#include "platform/Paths.h"
#include "platform/PrivateFile.h"
#include "shell/shared/SharedLog.h"

#include <QBuffer>
#include <QDir>
#include <QDragEnterEvent>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QMimeData>
#include <QMimeDatabase>

#include <cerrno>

namespace {

QStringList imageFormats(const QMimeData* data) {
    QStringList formats;
    for (const QString& format : data->formats()) {
        if (format.startsWith(u"image/"))
            formats << format;
    }
    return formats;
}

// The image of the drag as a file's bytes and their type: the first concrete image format it
// offers, kept as sent; an image object of this process only, encoded as PNG.
std::optional<std::pair<QByteArray, QString>> imageBytes(const QMimeData* data) {
    for (const QString& format : imageFormats(data)) {
        const QByteArray bytes = data->data(format);
        if (!bytes.isEmpty())
            return std::pair{bytes, format};
    }
    if (data->hasImage()) {
        const QImage image = qvariant_cast<QImage>(data->imageData());
        QByteArray bytes;
        QBuffer buffer(&bytes);
        if (!image.isNull() && buffer.open(QIODevice::WriteOnly) && image.save(&buffer, "PNG"))
            return std::pair{bytes, QStringLiteral("image/png")};
    }
    return std::nullopt;
}

// The name the drag suggests for its image: the one KDE programs give with image data, else the
// file name of the link it carries, if any.
QString suggestedName(const QMimeData* data) {
    const QString kde = QString::fromUtf8(data->data("application/x-kde-suggestedfilename"));
    if (!kde.trimmed().isEmpty())
        return kde;
    for (const QUrl& url : data->urls()) {
        const QString name = url.fileName();
        if (!name.isEmpty())
            return name;
    }
    return {};
}

// The extensions of an image type, the usual one first. The common ones are listed here so that
// the name never depends on the shared MIME database being installed.
QStringList suffixesOf(const QString& mimeType) {
    static const QHash<QString, QStringList> known = {
        {"image/png", {"png"}},   {"image/jpeg", {"jpg", "jpeg", "jpe"}},
        {"image/gif", {"gif"}},   {"image/webp", {"webp"}},
        {"image/bmp", {"bmp"}},   {"image/tiff", {"tiff", "tif"}},
        {"image/heic", {"heic"}}, {"image/heif", {"heif"}},
        {"image/avif", {"avif"}}, {"image/svg+xml", {"svg"}},
    };
    if (const auto found = known.find(mimeType.toLower()); found != known.end())
        return *found;
    const QMimeType type = QMimeDatabase().mimeTypeForName(mimeType);
    return type.isValid() ? type.suffixes() : QStringList();
}

// Only the last component of a name, never "." or "..", never a control character.
QString safeBaseName(const QString& suggested) {
    QString name = suggested.section(u'/', -1, -1, QString::SectionSkipEmpty);
    name.removeIf([](QChar c) { return c.category() == QChar::Other_Control; });
    name = name.trimmed();
    if (name.isEmpty() || name == u"." || name == u"..")
        return QStringLiteral("image");
    return name;
}

} // namespace

DropCatcher::DropCatcher(std::function<void(bool)> onTargeted, std::function<void(QList<QUrl>)> onURLs,
                         QWidget* parent)
    : QWidget(parent), m_onTargeted(std::move(onTargeted)), m_onURLs(std::move(onURLs)) {
    setObjectName("dropCatcher");
    setAcceptDrops(true);
}

void DropCatcher::setOnTargeted(std::function<void(bool)> callback) {
    m_onTargeted = std::move(callback);
}
void DropCatcher::setOnURLs(std::function<void(QList<QUrl>)> callback) {
    m_onURLs = std::move(callback);
}

QString DropCatcher::importFolderName() {
    return QStringLiteral("Ferrolin-import");
}

bool DropCatcher::carriesAcceptedData(const QMimeData* data) {
    return data && (data->hasUrls() || data->hasImage() || !imageFormats(data).isEmpty());
}

void DropCatcher::dragEnterEvent(QDragEnterEvent* event) {
    if (!carriesAcceptedData(event->mimeData())) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
    if (m_onTargeted)
        m_onTargeted(true);
}

void DropCatcher::dragMoveEvent(QDragMoveEvent* event) {
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void DropCatcher::dragLeaveEvent(QDragLeaveEvent* event) {
    event->accept();
    if (m_onTargeted)
        m_onTargeted(false);
}

void DropCatcher::dropEvent(QDropEvent* event) {
    if (m_onTargeted)
        m_onTargeted(false);
    const QMimeData* data = event->mimeData();
    if (!data) {
        event->ignore();
        return;
    }

    QList<QUrl> files;
    for (const QUrl& url : data->urls()) {
        if (url.isLocalFile())
            files << url;
    }
    if (!files.isEmpty()) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
        if (m_onURLs)
            m_onURLs(files);
        return;
    }

    const auto image = imageBytes(data);
    if (!image) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
    // The drag's data lives only as long as the drop: the file is written now and delivered
    // afterwards, like a file another application finishes writing.
    const auto written = importData(image->first, suggestedName(data), image->second);
    if (!written)
        return;
    QMetaObject::invokeMethod(
        this,
        [this, url = FileNames::urlOf(*written)] {
            if (m_onURLs)
                m_onURLs({url});
        },
        Qt::QueuedConnection);
}

std::optional<QString> DropCatcher::importData(const QByteArray& bytes, const QString& suggested,
                                               const QString& mimeType) {
    const auto scratch = Paths::temporarySubfolder(importFolderName());
    if (!scratch)
        return std::nullopt; // said in the log by Paths; the drop brings nothing
    const QString folder = *scratch;

    QString name = safeBaseName(suggested);
    const QStringList suffixes = suffixesOf(mimeType);
    if (!suffixes.isEmpty() && !suffixes.contains(QFileInfo(name).suffix().toLower()))
        name += u'.' + suffixes.first();

    const QFileInfo parts(name);
    const QString base = parts.completeBaseName();
    const QString extension = parts.suffix().isEmpty() || base.isEmpty() ? QString() : u'.' + parts.suffix();
    QString stem = base.isEmpty() ? name : base;
    // A file name holds at most 255 bytes: long names from links are shortened, the number and
    // extension kept.
    stem.truncate(FileNames::fitted(stem, extension, 200).size() - extension.size());
    for (int number = 1; number < 10000; ++number) {
        const QString candidate =
            number == 1 ? stem + extension : QStringLiteral("%1-%2%3").arg(stem).arg(number).arg(extension);
        const QString path = QDir(folder).filePath(candidate);
        const auto written = PrivateFile::writeNew(path, bytes);
        if (written)
            return path;
        if (written.error().code != EEXIST) {
            qCWarning(lcShared) << "Cannot keep the dropped data:" << written.error().text();
            return std::nullopt;
        }
    }
    qCWarning(lcShared) << "Cannot keep the dropped data: every name is taken";
    return std::nullopt;
}
