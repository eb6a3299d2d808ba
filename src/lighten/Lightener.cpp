#include "lighten/Lightener.h"

#include "lighten/LightenLog.h"
#include "platform/FileCopy.h"
#include "platform/FileNames.h"
#include "platform/FileStatus.h"
#include "platform/ImageIO.h"
#include "platform/Paths.h"
#include "platform/Pdf.h"
#include "platform/PdfRender.h"
#include "platform/VideoExport.h"
#include "platform/Zip.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QUuid>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>
#include <mutex>

namespace Lightener {
namespace {

LightenError fileSystemError(const QFile& file) {
    return LightenError::fileSystem(file.errorString());
}

QString baseName(const QString& path) {
    return QFileInfo(path).completeBaseName().isEmpty() && QFileInfo(path).fileName().startsWith('.')
               ? QFileInfo(path).fileName()
               : QFileInfo(path).completeBaseName();
}

// The name without its last extension, as the numbering rule splits it.
std::pair<QString, QString> splitName(const QString& name) {
    const qsizetype dot = name.lastIndexOf('.');
    if (dot <= 0)
        return {name, QString()};
    return {name.left(dot), name.mid(dot + 1)};
}

// A fresh path in the scratch folder; empty without one, so that the write fails rather than
// land beside the working directory.
QString temporaryFile(const QString& extension) {
    const QString scratch = Paths::temporary();
    if (scratch.isEmpty())
        return {};
    return QDir(scratch).filePath(QUuid::createUuid().toString(QUuid::WithoutBraces) + extension);
}

std::mutex& exporterMutex() {
    static std::mutex mutex;
    return mutex;
}
VideoExporter& testExporter() {
    static VideoExporter exporter;
    return exporter;
}

// Empty when the copy is made; else why not, and the bound its reader met in `reason`.
QString exportWithPlatform(const QString& source, const QString& destination, const QString& presetName,
                           bool filterForSharing, const std::atomic_bool* cancel, ReadFailure& reason) {
    const auto preset = VideoExport::preset(presetName);
    if (!preset)
        return QStringLiteral("unknown preset");
    const auto exported = VideoExport::exportVideo(source, destination, *preset, {filterForSharing, cancel});
    if (exported)
        return {};
    reason = exported.error().reason;
    return exported.error().detail.isEmpty() ? QStringLiteral("failed") : exported.error().detail;
}

// The largest photo read whole to take its location out of its bytes; a larger one is encoded
// again without it.
constexpr qint64 largestStripped = qint64(256) << 20;

// Writes `bytes` as the new file `destination`, with the dates of `source`; nothing stays behind
// a failed write.
std::expected<QString, LightenError> writeCopy(const QString& source, const QByteArray& bytes,
                                               const QString& destination) {
    QFile file(destination);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly) || file.write(bytes) != bytes.size() ||
        !file.flush()) {
        const LightenError error = fileSystemError(file);
        file.close();
        if (file.exists() && file.size() != bytes.size())
            file.remove();
        return std::unexpected(error);
    }
    file.close();
    copyDates(source, destination);
    return destination;
}

// The extension of a copy made of the photo's own bytes, from what they are.
QString ownExtension(const QString& source, const QString& format) {
    if (format == QLatin1String("jpeg"))
        return QStringLiteral("jpg");
    if (format == QLatin1String("png"))
        return format;
    return QFileInfo(source).suffix().toLower();
}

// The video's own streams in a new container of its own kind, never encoded again, with none of
// its metadata but what is fit for sharing, as a file of the scratch folder. No value when they
// cannot be copied so (a container the libraries cannot write, a stream it cannot hold).
std::optional<QString> withoutLocation(const QString& source, const std::atomic_bool* cancel) {
    const QString temporary = temporaryFile(u'.' + QFileInfo(source).suffix().toLower());
    if (const auto remuxed = VideoExport::remux(source, temporary, {true, cancel}); !remuxed) {
        qCWarning(lcLighten) << "The video's own streams cannot be copied without its location; its export "
                                "stays its copy:"
                             << FileNames::shown(QFileInfo(source).fileName()) << remuxed.error().detail;
        return std::nullopt;
    }
    return temporary;
}

// Gives the finished file `temporary` the name `destination`; nothing stays behind a failure.
std::expected<void, LightenError> putInPlace(const QString& temporary, const QString& destination) {
    QFile finished(temporary);
    if (finished.rename(destination))
        return {};
    const LightenError error = fileSystemError(finished);
    QFile::remove(temporary);
    return std::unexpected(error);
}

// The photo itself as its copy: copied as it is, or, when its location must go, its own bytes
// without it as "<name>-leger.<extension>", the picture untouched. No value when the location
// cannot be taken out of its bytes: the copy is then encoded again.
std::optional<std::expected<QString, LightenError>> photoItself(const QString& source, const QString& format,
                                                                bool strip, const QString& outputFolder) {
    if (!strip)
        return plainCopy(source, outputFolder);
    QFile file(source);
    const QByteArray bytes = fileSize(source) <= largestStripped && FileNames::openForReading(file)
                                 ? file.readAll()
                                 : QByteArray();
    const auto stripped = bytes.size() == file.size() ? ImageIO::withoutLocation(bytes) : std::nullopt;
    if (!stripped) {
        qCInfo(lcLighten) << "The location stays in the photo's own bytes; it is encoded again without:"
                          << FileNames::shown(QFileInfo(source).fileName()) << file.errorString();
        return std::nullopt;
    }
    if (*stripped == bytes)
        return plainCopy(source, outputFolder);
    return writeCopy(
        source, *stripped,
        uniqueURL(outputFolder, baseName(source) + QStringLiteral("-leger.") + ownExtension(source, format)));
}

// True when a page of the PDF is turned, as the parser reads its rotation (inherited entries and
// compressed object streams included).
bool hasTurnedPage(const QList<Pdf::PageBox>& pages) {
    return std::ranges::any_of(pages, [](const Pdf::PageBox& page) { return page.rotation != 0; });
}

// A small PDF writer whose pages each show one JPEG picture over the whole page.
class JpegPdfWriter {
public:
    explicit JpegPdfWriter(const QString& path) : m_file(path) {}

    bool open() {
        if (!m_file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return false;
        m_offsets.resize(3, 0); // 0 unused, 1 catalog, 2 page tree
        return write("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n") && beginObject(1) &&
               write("<< /Type /Catalog /Pages 2 0 R >>\nendobj\n");
    }

    // A page with `box` as its media box, the picture stretched over all of it.
    bool addPage(const QRectF& box, const QByteArray& jpeg, QSize pixels) {
        const int page = reserve(), content = reserve(), image = reserve();
        m_pages << page;
        const QByteArray x = number(box.x()), y = number(box.y());
        const QByteArray width = number(box.width()), height = number(box.height());
        const QByteArray drawing = "q " + width + " 0 0 " + height + " " + x + " " + y + " cm /Im0 Do Q\n";
        return beginObject(page) &&
               write("<< /Type /Page /Parent 2 0 R /MediaBox [" + x + " " + y + " " +
                     number(box.x() + box.width()) + " " + number(box.y() + box.height()) +
                     "] /Resources << /XObject << /Im0 " + QByteArray::number(image) +
                     " 0 R >> >> /Contents " + QByteArray::number(content) + " 0 R >>\nendobj\n") &&
               beginObject(content) &&
               write("<< /Length " + QByteArray::number(drawing.size()) + " >>\nstream\n" + drawing +
                     "endstream\nendobj\n") &&
               beginObject(image) &&
               write("<< /Type /XObject /Subtype /Image /Width " + QByteArray::number(pixels.width()) +
                     " /Height " + QByteArray::number(pixels.height()) +
                     " /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /DCTDecode /Length " +
                     QByteArray::number(jpeg.size()) + " >>\nstream\n") &&
               write(jpeg) && write("\nendstream\nendobj\n");
    }

    bool finish() {
        QByteArray kids;
        for (const int page : m_pages)
            kids += QByteArray::number(page) + " 0 R ";
        if (!beginObject(2) || !write("<< /Type /Pages /Kids [" + kids + "] /Count " +
                                      QByteArray::number(m_pages.size()) + " >>\nendobj\n"))
            return false;
        const qint64 table = m_file.pos();
        QByteArray xref = "xref\n0 " + QByteArray::number(m_offsets.size()) + "\n0000000000 65535 f \n";
        for (size_t i = 1; i < m_offsets.size(); ++i)
            xref += QByteArray::number(m_offsets[i]).rightJustified(10, '0') + " 00000 n \n";
        xref += "trailer\n<< /Size " + QByteArray::number(m_offsets.size()) + " /Root 1 0 R >>\nstartxref\n" +
                QByteArray::number(table) + "\n%%EOF\n";
        return write(xref) && m_file.flush();
    }

private:
    static QByteArray number(double value) { return QByteArray::number(value, 'f', 3); }
    int reserve() {
        m_offsets.push_back(0);
        return static_cast<int>(m_offsets.size() - 1);
    }
    bool beginObject(int number) {
        m_offsets[number] = m_file.pos();
        return write(QByteArray::number(number) + " 0 obj\n");
    }
    bool write(const QByteArray& bytes) { return m_file.write(bytes) == bytes.size(); }

    QFile m_file;
    std::vector<qint64> m_offsets;
    QList<int> m_pages;
};

} // namespace

Kind kind(const QString& path) {
    return FileTypes::kind(path);
}

std::expected<QString, LightenError> lightenImage(const QString& source, LightenTarget target, bool strip,
                                                  bool convertHEIC, const QString& outputFolder,
                                                  std::vector<ImageAttempt>* attempts) {
    return lightenImageWithCeiling(source, target, strip, convertHEIC, outputFolder,
                                   LightenTargets::byteCeiling(target), attempts);
}

std::expected<QString, LightenError> lightenImageWithCeiling(const QString& source, LightenTarget target,
                                                             bool strip, bool convertHEIC,
                                                             const QString& outputFolder,
                                                             std::optional<qint64> ceiling,
                                                             std::vector<ImageAttempt>* attempts) {
    if (const auto pictures = ImageIO::available(); !pictures)
        return std::unexpected(LightenError::missingPart(pictures.error()));
    const auto properties = ImageIO::properties(source);
    if (!properties)
        return std::unexpected(LightenError::unreadable(properties.error()));

    const QString extension = QFileInfo(source).suffix().toLower();
    const bool heif = extension == QLatin1String("heic") || extension == QLatin1String("heif");
    // Where this desktop has no HEVC encoder, the copy of a HEIC photo is a JPEG.
    const bool keepHeic = heif && !convertHEIC && ImageIO::canWrite(ImageIO::OutputFormat::heic);
    const ImageIO::OutputFormat format = keepHeic ? ImageIO::OutputFormat::heic : ImageIO::OutputFormat::jpeg;
    const QString outputExtension = keepHeic ? QStringLiteral("heic") : QStringLiteral("jpg");

    const qint64 longest = LightenTargets::longestSide(target);
    const QSize size = properties->pixelSize;
    const bool sized = size.isValid() && !size.isEmpty();
    const qint64 larger = sized ? std::max(size.width(), size.height()) : longest;
    qint64 side = std::min(longest, larger);
    const qint64 sourceSize = fileSize(source);

    // A photo that already fits the target, in the format its copy would have, is its own copy:
    // encoded again it would only lose detail.
    const bool sameFormat = properties->format == (keepHeic ? QLatin1String("heif") : QLatin1String("jpeg"));
    if (sameFormat && sized && larger <= longest && sourceSize > 0 && (!ceiling || sourceSize <= *ceiling))
        if (auto copy = photoItself(source, properties->format, strip, outputFolder))
            return *copy;

    // The photo is decoded once at the starting side; smaller attempts are scaled from it.
    const auto full = ImageIO::thumbnail(source, static_cast<int>(side));
    if (!full)
        return std::unexpected(LightenError::unreadable(full.error()));
    if (full->isNull())
        return std::unexpected(LightenError::unreadable());
    const auto metadata = ImageIO::uprightMetadata(source, full->size(), !strip);

    double quality = 0.85;
    int encodesLeft = 16;
    QByteArray result;
    while (true) {
        QImage picture = *full;
        if (std::max(picture.width(), picture.height()) > side)
            picture = picture.scaled(QSize(static_cast<int>(side), static_cast<int>(side)),
                                     Qt::KeepAspectRatio, Qt::SmoothTransformation);
        std::optional<QByteArray> exif = metadata;
        if (exif && picture.size() != full->size())
            exif = ImageIO::uprightMetadata(source, picture.size(), !strip);
        const auto encoded =
            ImageIO::encode(picture, format, static_cast<int>(std::lround(quality * 100)), exif);
        if (!encoded)
            return std::unexpected(LightenError::unreadable());
        if (attempts)
            attempts->push_back({side, quality});
        result = *encoded;

        // A target without a ceiling takes the first encode. One with a ceiling goes on until the
        // copy fits it, and no further: a copy heavier than the photo is not made lighter by a
        // worse encode, the photo itself is the copy then (below).
        if (!ceiling || result.size() <= *ceiling)
            break;
        if (quality > 0.5) {
            quality -= 0.1;
        } else {
            side = static_cast<qint64>(static_cast<double>(side) * 0.8);
            if (side < 600)
                break;
            quality = 0.8;
        }
        if (--encodesLeft == 0)
            break;
    }

    // A light copy is never heavier than the photo: when no encode came out smaller, the photo
    // itself is the copy (without its location when that must go), unless it is not what was
    // asked for (a HEIC to be converted).
    if (sourceSize > 0 && result.size() > sourceSize && !(heif && convertHEIC))
        if (auto copy = photoItself(source, properties->format, strip, outputFolder))
            return *copy;

    return writeCopy(source, result,
                     uniqueURL(outputFolder, baseName(source) + QStringLiteral("-leger.") + outputExtension));
}

std::expected<QString, LightenError> lightenVideo(const QString& source, LightenTarget target, bool strip,
                                                  const QString& outputFolder,
                                                  const std::atomic_bool* cancel) {
    const QString destination = uniqueURL(outputFolder, baseName(source) + QStringLiteral("-leger.mp4"));
    VideoExporter exporter;
    {
        const std::lock_guard lock(exporterMutex());
        exporter = testExporter();
    }
    if (!exporter) {
        if (const auto videos = VideoExport::available(); !videos)
            return std::unexpected(LightenError::missingPart(videos.error()));
    }
    // The copy made, or, when it came out heavier, the video itself: as it is when its location
    // may stay, else its own streams in a new container without its metadata
    // ("<name>-leger.<extension>"), made first: when they cannot be, the export stays the copy.
    // Never its own bytes then, even when the libraries find no place in it: they do not read
    // every form a place takes (XMP, a maker's own boxes).
    const auto finish = [&]() -> std::expected<QString, LightenError> {
        const qint64 sourceSize = fileSize(source);
        if (sourceSize > 0 && fileSize(destination) > sourceSize) {
            const bool asItIs = !strip;
            const std::optional<QString> remuxed = asItIs ? std::nullopt : withoutLocation(source, cancel);
            if (asItIs || remuxed) {
                qCInfo(lcLighten) << "The video is its own copy, lighter than its export:"
                                  << FileNames::shown(QFileInfo(source).fileName())
                                  << (asItIs ? "as it is" : "without its location");
                if (!QFile::remove(destination))
                    qCWarning(lcLighten)
                        << "Heavier export left beside the copy:" << FileNames::shown(destination);
                if (asItIs)
                    return plainCopy(source, outputFolder);
                const QString itself = uniqueURL(outputFolder, baseName(source) + QStringLiteral("-leger.") +
                                                                   QFileInfo(source).suffix().toLower());
                if (auto placed = putInPlace(*remuxed, itself); !placed)
                    return std::unexpected(placed.error());
                copyDates(source, itself);
                return itself;
            }
        }
        copyDates(source, destination);
        return destination;
    };
    const QStringList presets = LightenTargets::videoPresets(target);
    bool finished = false;
    ReadFailure reason = ReadFailure::unreadable;
    for (qsizetype i = 0; i < presets.size(); ++i) {
        if (cancel && cancel->load())
            break;
        const QString temporary = temporaryFile(QStringLiteral(".mp4"));
        const QString failure =
            exporter ? exporter(source, temporary, presets[i], strip)
                     : exportWithPlatform(source, temporary, presets[i], strip, cancel, reason);
        if (!failure.isEmpty()) {
            QFile::remove(temporary);
            continue;
        }
        QFile::remove(destination);
        if (auto placed = putInPlace(temporary, destination); !placed)
            return std::unexpected(placed.error());
        if (!LightenTargets::byteCeiling(target) || LightenTargets::fits(target, fileSize(destination)) ||
            i == presets.size() - 1)
            return finish();
        finished = true;
    }
    if (finished)
        return finish();
    return std::unexpected(LightenError::videoFailed(reason));
}

bool renderPDF(const QString& source, double dpi, double quality, const QString& destination) {
    const auto document = PdfRender::open(source);
    if (!document) {
        qCWarning(lcLighten) << "PDF pages cannot be drawn:" << document.error();
        return false;
    }
    const auto boxes = Pdf::pages(source);
    if (!boxes)
        return false;
    JpegPdfWriter writer(destination);
    if (!writer.open())
        return false;
    const double scale = dpi / 72.0;
    for (int page = 0; page < std::min<qsizetype>((*document)->pageCount(), boxes->size()); ++page) {
        const QRectF box = boxes->at(page).mediaBox, crop = boxes->at(page).cropBox;
        const double width = std::trunc(box.width() * scale), height = std::trunc(box.height() * scale);
        if (!std::isfinite(width) || !std::isfinite(height) || width > std::numeric_limits<int>::max() ||
            height > std::numeric_limits<int>::max())
            return false;
        if (width < 1 || height < 1)
            continue;
        const QSize pixels(static_cast<int>(width), static_cast<int>(height));
        // The renderer draws the visible part of the page, its crop box; it goes where that box
        // lies within the media box, the rest staying white.
        const QRectF shown((crop.x() - box.x()) * scale, (box.bottom() - crop.bottom()) * scale,
                           crop.width() * scale, crop.height() * scale);
        const QImage rendered = (*document)->render(page, shown.size().toSize().expandedTo(QSize(1, 1)));
        if (rendered.isNull())
            return false;
        QImage flat(pixels, QImage::Format_RGB32);
        flat.fill(Qt::white);
        {
            QPainter painter(&flat);
            painter.drawImage(shown, rendered);
        }
        const auto jpeg =
            ImageIO::encode(flat, ImageIO::OutputFormat::jpeg, static_cast<int>(std::lround(quality * 100)));
        if (!jpeg || jpeg->isEmpty())
            return false;
        if (!writer.addPage(box, *jpeg, pixels))
            return false;
    }
    return writer.finish();
}

std::expected<QString, LightenError> lightenPDF(const QString& source, LightenTarget target,
                                                const QString& outputFolder) {
    // Every part the pictures of the pages go through, asked before any work: without one the
    // copy would silently be the source itself.
    for (const auto& part : {Pdf::available(), PdfRender::available(), ImageIO::available()}) {
        if (!part)
            return std::unexpected(LightenError::missingPart(part.error()));
    }
    const auto pages = Pdf::pages(source);
    if (!pages || pages->isEmpty()) {
        qCWarning(lcLighten) << "PDF not readable:" << source << (pages ? QStringLiteral("no page") : pages.error());
        return std::unexpected(LightenError::unreadable());
    }
    const qint64 sourceSize = fileSize(source);

    QString best;
    qint64 bestSize = std::numeric_limits<qint64>::max();
    if (!hasTurnedPage(*pages)) {
        static const std::pair<double, double> settings[] = {{150, 0.6}, {110, 0.5}, {80, 0.4}};
        for (const auto& [dpi, quality] : settings) {
            const QString temporary = temporaryFile(QStringLiteral(".pdf"));
            if (!renderPDF(source, dpi, quality, temporary)) {
                QFile::remove(temporary);
                continue;
            }
            const qint64 size = fileSize(temporary);
            if (size >= bestSize) {
                QFile::remove(temporary);
            } else {
                if (!best.isEmpty())
                    QFile::remove(best);
                best = temporary;
                bestSize = size;
            }
            if (!LightenTargets::byteCeiling(target) || LightenTargets::fits(target, bestSize))
                break;
        }
    }

    if (!best.isEmpty() && bestSize < sourceSize) {
        const QString destination = uniqueURL(outputFolder, baseName(source) + QStringLiteral("-leger.pdf"));
        QFile rendered(best);
        if (!rendered.rename(destination)) {
            const LightenError error = fileSystemError(rendered);
            QFile::remove(best);
            return std::unexpected(error);
        }
        copyDates(source, destination);
        return destination;
    }
    if (!best.isEmpty())
        QFile::remove(best);
    return plainCopy(source, outputFolder);
}

std::expected<QString, LightenError> zipOrCopy(const QString& source, const QString& outputFolder) {
    const qint64 sourceSize = fileSize(source);
    const QString name = QFileInfo(source).fileName();
    const QString zip = uniqueURL(outputFolder, name + QStringLiteral(".zip"));
    const auto packed = Zip::create(source, zip);
    if (packed) {
        const qint64 zipSize = fileSize(zip);
        if (zipSize >= 1 && zipSize < sourceSize)
            return zip;
    }
    if (!packed)
        qCWarning(lcLighten) << "Not zipped, copied instead:" << FileNames::shown(name)
                             << packed.error().detail();
    QFile::remove(zip);
    return plainCopy(source, outputFolder);
}

std::expected<QString, LightenError> lighten(const QString& source, LightenTarget target, bool strip,
                                             bool convertHEIC, const QString& outputFolder,
                                             const std::atomic_bool* cancel) {
    switch (kind(source)) {
    case Kind::image:
        return lightenImage(source, target, strip, convertHEIC, outputFolder);
    case Kind::movie:
        return lightenVideo(source, target, strip, outputFolder, cancel);
    case Kind::pdf:
        return lightenPDF(source, target, outputFolder);
    case Kind::other:
        return zipOrCopy(source, outputFolder);
    }
    return zipOrCopy(source, outputFolder);
}

QString uniqueURL(const QString& folder, const QString& wanted) {
    // A copy's name is text: a byte of the source's name that is not UTF-8 shows as U+FFFD.
    const QString name = FileNames::shown(wanted);
    const QDir dir(folder);
    const auto [base, extension] = splitName(name);
    // The base gives way to the number and the extension.
    const auto fitted = [&](const QString& suffix) { return dir.filePath(FileNames::fitted(base, suffix)); };
    const QString dotted = extension.isEmpty() ? QString() : u'.' + extension;
    QString candidate = fitted(dotted);
    for (int counter = 2; FileStatus::of(candidate); ++counter)
        candidate = fitted(u'-' + QString::number(counter) + dotted);
    return candidate;
}

qint64 fileSize(const QString& path) {
    const auto status = FileStatus::ofTarget(path);
    return status ? status->size : 0;
}

void copyDates(const QString& source, const QString& destination) {
    // The copy is made either way; a date that cannot follow is only logged.
    const auto status = FileStatus::ofTarget(source);
    if (!status) {
        qCWarning(lcLighten) << "No dates to copy from" << FileNames::shown(source);
        return;
    }
    QFile file(destination);
    if (!file.open(QIODevice::ReadWrite | QIODevice::ExistingOnly)) {
        qCWarning(lcLighten) << "Dates not copied to" << FileNames::shown(destination) << file.errorString();
        return;
    }
    // Linux gives no way to set a file's creation date: the modification date alone follows.
    if (status->modified.isValid() && !file.setFileTime(status->modified, QFileDevice::FileModificationTime))
        qCWarning(lcLighten) << "Date not copied to" << FileNames::shown(destination) << file.errorString();
}

std::expected<QString, LightenError> plainCopy(const QString& source, const QString& outputFolder) {
    const QString destination = uniqueURL(outputFolder, QFileInfo(source).fileName());
    if (const auto copied = FileCopy::copyReplacing(source, destination); !copied) {
        qCWarning(lcLighten) << "Not copied:" << FileNames::shown(source) << copied.error();
        return std::unexpected(LightenError::fileSystem(copied.error()));
    }
    copyDates(source, destination);
    return destination;
}

void setVideoExporterForTesting(VideoExporter exporter) {
    const std::lock_guard lock(exporterMutex());
    testExporter() = std::move(exporter);
}

} // namespace Lightener
