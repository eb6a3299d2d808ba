#include "platform/SharedFontFiles.h"

#include "platform/PlatformLog.h"

#include <fontconfig/fontconfig.h>

#include <QFontDatabase>
#include <QSet>

#include <cerrno>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <mutex>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct Mapping {
    QByteArray path;
    QByteArrayView bytes;
};

std::mutex mutex;
std::deque<Mapping> mappings; // never unmapped: Qt's faces read them for the rest of the program
QSet<QByteArray> seen;        // files shared or found not to be

// The file of the face the text engine takes the character `c` from in a font of `families`,
// regular or bold, as it falls back: the first of fontconfig's faces for them, in the order it
// sorts them, that has it. None when no face has it or the face is not a file.
std::optional<QByteArray> fileFor(const QStringList& families, bool bold, char32_t c) {
    FcPattern* pattern = FcPatternCreate();
    if (!pattern)
        return std::nullopt;
    bool asked = FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR) &&
                 FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ROMAN);
    for (const QString& family : families) {
        const QByteArray name = family.toUtf8();
        asked = asked &&
                FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(name.constData()));
    }
    FcFontSet* sorted = nullptr;
    if (asked && FcConfigSubstitute(nullptr, pattern, FcMatchPattern)) {
        FcDefaultSubstitute(pattern);
        FcResult result = FcResultNoMatch;
        sorted = FcFontSort(nullptr, pattern, FcFalse, nullptr, &result);
    }
    std::optional<QByteArray> found;
    for (int i = 0; sorted && i < sorted->nfont; ++i) {
        FcCharSet* has = nullptr;
        if (FcPatternGetCharSet(sorted->fonts[i], FC_CHARSET, 0, &has) != FcResultMatch ||
            !FcCharSetHasChar(has, c))
            continue;
        FcChar8* file = nullptr;
        if (FcPatternGetString(sorted->fonts[i], FC_FILE, 0, &file) == FcResultMatch && file &&
            file[0] == '/')
            found = QByteArray(reinterpret_cast<const char*>(file));
        break;
    }
    if (sorted)
        FcFontSetDestroy(sorted);
    FcPatternDestroy(pattern);
    return found;
}

// Maps the file at `path` and adds its faces to the program's fonts over that mapping. Under
// `mutex`.
void shareFile(const QByteArray& path) {
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        qCWarning(lcPlatform) << "font file" << path << "not opened:" << std::strerror(errno);
        return;
    }
    struct stat status {};
    const bool file = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0;
    void* data =
        file ? ::mmap(nullptr, std::size_t(status.st_size), PROT_READ, MAP_SHARED, fd, 0) : MAP_FAILED;
    const int error = errno;
    ::close(fd);
    if (!file) {
        qCWarning(lcPlatform) << "font file" << path << "is no file to map: each thread maps it";
        return;
    }
    if (data == MAP_FAILED) {
        qCWarning(lcPlatform) << "font file" << path << "not mapped:" << std::strerror(error)
                              << ": each thread maps it";
        return;
    }
    const QByteArrayView bytes(static_cast<const char*>(data), qsizetype(status.st_size));
    // Faces added before the database has read the system's fonts give way to the system's copy of
    // them when it does: it reads them now.
    (void)QFontDatabase::families();
    const int id =
        QFontDatabase::addApplicationFontFromData(QByteArray::fromRawData(bytes.data(), bytes.size()));
    if (id < 0) {
        ::munmap(data, std::size_t(status.st_size));
        qCWarning(lcPlatform) << "font file" << path << "not added over one mapping: each thread maps it";
        return;
    }
    mappings.push_back({path, bytes});
    qCDebug(lcPlatform) << "font file" << path << "shared:" << QFontDatabase::applicationFontFamilies(id);
}

} // namespace

namespace SharedFontFiles {

void share(const QStringList& families, bool bold, QStringView sample) {
    for (const char32_t c : sample.toUcs4()) {
        const std::optional<QByteArray> file = fileFor(families, bold, c);
        if (!file)
            continue;
        const std::lock_guard lock(mutex);
        if (seen.contains(*file))
            continue;
        seen.insert(*file);
        shareFile(*file);
    }
}

std::optional<QByteArrayView> mapped(const QByteArray& path) {
    const std::lock_guard lock(mutex);
    for (const Mapping& each : mappings)
        if (each.path == path)
            return each.bytes;
    return std::nullopt;
}

} // namespace SharedFontFiles
