#include "platform/ImageIO.h"

#include "platform/FileNames.h"
#include "platform/IsoBoxes.h"
#include "platform/JpegMarkers.h"

#include <QByteArrayView>
#include <QFileInfo>
#include <QHash>
#include <QList>
#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

namespace ImageIO {

QSize fittedSize(QSize size, QSize box, Fit fit) {
    if (size.isEmpty() || box.isEmpty())
        return size;
    const QSize scaled =
        size.scaled(box, fit == Fit::inside ? Qt::KeepAspectRatio : Qt::KeepAspectRatioByExpanding);
    if (scaled.width() >= size.width() || scaled.height() >= size.height())
        return size;
    return scaled.expandedTo(QSize(1, 1));
}

bool withinMaxPixels(QSize size) {
    return size.width() > 0 && size.height() > 0 && qint64(size.width()) * size.height() <= maxPixels;
}

bool isHeifSuffix(const QString& suffix) {
    static const QStringList suffixes{"heic", "heif", "hif", "heics", "heifs", "avif"};
    return suffixes.contains(suffix.toLower());
}

bool hasHeifBrand(QByteArrayView head) {
    static const QList<QByteArrayView> brands{"heic", "heix", "hevc", "hevx", "heim",
                                              "heis", "mif1", "msf1", "avif"};
    return head.size() >= 12 && head.sliced(4, 4) == "ftyp" && brands.contains(head.sliced(8, 4));
}

bool isHeif(const QString& path) {
    if (isHeifSuffix(QFileInfo(path).suffix()))
        return true;
    char head[12] = {};
    const int fd = ::open(FileNames::encode(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return false;
    const ssize_t got = ::pread(fd, head, sizeof head, 0);
    ::close(fd);
    return got == ssize_t(sizeof head) && hasHeifBrand(QByteArrayView(head, sizeof head));
}

} // namespace ImageIO

// Places left out of a picture's bytes -------------------------------------------------------

namespace {

// A TIFF structure (an EXIF block after its "Exif\0\0" mark) laid over bytes it may change.
class TiffView {
public:
    TiffView(char* data, qsizetype size) : m_data(data), m_size(size) {}

    bool valid() const {
        return m_size >= 8 && (std::memcmp(m_data, "II*\0", 4) == 0 || std::memcmp(m_data, "MM\0*", 4) == 0);
    }
    bool within(quint64 at, quint64 length) const {
        return at <= quint64(m_size) && length <= quint64(m_size) - at;
    }
    quint16 u16(qsizetype at) const {
        return little() ? qFromLittleEndian<quint16>(m_data + at) : qFromBigEndian<quint16>(m_data + at);
    }
    quint32 u32(qsizetype at) const {
        return little() ? qFromLittleEndian<quint32>(m_data + at) : qFromBigEndian<quint32>(m_data + at);
    }
    void put16(qsizetype at, quint16 value) {
        if (little())
            qToLittleEndian(value, m_data + at);
        else
            qToBigEndian(value, m_data + at);
    }
    char* at(qsizetype offset) { return m_data + offset; }
    qsizetype size() const { return m_size; }

private:
    bool little() const { return m_data[0] == 'I'; }
    char* m_data;
    qsizetype m_size;
};

// The bytes one count of a TIFF value of `type` takes; 0 for a type TIFF does not define.
quint64 unitSize(quint16 type) {
    static constexpr quint64 units[] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8, 4};
    return type < std::size(units) ? units[type] : 0;
}

constexpr quint16 gpsDirectoryTag = 0x8825;
// The tags by which one directory links others that readers read with the same tags: the Exif
// directory, the interoperability one and the directories of further pictures.
constexpr quint16 exifDirectoryTag = 0x8769;
constexpr quint16 interoperabilityTag = 0xA005;
constexpr quint16 subDirectoriesTag = 0x014A;

// One directory of a TIFF structure: where it starts, how many entries it lists, and where it
// ends (past the offset of the next directory when the block holds it).
struct Directory {
    quint64 offset = 0;
    quint16 count = 0;
    quint64 end = 0;
};

// Zeroes the GPS directory at `offset` and the values its entries point at, leaving the
// directories of the structure alone whatever the offsets say.
void blankGpsDirectory(TiffView& tiff, quint32 offset, const std::vector<Directory>& kept) {
    const auto overlapsKept = [&](quint64 at, quint64 length) {
        return std::ranges::any_of(kept, [&](const Directory& d) { return at < d.end && d.offset < at + length; });
    };
    if (offset < 8 || !tiff.within(offset, 2))
        return; // pointing nowhere: there is nothing to blank
    const quint16 count = tiff.u16(offset);
    for (quint64 i = 0; i < count && tiff.within(offset + 2 + 12 * i, 12); ++i) {
        const qsizetype entry = qsizetype(offset + 2 + 12 * i);
        const quint64 bytes = unitSize(tiff.u16(entry + 2)) * tiff.u32(entry + 4);
        const quint32 value = tiff.u32(entry + 8);
        if (bytes > 4 && value >= 8 && tiff.within(value, bytes) && !overlapsKept(value, bytes))
            std::memset(tiff.at(value), 0, size_t(bytes));
    }
    const quint64 length = std::min<quint64>(2 + 12 * quint64(count) + 4, quint64(tiff.size()) - offset);
    if (!overlapsKept(offset, length))
        std::memset(tiff.at(offset), 0, size_t(length));
}

// Every directory of a TIFF structure that a reader looks for GPS data in: the first one, those
// chained after it (the thumbnail's and beyond) and those any of them links. None when the first
// one is not whole, when a linked one claims more entries than the block holds, or when two
// overlap: readers would not agree on what they list. A link that points outside the block leads
// nowhere and is passed.
std::optional<std::vector<Directory>> tiffDirectories(const TiffView& tiff) {
    constexpr std::size_t mostDirectories = 64;
    std::vector<Directory> found;
    std::vector<std::pair<quint64, bool>> pending{{tiff.u32(4), true}}; // offset, chained from the first
    while (!pending.empty()) {
        const auto [offset, chained] = pending.back();
        pending.pop_back();
        if (offset < 8 || !tiff.within(offset, 2)) {
            if (found.empty())
                return std::nullopt;
            continue;
        }
        if (std::ranges::any_of(found, [&](const Directory& d) { return d.offset == offset; }))
            continue; // a loop, or two links to one directory
        if (found.size() == mostDirectories)
            return std::nullopt;
        const quint16 count = tiff.u16(qsizetype(offset));
        const quint64 entries = 2 + 12 * quint64(count);
        if (!tiff.within(offset, entries))
            return std::nullopt;
        // The offset of the next directory ends this one; a block cut short may lack it.
        const bool next = tiff.within(offset, entries + 4);
        const Directory directory{offset, count, offset + entries + (next ? 4 : 0)};
        if (std::ranges::any_of(found, [&](const Directory& d) {
                return directory.offset < d.end && d.offset < directory.end;
            }))
            return std::nullopt;
        found.push_back(directory);
        for (quint16 i = 0; i < count; ++i) {
            const qsizetype entry = qsizetype(offset + 2 + 12 * quint64(i));
            const quint16 tag = tiff.u16(entry);
            if (tag == exifDirectoryTag || tag == interoperabilityTag) {
                pending.emplace_back(tiff.u32(entry + 8), false);
            } else if (tag == subDirectoriesTag) {
                const quint64 links = tiff.u32(entry + 4);
                const quint64 at = links <= 1 ? quint64(entry + 8) : tiff.u32(entry + 8);
                for (quint64 k = 0; k < links && tiff.within(at + 4 * k, 4); ++k)
                    pending.emplace_back(tiff.u32(qsizetype(at + 4 * k)), false);
            }
        }
        if (chained && next && tiff.u32(qsizetype(offset + entries)) != 0)
            pending.emplace_back(tiff.u32(qsizetype(offset + entries)), true);
    }
    return found;
}

// Takes the GPS directories out of a TIFF structure, wherever one is linked from: each is zeroed
// where it lies with the values it points at, and its entry leaves the directory that listed it,
// whose later entries move up one place, so that every other offset of the block still holds.
// False when the structure cannot be followed.
bool removeGpsDirectory(char* data, qsizetype size) {
    TiffView tiff(data, size);
    if (!tiff.valid())
        return false;
    const auto directories = tiffDirectories(tiff);
    if (!directories)
        return false;
    std::vector<quint32> gps;
    for (const Directory& directory : *directories) {
        quint16 count = directory.count;
        for (quint16 i = 0; i < count;) {
            const qsizetype entry = qsizetype(directory.offset + 2 + 12 * quint64(i));
            if (tiff.u16(entry) != gpsDirectoryTag) {
                ++i;
                continue;
            }
            gps.push_back(tiff.u32(entry + 8));
            const qsizetype listEnd = qsizetype(directory.end) - 12 * (directory.count - count);
            std::memmove(tiff.at(entry), tiff.at(entry + 12), size_t(listEnd - entry - 12));
            std::memset(tiff.at(listEnd - 12), 0, 12);
            tiff.put16(qsizetype(directory.offset), --count);
        }
    }
    for (const quint32 offset : gps)
        blankGpsDirectory(tiff, offset, *directories);
    return true;
}

// Whether an XMP packet names a place: GPS coordinates, a location, a city, a state or a country,
// in whichever of its encodings the packet is written (UTF-8, or UTF-16 or UTF-32 of either order).
bool namesAPlace(QByteArrayView xmp) {
    static const std::vector<QByteArray> words = [] {
        std::vector<QByteArray> encoded;
        for (const QByteArrayView word : {"GPS", "ocation", ":City", ":State", "ProvinceState", ":Country"}) {
            for (const int width : {1, 2, 4}) {
                for (const bool little : {true, false}) {
                    if (width == 1 && !little)
                        continue;
                    QByteArray bytes;
                    for (const char c : word) {
                        QByteArray unit(width, '\0');
                        unit[little ? 0 : width - 1] = c;
                        bytes += unit;
                    }
                    encoded.push_back(bytes);
                }
            }
        }
        return encoded;
    }();
    return std::ranges::any_of(words, [&](const QByteArray& word) { return xmp.contains(word); });
}

// Empties an XMP packet where it lies, keeping its length: an empty document padded with spaces.
void emptyPacket(char* data, qsizetype size) {
    static constexpr QByteArrayView empty("<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"/>");
    std::memset(data, ' ', size_t(size));
    if (size >= empty.size())
        std::memcpy(data, empty.data(), size_t(empty.size()));
}

// The marks that open an EXIF block, an XMP packet and the rest of a long XMP packet. Readers take
// "Exif\0" with any byte after it for an EXIF block.
constexpr QByteArrayView exifMark("Exif\0\0", 6);
constexpr QByteArrayView xmpMark("http://ns.adobe.com/xap/1.0/\0", 29);
constexpr QByteArrayView extendedXmpMark("http://ns.adobe.com/xmp/extension/\0", 35);

// The places in the payload of one JPEG segment at `marker`.
bool stripJpegSegment(char* marker, char* payload, qsizetype size) {
    const QByteArrayView bytes(payload, size);
    const auto becomeComment = [&] {
        *marker = char(0xFE);
        std::memset(payload, ' ', size_t(size));
    };
    switch (quint8(*marker)) {
    case 0xE1:
        if (bytes.startsWith(exifMark.first(5)) && size >= exifMark.size())
            return removeGpsDirectory(payload + exifMark.size(), size - exifMark.size());
        if (bytes.startsWith(xmpMark)) {
            if (namesAPlace(bytes))
                emptyPacket(payload + xmpMark.size(), size - xmpMark.size());
        } else if (bytes.startsWith(extendedXmpMark)) {
            // The rest of a long XMP packet, cut anywhere: a name may straddle two parts.
            std::memset(payload + extendedXmpMark.size(), ' ', size_t(size - extendedXmpMark.size()));
        } else {
            becomeComment(); // some other maker's block, which a reader may take for EXIF
        }
        return true;
    case 0xED:
        // Photoshop's block with the IPTC record, whose entries name cities and countries.
        becomeComment();
        return true;
    default:
        return true;
    }
}

// Walks the JPEG picture whose start-of-image marker is at `at` to its end-of-image marker, taking
// the places out of its segments; the offset after that marker, or none when the picture cannot
// be followed.
std::optional<qsizetype> stripJpegPicture(char* data, qsizetype size, qsizetype at) {
    JpegMarkers::Walk walk(QByteArrayView(data, size), at);
    while (const auto segment = walk.next())
        if (segment->length > 0 &&
            !stripJpegSegment(data + segment->at, data + segment->content, qsizetype(segment->length)))
            return std::nullopt;
    if (!walk.end())
        return std::nullopt;
    return qsizetype(*walk.end());
}

// Every picture of a JPEG file (a multi-picture file holds one after the other); bytes between or
// after them that are no picture are zeroed where they lie.
bool stripJpeg(QByteArray& file) {
    constexpr int mostPictures = 64;
    char* data = file.data();
    const qsizetype size = file.size();
    qsizetype p = 0;
    for (int pictures = 0; p < size; ++pictures) {
        if (pictures == mostPictures)
            return false;
        const auto end = stripJpegPicture(data, size, p);
        if (!end)
            return false;
        const qsizetype next = file.indexOf(QByteArrayView("\xFF\xD8\xFF"), *end);
        p = next < 0 ? size : next;
        std::memset(data + *end, 0, size_t(p - *end));
    }
    return true;
}

using IsoBoxes::Box;

struct HeifItem {
    quint32 id = 0;
    quint32 type = 0;
    QByteArrayView contentType;
    QByteArrayView contentEncoding; // empty when stored as it is
};

using IsoBoxes::ItemPlace;

std::optional<std::vector<HeifItem>> heifItems(const QByteArray& file, const Box& iinf) {
    IsoBoxes::Fields header(file, iinf);
    const quint64 version = header.take(1);
    header.take(3);
    header.take(version == 0 ? 2 : 4); // the entry count, which the boxes themselves give
    if (!header.ok())
        return std::nullopt;
    const auto entries = IsoBoxes::children(file, header.at(), iinf.end);
    if (!entries)
        return std::nullopt;
    std::vector<HeifItem> items;
    for (const Box& entry : *entries) {
        if (!entry.is("infe"))
            continue;
        IsoBoxes::Fields r(file, entry);
        const quint64 entryVersion = r.take(1);
        r.take(3);
        if (entryVersion < 2)
            continue; // the first versions name no item type
        HeifItem item;
        item.id = quint32(r.take(entryVersion == 2 ? 2 : 4));
        r.take(2);
        item.type = quint32(r.take(4));
        if (!r.ok())
            return std::nullopt;
        if (item.type == IsoBoxes::fourcc("mime")) {
            r.text();
            item.contentType = r.text();
            if (r.at() < entry.end)
                item.contentEncoding = r.text();
            if (!r.ok())
                return std::nullopt;
        }
        items.push_back(item);
    }
    return items;
}

// Where each item's data lies; an item whose data is in another file, or inside another item, is
// not followed (its construction is -1).
std::optional<QHash<quint32, ItemPlace>> heifPlaces(const QByteArray& file, const Box& iloc,
                                                    std::optional<Box> idat) {
    auto places = IsoBoxes::itemPlaces(file, iloc);
    if (!places)
        return std::nullopt;
    for (ItemPlace& place : *places)
        if (place.elsewhere || place.construction > 1 || (place.construction == 1 && !idat))
            place.construction = -1;
    return places;
}

// The places in the file of an item's data, in order; none when one lies outside the file.
std::optional<std::vector<std::pair<qsizetype, qsizetype>>>
fileRanges(const QByteArray& file, const ItemPlace& place, std::optional<Box> idat) {
    if (place.construction < 0 || place.extents.empty())
        return std::nullopt;
    const quint64 from = place.construction == 1 ? quint64(idat->body) : 0;
    const quint64 to = place.construction == 1 ? quint64(idat->end) : quint64(file.size());
    std::vector<std::pair<qsizetype, qsizetype>> ranges;
    for (auto [offset, length] : place.extents) {
        if (offset > to - from)
            return std::nullopt;
        const quint64 start = from + offset;
        if (length == 0 && place.extents.size() == 1)
            length = to - start; // to the end
        if (length > to - start)
            return std::nullopt;
        ranges.emplace_back(qsizetype(start), qsizetype(length));
    }
    return ranges;
}

// A HEIF's EXIF items lose their GPS directory and its XMP packets that name a place, where
// they lie. A file with boxes other than its picture's (a movie's, which may hold a place) is not
// followed.
bool stripHeif(QByteArray& file) {
    const auto top = IsoBoxes::children(file, 0, file.size());
    if (!top || top->empty() || !top->front().is("ftyp"))
        return false;
    std::optional<Box> meta;
    for (const Box& box : *top) {
        if (box.is("meta") && !meta)
            meta = box;
        else if (!box.is("ftyp") && !box.is("mdat") && !box.is("free") && !box.is("skip"))
            return false;
    }
    if (!meta)
        return false;
    const auto children = IsoBoxes::children(file, meta->body + 4, meta->end);
    if (!children)
        return false;
    std::optional<Box> iinf, iloc, idat;
    for (const Box& box : *children) {
        if (box.is("iinf"))
            iinf = box;
        else if (box.is("iloc"))
            iloc = box;
        else if (box.is("idat"))
            idat = box;
    }
    if (!iinf)
        return true; // no item, no metadata
    const auto items = heifItems(file, *iinf);
    const auto places = iloc ? heifPlaces(file, *iloc, idat) : QHash<quint32, ItemPlace>{};
    if (!items || !places)
        return false;
    for (const HeifItem& item : *items) {
        const bool exif = item.type == IsoBoxes::fourcc("Exif");
        const bool xmp = item.type == IsoBoxes::fourcc("mime") && item.contentType == "application/rdf+xml";
        if (!exif && !xmp)
            continue;
        if (xmp && !item.contentEncoding.isEmpty())
            return false; // a compressed packet: what it names cannot be seen
        const auto place = places->constFind(item.id);
        if (place == places->cend())
            return false;
        const auto ranges = fileRanges(file, place.value(), idat);
        if (!ranges)
            return false;
        QByteArray data;
        for (const auto& [start, length] : *ranges)
            data.append(file.constData() + start, length);
        if (exif) {
            // The item starts with the offset of the TIFF header, past an "Exif\0\0" mark or not.
            if (data.size() < 4)
                return false;
            qsizetype tiff = 4 + qsizetype(qFromBigEndian<quint32>(data.constData()));
            if (tiff > data.size())
                return false;
            if (QByteArrayView(data).sliced(tiff).startsWith(exifMark))
                tiff += exifMark.size();
            if (!removeGpsDirectory(data.data() + tiff, data.size() - tiff))
                return false;
        } else if (namesAPlace(data)) {
            emptyPacket(data.data(), data.size());
        }
        qsizetype copied = 0;
        for (const auto& [start, length] : *ranges) {
            std::memcpy(file.data() + start, data.constData() + copied, size_t(length));
            copied += length;
        }
    }
    return true;
}

// A PNG keeps the chunks that make its picture, its colours and its frames, and its text but for
// XMP packets and raw profiles (EXIF, IPTC); its EXIF chunk loses its GPS directory. Any other
// chunk goes, an unknown one too: nothing says what it holds.
std::optional<QByteArray> strippedPng(const QByteArray& file) {
    static const QList<QByteArrayView> kept = {"IHDR", "PLTE", "IDAT", "IEND", "tRNS", "cHRM", "gAMA",
                                               "iCCP", "sBIT", "sRGB", "cICP", "mDCv", "cLLi", "bKGD",
                                               "hIST", "pHYs", "sPLT", "tIME", "acTL", "fcTL", "fdAT"};
    QByteArray result = file.first(8);
    for (qsizetype p = 8;;) {
        if (file.size() - p < 12)
            return std::nullopt;
        const quint32 length = qFromBigEndian<quint32>(file.constData() + p);
        if (length > 0x7FFFFFFFu || quint64(file.size() - p - 12) < length)
            return std::nullopt;
        const QByteArrayView type(file.constData() + p + 4, 4);
        const QByteArrayView data(file.constData() + p + 8, length);
        const QByteArrayView chunk(file.constData() + p, 12 + qsizetype(length));
        if (p == 8 && type != "IHDR")
            return std::nullopt;
        p += chunk.size();
        if (type == "eXIf") {
            QByteArray stripped = chunk.toByteArray();
            const qsizetype skip = data.startsWith(exifMark) ? exifMark.size() : 0;
            if (!removeGpsDirectory(stripped.data() + 8 + skip, qsizetype(length) - skip))
                return std::nullopt;
            // The chunk's CRC-32 covers its type and its data.
            const quint32 crc = quint32(::crc32_z(0, reinterpret_cast<const Bytef*>(stripped.constData() + 4),
                                                  size_t(length) + 4));
            qToBigEndian(crc, stripped.data() + 8 + length);
            result += stripped;
        } else if (type == "tEXt" || type == "zTXt" || type == "iTXt") {
            const QByteArrayView keyword = data.first(std::max<qsizetype>(data.indexOf('\0'), 0));
            if (keyword != "XML:com.adobe.xmp" && !keyword.startsWith("Raw profile type"))
                result += chunk;
        } else if (kept.contains(type)) {
            result += chunk;
        } else if (!(type[0] & 0x20)) {
            return std::nullopt; // a critical chunk this reader does not know
        }
        if (type == "IEND")
            return result == file ? file : result;
    }
}

} // namespace

namespace ImageIO {

std::optional<QByteArray> withoutLocation(QByteArray file) {
    if (file.startsWith("\xFF\xD8\xFF"))
        return stripJpeg(file) ? std::optional(std::move(file)) : std::nullopt;
    if (file.size() >= 12 && QByteArrayView(file).sliced(4, 4) == "ftyp")
        return stripHeif(file) ? std::optional(std::move(file)) : std::nullopt;
    if (file.startsWith("\x89PNG\r\n\x1a\n"))
        return strippedPng(file);
    return std::nullopt;
}

} // namespace ImageIO
