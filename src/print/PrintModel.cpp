/*
 * Collects the files to print and has each new state of the list laid out as a PDF on a background
 * job. Chosen files and imported photos all pass through add(), which filters them, drops
 * duplicates and ends in refresh(). A build works on copies of the list and settings, and its
 * completion installs the result only if m_generation has not moved on since. m_preview and
 * m_printing together decide when a layout file may be deleted: neither the shown one nor one held
 * for printing goes.
 */
#include "print/PrintModel.h"

#include "platform/Background.h"
#include "platform/FileCopy.h"
#include "platform/FileNames.h"
#include "platform/FileStatus.h"
#include "platform/FolderWalk.h"
#include "platform/ImageIO.h"
#include "platform/Paths.h"
#include "platform/Pdf.h"
#include "platform/PdfRender.h"
#include "platform/Workspace.h"
#include "print/PrintLayout.h"
#include "print/PrintLog.h"
#include "i18n/FileErrorText.h"
#include "i18n/Localizer.h"
#include "i18n/MissingPart.h"
#include "i18n/UnreadFiles.h"
#include "shell/shared/PickFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QUrl>
#include <QUuid>

#include <algorithm>
#include <utility>

namespace {

constexpr qsizetype maxExpanded = 2000;

QString say(const char* french, const QStringList& arguments = {}) {
    return Localizer::text(QString::fromUtf8(french), arguments);
}

// The first 8 characters of a UUID are hex digits, so a length up to 8 yields no hyphen. So short
// a head can repeat, which is why the callers loop until the name is free.
QString uuidHead(int length) {
    return QUuid::createUuid().toString(QUuid::WithoutBraces).left(length).toUpper();
}

// The files of the folders among `paths` in the walk's order, and the other paths as they are,
// while the list holds fewer than `maxExpanded` files from folders.
QStringList expand(const QStringList& paths) {
    QStringList result;
    for (const QString& path : paths) {
        const auto status = FileStatus::ofTarget(path);
        // A path whose status cannot be read is kept as well; add() then judges it by its name
        // alone.
        if (!status || status->kind != FileStatus::Kind::directory) {
            result.append(path); // whatever the size of the list
            continue;
        }
        // The size counts the paths given directly too: after 1,999 of them a folder can add one
        // more file, and later folders are passed over.
        if (result.size() >= maxExpanded)
            continue;
        FolderWalk::walk(path, [&result](const FolderWalk::Entry& entry) {
            if (entry.status.kind == FileStatus::Kind::regular)
                result.append(entry.path());
            return result.size() >= maxExpanded ? FolderWalk::Step::end : FolderWalk::Step::go;
        });
    }
    return result;
}

bool isPhotoOrPdf(const QString& path) {
    static const QMimeDatabase database;
    // Only the extension counts, in lower case so that "A.JPG" matches; the content is not read.
    // An unknown extension gives the default type, which is refused below.
    const QMimeType type = database.mimeTypeForFile(QFileInfo(path).fileName().toLower(), QMimeDatabase::MatchExtension);
    if (!type.isValid() || type.isDefault())
        return false;
    return type.name().startsWith(u"image/") || type.inherits(QStringLiteral("application/pdf"));
}

// The form in which add() compares paths: "/a/../b.jpg" and "/b.jpg" become equal. Symbolic links
// are not resolved, so a link and its target remain two entries.
QString normalized(const QString& path) { return QDir::cleanPath(QFileInfo(path).absoluteFilePath()); }

// A name of the working folder that no file holds yet.
QString newLayoutPath(const QString& folder) {
    QString path;
    do
        path = QDir(folder).filePath(QStringLiteral("apercu-%1.pdf").arg(uuidHead(6)));
    while (QFileInfo::exists(path));
    return path;
}

// What a build hands from its job to the completion in refresh(). With `missing` set, the path
// stays empty and the sheets 0; a path with 0 sheets means that no layout was written.
struct BuildResult {
    QString path;
    qint64 sheets = 0;
    std::optional<Unavailable> missing; // a part the layout needs that the program lacks
    QList<UnreadFiles::File> unread;    // the files whose cells could not be drawn, and why
};

} // namespace

PrintModel::PrintModel(QObject* parent) : QObject(parent) {}

QString PrintModel::workingFolder() { return Paths::appSubfolder(QStringLiteral("Impression")); }
QString PrintModel::photosFolder() { return QDir(workingFolder()).filePath(QStringLiteral("photos")); }

void PrintModel::add(const QStringList& paths) {
    int added = 0;
    int ignored = 0;
    for (const QString& path : expand(paths)) {
        if (!isPhotoOrPdf(path)) {
            ++ignored;
            continue;
        }
        const QString location = normalized(path);
        // m_list grows during the loop, so a file given twice in one call is caught too. A
        // duplicate counts neither as added nor as ignored: two new photos, one already listed and
        // one text file give 2 added, 1 ignored.
        if (std::any_of(m_list.cbegin(), m_list.cend(), [&](const PrintItem& item) { return item.path == location; }))
            continue;
        m_list.append({QUuid::createUuid(), location});
        ++added;
    }
    if (added == 0) {
        m_message = say("Rien d'ajouté (seulement photos et PDF).");
        m_noticeFailed = false;
    } else {
        QString text = Localizer::plural("one:%@ ajouté|other:%@ ajoutés", added, {countString(added)});
        if (ignored > 0)
            text +=
                Localizer::plural("one: · %@ ignoré (ni photo ni PDF)|other: · %@ ignorés (ni photo ni PDF)",
                                  ignored, {countString(ignored)});
        m_message = text;
        m_noticeFailed = false;
    }
    // The notice is set before this call because refresh() emits changed(), which makes the page
    // read it.
    refresh();
}

void PrintModel::refresh() {
    const qint64 number = ++m_generation;
    // A build of an older request would be thrown away when it ends: it stops now instead, and
    // one that had not started never reports.
    if (m_jobs.cancel(m_newestBuild))
        --m_running;
    // The generation has already moved on, so a build still running finds itself outdated and
    // cannot bring a preview back for an empty list.
    if (m_list.isEmpty()) {
        // The shown file stays in the working folder; only newer builds replace it.
        m_preview.clear();
        m_sheets = 0;
        forgetUnread();
        m_isBuilding = false;
        emit changed();
        return;
    }
    m_isBuilding = true;
    ++m_running;
    emit changed();
    const QString folder = workingFolder();
    m_newestBuild = m_jobs.run(
        this,
        [folder, items = m_list, settings = m_current](const Background::Stop& stop) {
            QDir().mkpath(folder); // a failure leaves nothing to write into
            BuildResult result;
            // The sheets are written as PDF pages, and drawn from the photos' pictures when the list
            // holds photos: without a part it needs the page says so, rather than show an empty
            // layout.
            const bool photos = std::any_of(items.cbegin(), items.cend(), [](const PrintItem& item) {
                return !PrintLayout::isPdf(item.path);
            });
            // The picture part is asked for only when the list holds photos, so a list of PDFs
            // alone can be laid out without it.
            std::expected<void, Unavailable> parts = Pdf::available();
            if (parts && photos)
                parts = ImageIO::available();
            if (!parts) {
                result.missing = parts.error();
                return result;
            }
            result.path = newLayoutPath(folder);
            result.sheets = PrintLayout::build(items, settings, result.path, stop, &result.unread);
            return result;
        },
        [this, number](BuildResult result) {
            // Lowered before the check for outdated results, since those builds have ended too.
            --m_running;
            if (number != m_generation) {
                QFile::remove(result.path); // a newer request was made meanwhile
                emit changed();
                return;
            }
            // A layout held by a print dialog is left on disk here; releasePrinted() deletes it
            // later.
            if (!m_preview.isEmpty() && !m_printing.contains(m_preview))
                QFile::remove(m_preview);
            m_preview = result.sheets > 0 ? result.path : QString();
            m_sheets = result.sheets;
            m_isBuilding = false;
            if (result.missing) {
                qCWarning(lcPrint) << "No layout can be made:" << result.missing->cause;
                m_message = MissingPart::sentence(result.missing->part);
                m_noticeFailed = true;
            } else if (!result.unread.isEmpty()) {
                m_message = UnreadFiles::sentence(result.unread);
                m_noticeFailed = true;
            } else {
                forgetUnread();
            }
            // Assigned last, because forgetUnread() above compares the notice with the previous
            // build's list.
            m_unread = result.missing ? QList<UnreadFiles::File>() : result.unread;
            emit changed();
        },
        Background::Leaving::letFinish);
}

void PrintModel::forgetUnread() {
    // The notice naming them goes too: those files are read now, or gone from the list.
    if (!m_unread.isEmpty() && m_message == UnreadFiles::sentence(m_unread)) {
        m_message.reset();
        m_noticeFailed = false;
    }
    m_unread.clear();
}

// The entry is looked up by id, since the caller's copy says nothing about its present place. The
// two entries trade places and those between stay: offset 2 on A, B, C turns it into C, B, A.
// Offset -1 on the first entry gives place -1 and does nothing.
void PrintModel::move(const PrintItem& item, qint64 offset) {
    const auto found = std::find_if(m_list.cbegin(), m_list.cend(), [&](const PrintItem& i) { return i.id == item.id; });
    if (found == m_list.cend())
        return;
    const qint64 from = found - m_list.cbegin();
    const qint64 to = from + offset;
    if (to < 0 || to >= m_list.size())
        return;
    m_list.swapItemsAt(from, to);
    refresh();
}

void PrintModel::remove(const QUuid& id) {
    m_list.removeIf([&](const PrintItem& item) { return item.id == id; });
    refresh();
}

void PrintModel::clear() {
    m_list.clear();
    m_message.reset();
    m_noticeFailed = false;
    refresh();
}

// Starts no build: the preview keeps showing the former settings until refresh() is called.
void PrintModel::setSettings(const PrintSettings& settings) {
    if (settings == m_current)
        return;
    m_current = settings;
    emit changed();
}

void PrintModel::addChosen(const QStringList& chosen) {
    if (chosen.isEmpty())
        return;
    QList<QUrl> urls;
    for (const QString& path : chosen)
        urls.append(FileNames::urlOf(path));
    PickFolder::remember(urls);
    add(chosen);
}

void PrintModel::importAssets(const QList<PhotoAsset>& assets) {
    m_isImporting = true;
    QDir().mkpath(photosFolder());
    emit changed();
    importNext(assets, 0, {});
}

// Handles one photo per call: the completion of its copy calls this again with the next index, and
// the lists travel along as arguments. With a video and two photos the notice reads 2 of 3, then 3
// of 3, as skipped videos count in both numbers. A copy that fails is left out, and failure is
// announced only when none succeeded.
void PrintModel::importNext(QList<PhotoAsset> assets, int index, QStringList copies) {
    // Videos are skipped without a word.
    while (index < assets.size() && assets.at(index).mediaType != PhotoMediaType::image)
        ++index;
    if (index >= assets.size()) {
        m_isImporting = false;
        if (copies.isEmpty()) {
            m_message = say("Impossible de récupérer ces photos.");
            m_noticeFailed = true;
            emit changed();
        } else {
            // Replaces the progress notice and emits changed() through refresh(), so this branch
            // needs no emit of its own.
            add(copies);
        }
        return;
    }
    m_message = say("Préparation %@ sur %@…", {countString(index + 1), countString(assets.size())});
    m_noticeFailed = false;
    emit changed();
    // A copy of its own for the job, because the list is moved into the completion below.
    const PhotoAsset asset = assets.at(index);
    QString destination;
    // The random prefix keeps apart photos that share a file name, as the folder also holds the
    // copies of earlier imports.
    do
        destination = QDir(photosFolder()).filePath(uuidHead(4) + u'-' + asset.originalFilename());
    while (QFileInfo::exists(destination));
    m_jobs.run(
        this,
        [asset, destination](const Background::Stop&) {
            return PhotoLibrary::writeResource(asset, destination).has_value();
        },
        [this, assets = std::move(assets), index, copies = std::move(copies), destination](bool written) mutable {
            if (written)
                copies.append(destination);
            importNext(std::move(assets), index + 1, std::move(copies));
        },
        Background::Leaving::letFinish);
}

QString PrintModel::holdForPrinting() {
    // One entry per call, so a layout held by two dialogs is listed twice and needs two releases.
    if (!m_preview.isEmpty())
        m_printing.append(m_preview);
    return m_preview;
}

void PrintModel::releasePrinted(const QString& path) {
    // The file stays if the path was not held, if another dialog still holds it, or if it is the
    // current preview. Held twice and since replaced, it survives the first release and goes with
    // the second.
    if (!m_printing.removeOne(path) || m_printing.contains(path) || path == m_preview)
        return;
    QFile::remove(path); // replaced while it was printed
}

QStringList PrintModel::openPanelFilters() {
    // Format names read the same in every language; the panel matches them whatever the case.
    return {QStringLiteral("JPEG, PNG, HEIC, PDF (*.jpg *.jpeg *.png *.heic *.heif *.gif *.bmp *.tif *.tiff "
                           "*.webp *.pdf)")};
}

QString PrintModel::suggestedPdfPath() {
    return QDir(Paths::documents()).filePath(QStringLiteral("Impression Ferrolin.pdf"));
}

bool PrintModel::saveCopy(const QString& target) {
    if (m_preview.isEmpty() || target.isEmpty())
        return false;
    // A failed copy returns false before the file manager is asked to show anything.
    if (const auto copied = FileCopy::replaceWithCopy(m_preview, target); !copied) {
        qCWarning(lcPrint) << "Cannot save the layout at" << FileNames::shown(target) << copied.error().text();
        m_message = say("Impossible d'enregistrer le PDF.") + u' ' + FileErrorText::sentence(copied.error());
        m_noticeFailed = true;
        emit changed();
        return false;
    }
    // The copy is in place by now, so a file manager that cannot be asked is only logged and the
    // result is still true.
    if (!Workspace::showInFileManager({FileNames::urlOf(target)}))
        qCWarning(lcPrint) << "The file manager could not be asked to show the saved PDF";
    return true;
}
