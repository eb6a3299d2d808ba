// PDF boxes, rotation and vector page placement through libqpdf.

#include "platform/FileNames.h"
#include "platform/Pdf.h"

#include <QFile>
#include <QIODevice>

// Only the library's current smart pointers, without its old compatibility type.
#define POINTERHOLDER_TRANSITION 4
#include <qpdf/InputSource.hh>
#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFAcroFormDocumentHelper.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <vector>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A PDF read where it lies, through a window of its bytes. qpdf reads a file object by object,
// with a seek before each read, which a file read through stdio turns into a system call or two
// each (they took a third of the layout of a 2,000-page PDF); here a seek only moves a number and
// a read inside the window is a copy, so parsing costs about one read call a window, and the
// memory it takes does not grow with the file.
class QPDF_DLL_CLASS WindowedFile final : public InputSource {
public:
    // Opens `path`; the system's description when it cannot be read.
    static std::shared_ptr<WindowedFile> open(const QByteArray& path) {
        const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            throw std::runtime_error(path.toStdString() + ": " + std::strerror(errno));
        struct stat info {};
        if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
            const int error = S_ISREG(info.st_mode) ? errno : EINVAL;
            ::close(fd);
            throw std::runtime_error(path.toStdString() + ": " + std::strerror(error));
        }
        return std::shared_ptr<WindowedFile>(new WindowedFile(fd, info.st_size, path.toStdString()));
    }
    ~WindowedFile() override { ::close(m_fd); }
    WindowedFile(const WindowedFile&) = delete;
    WindowedFile& operator=(const WindowedFile&) = delete;

    std::string const& getName() const override { return m_name; }
    qpdf_offset_t tell() override { return m_position; }
    void rewind() override { m_position = 0; }
    void unreadCh(char) override {
        if (m_position > 0)
            --m_position;
    }

    void seek(qpdf_offset_t offset, int whence) override {
        if (whence == SEEK_CUR)
            offset += m_position;
        else if (whence == SEEK_END)
            offset += m_size;
        else if (whence != SEEK_SET)
            throw std::logic_error("seek with an unknown origin");
        if (offset < 0)
            throw std::runtime_error(m_name + ": seek before the start of the file");
        m_position = offset;
    }

    size_t read(char* buffer, size_t length) override {
        last_offset = m_position;
        size_t done = 0;
        while (done < length && m_position < m_size) {
            const size_t wanted = std::min(length - done, size_t(m_size - m_position));
            if (!inWindow(m_position) && wanted >= m_window.size()) {
                // A read as long as the window (a stream's data) goes straight to the caller.
                done += readAt(m_position, buffer + done, wanted);
                m_position += qpdf_offset_t(wanted);
                continue;
            }
            const char* from = at(m_position);
            const size_t count = std::min(wanted, size_t(m_windowStart + m_windowLength - m_position));
            std::memcpy(buffer + done, from, count);
            done += count;
            m_position += qpdf_offset_t(count);
        }
        return done;
    }

    // The offset of the next end of line from here, this source then past it and every end of
    // line that follows, as qpdf's own sources do it.
    qpdf_offset_t findAndSkipNextEOL() override {
        while (m_position < m_size) {
            const char* from = at(m_position);
            const size_t count = size_t(m_windowStart + m_windowLength - m_position);
            const char* end = std::find_if(from, from + count, [](char c) { return c == '\r' || c == '\n'; });
            m_position += end - from;
            if (end == from + count)
                continue;
            const qpdf_offset_t found = m_position++;
            while (m_position < m_size && (*at(m_position) == '\r' || *at(m_position) == '\n'))
                ++m_position;
            return found;
        }
        last_offset = m_position = m_size;
        return m_size;
    }

private:
    static constexpr size_t windowBytes = size_t(64) << 10;

    WindowedFile(int fd, qpdf_offset_t size, std::string name)
        : m_fd(fd), m_size(size), m_name(std::move(name)), m_window(windowBytes) {}

    bool inWindow(qpdf_offset_t offset) const {
        return offset >= m_windowStart && offset < m_windowStart + m_windowLength;
    }

    // The byte at `offset` (within the file), the window moved there first when it lies outside.
    const char* at(qpdf_offset_t offset) {
        if (!inWindow(offset)) {
            m_windowLength = 0;
            m_windowStart = offset;
            m_windowLength = qpdf_offset_t(
                readAt(offset, m_window.data(), std::min(m_window.size(), size_t(m_size - offset))));
        }
        return m_window.data() + (offset - m_windowStart);
    }

    // Reads exactly `length` bytes at `offset`; a file that shrank or cannot be read fails.
    size_t readAt(qpdf_offset_t offset, char* buffer, size_t length) {
        size_t done = 0;
        while (done < length) {
            const ssize_t got = ::pread(m_fd, buffer + done, length - done, off_t(offset) + off_t(done));
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
                throw std::runtime_error(m_name + ": " + std::strerror(errno));
            if (got == 0)
                throw std::runtime_error(m_name + ": the file was cut short while it was read");
            done += size_t(got);
        }
        return done;
    }

    const int m_fd;
    const qpdf_offset_t m_size;
    const std::string m_name;
    std::vector<char> m_window;
    qpdf_offset_t m_windowStart = 0;
    qpdf_offset_t m_windowLength = 0;
    qpdf_offset_t m_position = 0;
};

// Opens `path` into `pdf`, its warnings kept quiet; the parser's description when it is no PDF,
// the system's when it cannot be read.
void openPdf(QPDF& pdf, const QString& path) {
    pdf.setSuppressWarnings(true);
    pdf.processInputSource(WindowedFile::open(FileNames::encode(path)));
}

// A box of the page as a rectangle with its corners in order; none when the entry is missing or
// is not four numbers.
std::optional<QRectF> rectangle(QPDFObjectHandle box) {
    if (!box.isRectangle())
        return std::nullopt;
    const auto r = box.getArrayAsRectangle();
    const double left = std::min(r.llx, r.urx), bottom = std::min(r.lly, r.ury);
    return QRectF(left, bottom, std::max(r.llx, r.urx) - left, std::max(r.lly, r.ury) - bottom);
}

// The clockwise quarter turn of a page. An angle that is not a multiple of 90 is not valid PDF and
// is shown unturned, as viewers do.
int rotation(QPDFPageObjectHelper& page) {
    QPDFObjectHandle rotate = page.getAttribute("/Rotate", false);
    if (!rotate.isInteger())
        return 0;
    const long long angle = ((rotate.getIntValue() % 360) + 360) % 360;
    return angle % 90 == 0 ? int(angle) : 0;
}

Pdf::PageBox pageBox(QPDFPageObjectHelper& page) {
    // A page without a usable media box is shown at US Letter size, as viewers do.
    const QRectF media = rectangle(page.getMediaBox()).value_or(QRectF(0, 0, 612, 792));
    QRectF crop = rectangle(page.getCropBox()).value_or(media).intersected(media);
    if (crop.isEmpty())
        crop = media;
    return {media, crop, rotation(page)};
}

QByteArray number(double value) {
    QByteArray text = QByteArray::number(value, 'f', 5);
    while (text.contains('.') && (text.endsWith('0') || text.endsWith('.')))
        text.chop(1);
    return text == "-0" ? "0" : text;
}

// The content that draws form `name` with the page's crop box, turned by its rotation, filling
// `target`, clipped to `clip`.
QByteArray placementContent(const std::string& name, const Pdf::PageBox& box, const QRectF& target,
                            const QRectF& clip) {
    // The turn as x' = a·x + c·y + e, y' = b·x + d·y + f on the crop box moved to the origin.
    const double w = box.cropBox.width(), h = box.cropBox.height();
    double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
    switch (box.rotation) {
    case 90:
        a = 0, b = -1, c = 1, d = 0, e = 0, f = w;
        break;
    case 180:
        a = -1, b = 0, c = 0, d = -1, e = w, f = h;
        break;
    case 270:
        a = 0, b = 1, c = -1, d = 0, e = h, f = 0;
        break;
    default:
        break;
    }
    const QSizeF shown = box.shownSize();
    const double sx = target.width() / shown.width(), sy = target.height() / shown.height();
    const double cx = box.cropBox.x(), cy = box.cropBox.y();
    const QByteArray matrix = number(sx * a) + ' ' + number(sy * b) + ' ' + number(sx * c) + ' ' +
                              number(sy * d) + ' ' + number(sx * (e - a * cx - c * cy) + target.x()) + ' ' +
                              number(sy * (f - b * cx - d * cy) + target.y());
    return "q " + number(clip.x()) + ' ' + number(clip.y()) + ' ' + number(clip.width()) + ' ' +
           number(clip.height()) + " re W n " + matrix + " cm " + QByteArray::fromStdString(name) + " Do Q\n";
}

// Hands the written bytes to a Qt device; a stop request ends the write there.
class DevicePipeline final : public Pipeline {
public:
    DevicePipeline(QIODevice& device, const std::atomic_bool* stop)
        : Pipeline("Qt device", nullptr), m_device(device), m_stop(stop) {}
    void write(unsigned char const* data, size_t length) override {
        if (m_stop && m_stop->load(std::memory_order_relaxed))
            throw std::runtime_error("stopped");
        if (m_device.write(reinterpret_cast<const char*>(data), qint64(length)) != qint64(length))
            throw std::runtime_error(m_device.errorString().toStdString());
    }
    void finish() override {}

private:
    QIODevice& m_device;
    const std::atomic_bool* m_stop;
};

// Writes `pdf` to `output`: stream data that the input holds compressed is copied as it is,
// neither decoded nor compressed again, so a page copy costs about the bytes it moves; only
// streams made here (the pages as forms, what places them) are compressed.
void writeStreaming(QPDF& pdf, QIODevice& output, const std::atomic_bool* stop) {
    DevicePipeline pipeline(output, stop);
    QPDFWriter writer(pdf);
    writer.setOutputPipeline(&pipeline);
    writer.setDecodeLevel(qpdf_dl_none);
    writer.setCompressStreams(true);
    writer.setObjectStreamMode(qpdf_o_generate);
    writer.write();
}

// Values that many forms of one output hold alike, made once and shared by their dictionaries
// (a long document's pages are most often all of one size): they are never changed afterwards.
struct SharedValues {
    QPDFObjectHandle xobjectType = QPDFObjectHandle::newName("/XObject");
    QPDFObjectHandle formSubtype = QPDFObjectHandle::newName("/Form");
    std::map<std::array<double, 4>, QPDFObjectHandle> boxes;

    QPDFObjectHandle box(const QRectF& rect) {
        const std::array<double, 4> corners{rect.x(), rect.y(), rect.x() + rect.width(),
                                            rect.y() + rect.height()};
        QPDFObjectHandle& made = boxes[corners];
        if (!made.isInitialized())
            made = QPDFObjectHandle::newArray(
                QPDFObjectHandle::Rectangle(corners[0], corners[1], corners[2], corners[3]));
        return made;
    }
};

// A source PDF opened for copying its pages: what its pages show through their annotations (form
// fields filled in, notes, stamps) becomes part of their content, since a page placed as a form
// carries no annotations along.
struct Source {
    explicit Source(const QString& path) {
        openPdf(pdf, path);
        QPDFPageDocumentHelper helper(pdf);
        pages = helper.getAllPages();
        // A document without annotations has nothing to flatten: its pages are left as they are,
        // which spares a long one a walk over all of them.
        if (std::none_of(pages.begin(), pages.end(), [](QPDFPageObjectHelper& page) {
                QPDFObjectHandle annotations = page.getObjectHandle().getKey("/Annots");
                return annotations.isArray() && annotations.getArrayNItems() > 0;
            }))
            return;
        QPDFAcroFormDocumentHelper forms(pdf);
        if (forms.hasAcroForm())
            forms.generateAppearancesIfNeeded(); // fields whose appearance a viewer would make
        helper.flattenAnnotations();             // the visible ones: hidden and invisible ones stay out
        pages = helper.getAllPages();
    }

    // Page `index` as a form of `out` whose bounding box is its crop box, without its turn. A page
    // drawn by one content stream of its own becomes a form by that stream's dictionary alone, so
    // its data passes through as the file holds it; any other (several streams, one shared with
    // another page) is joined into a new form, its data decoded and compressed again. What the
    // page draws with is referred to, not copied, before the form is copied into `out`: a long
    // document's pages then cost one copy each.
    QPDFObjectHandle form(size_t index, const Pdf::PageBox& box, QPDF& out, SharedValues& shared) {
        QPDFPageObjectHelper& page = pages[index];
        QPDFObjectHandle contents = page.getObjectHandle().getKey("/Contents");
        if (contents.isArray() && contents.getArrayNItems() == 1)
            contents = contents.getArrayItem(0);
        QPDFObjectHandle result;
        if (contents.isStream() && contents.isIndirect() && formed.insert(contents.getObjGen()).second) {
            QPDFObjectHandle dictionary = contents.getDict();
            for (const char* key : {"/Resources", "/Group"})
                if (QPDFObjectHandle value = page.getAttribute(key, false); !value.isNull())
                    dictionary.replaceKey(key, value);
            result = out.copyForeignObject(contents);
            QPDFObjectHandle copied = result.getDict();
            copied.replaceKey("/Type", shared.xobjectType);
            copied.replaceKey("/Subtype", shared.formSubtype);
        } else {
            result = out.copyForeignObject(page.getFormXObjectForPage(false));
        }
        result.getDict().replaceKey("/BBox", shared.box(box.cropBox));
        return result;
    }

    QPDF pdf;
    std::vector<QPDFPageObjectHelper> pages;
    std::set<QPDFObjGen> formed; // content streams already made forms
};

// The sources opened for a write, by path: the output reads their data until it is written.
using Sources = std::map<QString, std::unique_ptr<Source>>;

// Every placement as a form of the output `out` in the resources of its sheet, and the content
// that draws it, by sheet. `xobjects` holds each sheet's own XObject dictionary once it has one.
std::vector<QByteArray> placeAll(QPDF& out, Sources& sources, std::vector<QPDFPageObjectHelper>& sheets,
                                 std::vector<QPDFObjectHandle>& xobjects,
                                 const QList<Pdf::Placement>& placements, const std::atomic_bool* stop) {
    std::vector<QByteArray> drawings(sheets.size());
    SharedValues shared;
    for (const Pdf::Placement& placement : placements) {
        if (stop && stop->load(std::memory_order_relaxed))
            throw std::runtime_error("stopped");
        if (placement.sheet < 0 || size_t(placement.sheet) >= sheets.size())
            throw std::runtime_error("no such sheet");
        auto& source = sources[placement.source];
        if (!source)
            source = std::make_unique<Source>(placement.source);
        if (placement.page < 0 || size_t(placement.page) >= source->pages.size())
            throw std::runtime_error("no such page");
        const Pdf::PageBox box = pageBox(source->pages[size_t(placement.page)]);
        // The page's own turn is applied by the placement, so the form keeps none; its bounding
        // box is the crop box, which clips the page as a viewer shows it.
        QPDFObjectHandle form = source->form(size_t(placement.page), box, out, shared);

        const size_t at = size_t(placement.sheet);
        QPDFObjectHandle sheetPage = sheets[at].getObjectHandle();
        if (!xobjects[at].isInitialized()) {
            // Qt's writer shares one resource dictionary between sheets: each sheet gets its own.
            QPDFObjectHandle resources = sheets[at].getAttribute("/Resources", true);
            resources =
                resources.isDictionary() ? resources.shallowCopy() : QPDFObjectHandle::newDictionary();
            QPDFObjectHandle xobject = resources.getKey("/XObject");
            xobject = xobject.isDictionary() ? xobject.shallowCopy() : QPDFObjectHandle::newDictionary();
            resources.replaceKey("/XObject", xobject);
            sheetPage.replaceKey("/Resources", resources);
            xobjects[at] = xobject;
        }
        int suffix = 1;
        QPDFObjectHandle resources = sheetPage.getKey("/Resources");
        const std::string name = resources.getUniqueResourceName("/FlPage", suffix);
        xobjects[at].replaceKey(name, form);
        drawings[at] += placementContent(name, box, placement.target, placement.clip);
    }
    return drawings;
}

// The document says who made it, and nothing else: no producer line, no empty title, no
// metadata stream repeating them.
void setCreator(QPDF& out, const QString& creator) {
    QPDFObjectHandle info = QPDFObjectHandle::newDictionary();
    info.replaceKey("/Creator", QPDFObjectHandle::newUnicodeString(creator.toStdString()));
    out.getTrailer().replaceKey("/Info", out.makeIndirectObject(info));
    out.getRoot().removeKey("/Metadata");
}

QPDFObjectHandle mediaBoxOf(QSizeF sheet) {
    return QPDFObjectHandle::newArray({QPDFObjectHandle::newInteger(0), QPDFObjectHandle::newInteger(0),
                                       QPDFObjectHandle::newReal(sheet.width(), 6),
                                       QPDFObjectHandle::newReal(sheet.height(), 6)});
}

} // namespace

namespace Pdf {

std::expected<QList<PageBox>, QString> pages(const QString& path) {
    try {
        QPDF pdf;
        openPdf(pdf, path);
        QList<PageBox> result;
        for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(pdf).getAllPages())
            result.append(pageBox(page));
        return result;
    } catch (const std::exception& error) {
        return std::unexpected(QString::fromStdString(error.what()));
    }
}

std::expected<void, QString> writeWithPages(const QString& basePath, const QList<Placement>& placements,
                                            QSizeF sheet, const QString& creator, QIODevice& output,
                                            const std::atomic_bool* stop) {
    try {
        QPDF out;
        openPdf(out, basePath);
        std::vector<QPDFPageObjectHelper> sheets = QPDFPageDocumentHelper(out).getAllPages();
        std::vector<QPDFObjectHandle> xobjects(sheets.size());
        Sources sources;
        const std::vector<QByteArray> drawings = placeAll(out, sources, sheets, xobjects, placements, stop);

        const QPDFObjectHandle mediaBox = mediaBoxOf(sheet);
        for (size_t i = 0; i < sheets.size(); ++i) {
            QPDFObjectHandle page = sheets[i].getObjectHandle();
            page.replaceKey("/MediaBox", mediaBox);
            page.removeKey("/CropBox");
            if (drawings[i].isEmpty())
                continue;
            // The sheet's own content runs in a saved state, so whatever it leaves set does not
            // move the pages drawn after it.
            sheets[i].addPageContents(QPDFObjectHandle::newStream(&out, "q\n"), true);
            sheets[i].addPageContents(QPDFObjectHandle::newStream(&out, "\nQ\n" + drawings[i].toStdString()),
                                      false);
        }
        setCreator(out, creator);
        writeStreaming(out, output, stop);
        return {};
    } catch (const std::exception& error) {
        return std::unexpected(QString::fromStdString(error.what()));
    }
}

std::expected<void, QString> writeSheets(int sheetCount, const QList<Placement>& placements, QSizeF sheet,
                                         const QString& creator, QIODevice& output,
                                         const std::atomic_bool* stop) {
    try {
        QPDF out;
        out.setSuppressWarnings(true);
        out.emptyPDF();
        QPDFPageDocumentHelper outPages(out);
        // One media box and one type for all the sheets: unchanging values that every sheet's
        // dictionary shares rather than holds a copy of.
        const QPDFObjectHandle mediaBox = mediaBoxOf(sheet), pageType = QPDFObjectHandle::newName("/Page");
        std::vector<QPDFPageObjectHelper> sheets;
        std::vector<QPDFObjectHandle> xobjects;
        for (int i = 0; i < sheetCount; ++i) {
            QPDFObjectHandle page = QPDFObjectHandle::newDictionary();
            page.replaceKey("/Type", pageType);
            page.replaceKey("/MediaBox", mediaBox);
            QPDFObjectHandle xobject = QPDFObjectHandle::newDictionary();
            QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
            resources.replaceKey("/XObject", xobject);
            page.replaceKey("/Resources", resources);
            QPDFPageObjectHelper added(out.makeIndirectObject(page));
            outPages.addPage(added, false);
            sheets.push_back(added);
            xobjects.push_back(xobject);
        }
        Sources sources;
        const std::vector<QByteArray> drawings = placeAll(out, sources, sheets, xobjects, placements, stop);
        for (size_t i = 0; i < sheets.size(); ++i)
            sheets[i].getObjectHandle().replaceKey(
                "/Contents", QPDFObjectHandle::newStream(&out, drawings[i].toStdString()));
        setCreator(out, creator);
        writeStreaming(out, output, stop);
        return {};
    } catch (const std::exception& error) {
        return std::unexpected(QString::fromStdString(error.what()));
    }
}

std::expected<void, QString> copyPages(const QString& source, const QList<int>& pages, QIODevice& output,
                                       const std::atomic_bool* stop) {
    try {
        QPDF in;
        openPdf(in, source);
        const std::vector<QPDFPageObjectHelper> all = QPDFPageDocumentHelper(in).getAllPages();
        QPDF out;
        out.setSuppressWarnings(true);
        out.emptyPDF();
        QPDFPageDocumentHelper outPages(out);
        for (const int page : pages) {
            if (stop && stop->load(std::memory_order_relaxed))
                throw std::runtime_error("stopped");
            if (page < 0 || size_t(page) >= all.size())
                throw std::runtime_error("no such page");
            outPages.addPage(all[size_t(page)], false);
        }
        // The document information goes along: its text entries, which is all it should hold.
        if (QPDFObjectHandle info = in.getTrailer().getKey("/Info"); info.isDictionary()) {
            QPDFObjectHandle copied = QPDFObjectHandle::newDictionary();
            for (const std::string& key : info.getKeys())
                if (QPDFObjectHandle value = info.getKey(key); value.isString())
                    copied.replaceKey(key, QPDFObjectHandle::newString(value.getStringValue()));
            out.getTrailer().replaceKey("/Info", out.makeIndirectObject(copied));
        }
        writeStreaming(out, output, stop);
        return {};
    } catch (const std::exception& error) {
        return std::unexpected(QString::fromStdString(error.what()));
    }
}

} // namespace Pdf
