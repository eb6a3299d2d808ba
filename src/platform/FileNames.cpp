#include "platform/FileNames.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTextBoundaryFinder>

#include <fcntl.h>
#include <unistd.h>

namespace FileNames {
namespace {

// A byte that is not part of valid UTF-8 (always 0x80 or above) stands as U+F700 + byte.
constexpr char16_t standInBase = 0xF700;
constexpr char16_t firstStandIn = 0xF780;
constexpr char16_t lastStandIn = 0xF7FF;

bool isStandIn(char16_t c) {
    return c >= firstStandIn && c <= lastStandIn;
}

// The length of the valid UTF-8 sequence at `at` and its code point, or 0 when the bytes there
// are not one (overlong forms, surrogates and values beyond U+10FFFF are not).
int sequence(QByteArrayView bytes, qsizetype at, char32_t& point) {
    const auto byte = [&](qsizetype i) { return uchar(bytes[i]); };
    const uchar lead = byte(at);
    int length = 0;
    char32_t minimum = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        point = lead & 0x1F;
        minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        point = lead & 0x0F;
        minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        point = lead & 0x07;
        minimum = 0x10000;
    } else {
        return 0;
    }
    if (at + length > bytes.size())
        return 0;
    for (int i = 1; i < length; ++i) {
        const uchar next = byte(at + i);
        if ((next & 0xC0) != 0x80)
            return 0;
        point = (point << 6) | (next & 0x3F);
    }
    if (point < minimum || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF))
        return 0;
    return length;
}

} // namespace

QString decode(QByteArrayView bytes) {
    // Most names are ASCII or plain UTF-8 without a character of the stand-ins' block.
    bool plain = true;
    for (qsizetype i = 0; i < bytes.size() && plain;) {
        const uchar lead = uchar(bytes[i]);
        if (lead < 0x80) {
            ++i;
            continue;
        }
        char32_t point = 0;
        const int length = sequence(bytes, i, point);
        plain = length > 0 && !(point >= firstStandIn && point <= lastStandIn);
        i += length;
    }
    if (plain)
        return QString::fromUtf8(bytes);

    QString text;
    text.reserve(bytes.size());
    for (qsizetype i = 0; i < bytes.size();) {
        const uchar lead = uchar(bytes[i]);
        if (lead < 0x80) {
            text.append(QChar(lead));
            ++i;
            continue;
        }
        char32_t point = 0;
        const int length = sequence(bytes, i, point);
        if (length == 0) {
            text.append(QChar(char16_t(standInBase + lead)));
            ++i;
            continue;
        }
        // A character of the stand-ins' own block is kept as its bytes, so that it comes back
        // as itself.
        if (point >= firstStandIn && point <= lastStandIn) {
            for (int k = 0; k < length; ++k)
                text.append(QChar(char16_t(standInBase + uchar(bytes[i + k]))));
        } else {
            const char32_t one[] = {point};
            text.append(QString::fromUcs4(one, 1));
        }
        i += length;
    }
    return text;
}

bool hasRawBytes(QStringView text) {
    for (const QChar c : text)
        if (isStandIn(c.unicode()))
            return true;
    return false;
}

QByteArray encode(QStringView text) {
    if (!hasRawBytes(text))
        return text.toUtf8();
    QByteArray bytes;
    bytes.reserve(text.size() + 8);
    qsizetype run = 0; // the start of the text not written yet
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (!isStandIn(c))
            continue;
        bytes.append(text.sliced(run, i - run).toUtf8());
        bytes.append(char(c - standInBase));
        run = i + 1;
    }
    bytes.append(text.sliced(run).toUtf8());
    return bytes;
}

QString pathOf(const QUrl& url) {
    if (!url.isLocalFile())
        return {};
    const QByteArray bytes = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
    const QString path = decode(bytes);
    // A host stands before the path as QUrl::toLocalFile places it.
    const QString host = url.host();
    if (host.isEmpty())
        return path;
    return QStringLiteral("//") + host + (path.startsWith(u'/') || path.isEmpty() ? path : u'/' + path);
}

QUrl urlOf(const QString& path) {
    if (!hasRawBytes(path))
        return QUrl::fromLocalFile(path);
    // Only the path's bytes are written: the unreserved characters and the slashes as they are,
    // every other byte percent-encoded, which QUrl keeps as it is given.
    QUrl url;
    url.setScheme(QStringLiteral("file"));
    url.setPath(QString::fromLatin1(encode(path).toPercentEncoding("/")), QUrl::StrictMode);
    return url;
}

bool openForReading(QFile& file) {
    if (!hasRawBytes(file.fileName()))
        return file.open(QIODevice::ReadOnly);
    const int fd = ::open(encode(file.fileName()).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return file.open(QIODevice::ReadOnly); // fails too, and says why in the file's error
    if (file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
        return true;
    ::close(fd);
    return false;
}

QString shown(QStringView text) {
    QString result = text.toString();
    for (QChar& c : result)
        if (isStandIn(c.unicode()))
            c = QChar::ReplacementCharacter;
    return result;
}

QString fromShownText(QStringView text) {
    QString result = text.toString();
    for (QChar& c : result)
        if (c == QChar::Nbsp || c.unicode() == 0x202F)
            c = u' ';
    return result;
}

QString fitted(QStringView base, QStringView end, qsizetype limit, Count count) {
    // Bytes as the file system stores them (a stand-in one), or characters as a reader sees them.
    const auto measure = [count](QStringView text) -> qsizetype {
        if (count == Count::bytes)
            return encode(text).size();
        QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text.data(), text.size());
        qsizetype characters = 0;
        while (graphemes.toNextBoundary() > 0)
            ++characters;
        return characters;
    };
    const qsizetype room = limit - measure(end);
    if (room < 0)
        return end.toString();
    // Whole characters from the start, as many as the room takes.
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, base.data(), base.size());
    qsizetype kept = 0;
    qsizetype used = 0;
    for (qsizetype next = graphemes.toNextBoundary(); next > 0; next = graphemes.toNextBoundary()) {
        used += count == Count::bytes ? encode(base.sliced(kept, next - kept)).size() : 1;
        if (used > room)
            break;
        kept = next;
    }
    QString name = base.left(kept).toString();
    name += end;
    return name;
}

QString withSuffix(QStringView name, QStringView suffix, qsizetype limit) {
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot > 0 && dot < name.size() - 1) {
        const QString end = suffix.toString().append(name.mid(dot));
        if (encode(end).size() < limit)
            return fitted(name.left(dot), end, limit);
    }
    return fitted(name, suffix, limit);
}

QString partialName() {
    return QStringLiteral(".ferrolin-%1.part")
        .arg(QRandomGenerator::system()->generate64(), 16, 16, QChar(u'0'));
}

} // namespace FileNames
