#include "chats/ConversationPDF.h"

#include "chats/ChatsLog.h"

#include "i18n/Localizer.h"
#include "platform/Background.h"
#include "platform/BulkMemory.h"
#include "platform/Crypto.h"
#include "platform/DateFormat.h"
#include "platform/ImageIO.h"
#include "platform/Paths.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImageWriter>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <QTextBoundaryFinder>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextObjectInterface>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>

namespace {

// Page geometry in PDF points, origin at the top left.
constexpr qreal pageWidth = 595;
constexpr qreal pageHeight = 842;
constexpr qreal frameWidth = 495;
constexpr qreal frameHeight = 732;
constexpr QPointF frameOrigin{50, 50};
constexpr QPointF footerOrigin{50, 804};
constexpr int maximumPages = 20000;
constexpr int thumbnailSide = 440;
constexpr qreal maximumImageWidth = 220;

const QColor black = Qt::black;
const QColor grey = QColor::fromRgbF(0.45f, 0.45f, 0.45f);
const QColor noticeRed = QColor::fromRgbF(0.75f, 0.07f, 0.24f);
const QColor palette[] = {
    QColor::fromRgbF(0.11f, 0.31f, 0.85f), QColor::fromRgbF(0.02f, 0.47f, 0.34f),
    QColor::fromRgbF(0.71f, 0.33f, 0.04f), QColor::fromRgbF(0.49f, 0.23f, 0.93f),
    QColor::fromRgbF(0.75f, 0.07f, 0.24f),
};

QFont font(qreal points, bool bold) {
    QFont f;
    f.setFamilies({QStringLiteral("Noto Sans"), QStringLiteral("DejaVu Sans"), QStringLiteral("Symbola")});
    f.setPointSizeF(points);
    f.setBold(bold);
    f.setStyleStrategy(QFont::PreferOutline);
    return f;
}

QTextCharFormat charFormat(qreal points, bool bold, const QColor& colour) {
    QTextCharFormat format;
    format.setFont(font(points, bold));
    format.setForeground(colour);
    return format;
}

QTextBlockFormat blockFormat(qreal before, qreal after, Qt::Alignment alignment = Qt::AlignLeft) {
    QTextBlockFormat format;
    format.setLineHeight(2, QTextBlockFormat::LineDistanceHeight);
    format.setTopMargin(before);
    format.setBottomMargin(after);
    format.setAlignment(alignment);
    return format;
}

// A PDF writer with the page of the conversation PDF: 595 x 842 points, no margins, one unit a point.
void setUpWriter(QPdfWriter& writer) {
    writer.setPageSize(QPageSize(QSizeF(pageWidth, pageHeight), QPageSize::Point, QString(), QPageSize::ExactMatch));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Point);
    writer.setResolution(72);
}

QString localeName() { return AppLanguages::localeName(Localizer::resolved()); }

// Lines of text become paragraphs of the same style, as in the source text.
void appendParagraphText(QTextCursor& cursor, const QString& text, const QTextCharFormat& format) {
    const auto breaksLine = [](QChar c) {
        return c == u'\n' || c == u'\r' || c == QChar::ParagraphSeparator;
    };
    if (std::none_of(text.cbegin(), text.cend(), breaksLine)) {
        cursor.insertText(text, format); // most messages are one line
        return;
    }
    QString normalised = text;
    normalised.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    normalised.replace(u'\r', u'\n');
    normalised.replace(QChar::ParagraphSeparator, u'\n');
    const QStringList lines = normalised.split(u'\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i > 0)
            cursor.insertBlock(cursor.blockFormat(), format);
        cursor.insertText(lines[i], format);
    }
}

// The picture as placed in the PDF: a thumbnail of at most 440 pixels, orientation applied,
// re-encoded as JPEG at quality 0.6 and decoded again. No value when any step fails.
std::optional<QImage> pdfPicture(const QString& path) {
    // Made from the full picture: a HEIC's stored preview is not used.
    std::optional<QImage> image = ImageIO::isHeif(path) ? ImageIO::decode(path) : ImageIO::thumbnail(path, thumbnailSide);
    if (!image || image->isNull())
        return std::nullopt;
    if (std::max(image->width(), image->height()) > thumbnailSide)
        image = image->scaled(thumbnailSide, thumbnailSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(60);
    if (!writer.write(image->convertToFormat(QImage::Format_RGB32)))
        return std::nullopt;
    QImage decoded;
    if (!decoded.loadFromData(jpeg, "JPEG") || decoded.width() <= 0)
        return std::nullopt;
    return decoded;
}

// Draws the pictures at the size their format gives, in points. Qt's own image handler scales
// that size by the device's resolution over 96, which shrinks pictures on the 72-dpi PDF page.
class PictureHandler : public QObject, public QTextObjectInterface {
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)
public:
    using QObject::QObject;

    QSizeF intrinsicSize(QTextDocument*, int, const QTextFormat& format) override {
        const QTextImageFormat image = format.toImageFormat();
        return {image.width(), image.height()};
    }

    void drawObject(QPainter* painter, const QRectF& rect, QTextDocument* document, int,
                    const QTextFormat& format) override {
        const QVariant picture =
            document->resource(QTextDocument::ImageResource, QUrl(format.toImageFormat().name()));
        if (picture.canConvert<QImage>())
            painter->drawImage(rect, picture.value<QImage>());
    }
};

// Qt's PDF writer compresses each page through two buffers of 16 MB that it takes and frees
// again; handed back to the system each time, their pages were cleared and faulted in anew for
// every page, a third to a half of the whole time.
void keepPageBuffers() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (!BulkMemory::reuseFreedBlocks(std::size_t(32) << 20))
            qCDebug(lcChats) << "the allocator keeps no freed blocks: each PDF page takes fresh memory";
    });
}

QString systemError() { return QString::fromLocal8Bit(std::strerror(errno)); }

// Opens the first free "<stem>.pdf", "<stem> (2).pdf", ... whose side file is free too, with
// exclusive creation so that an earlier PDF is never overwritten.
bool openFreePdf(QFile& file, const QString& folder, const QString& name) {
    const QString stem = name.chopped(4);
    for (int n = 1; n < 10000; ++n) {
        const QString candidate = n == 1 ? name : QStringLiteral("%1 (%2).pdf").arg(stem).arg(n);
        const QDir dir(folder);
        if (QFileInfo::exists(dir.filePath(ConversationPDF::sideFileName(candidate))))
            continue;
        file.setFileName(dir.filePath(candidate));
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return true;
        if (file.error() != QFileDevice::OpenError || !QFileInfo::exists(file.fileName()))
            return false;
    }
    return false;
}

// A PDF that cannot be written: the folder or the file refused, with the system's reason.
ConversationError savingFailed(const QString& cause) {
    qCWarning(lcChats) << "conversation PDF not written:" << cause;
    return ConversationError::fileSystem(
        Localizer::text(QStringLiteral("Impossible d'enregistrer le PDF dans « Mes conversations » : ")) + cause);
}

} // namespace

namespace ConversationPDF {

QString hex(const QByteArray& digest) { return Crypto::hex(digest); }

QString folder() { return Paths::appSubfolder(QStringLiteral("Conversations")); }

QString contentFingerprint(const QList<ChatMessage>& messages) {
    // The digest of the lines joined by line breaks, taken line by line rather than from one
    // string of the whole conversation.
    Crypto::Sha256 digest;
    QString line;
    for (qsizetype i = 0; i < messages.size(); ++i) {
        const ChatMessage& message = messages[i];
        line.clear();
        if (i > 0)
            line += u'\n';
        line += message.date.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        line += u'|';
        line += message.sender;
        line += u'|';
        line += message.text;
        line += u'|';
        for (qsizetype k = 0; k < message.images.size(); ++k) {
            if (k > 0)
                line += u',';
            line += QFileInfo(message.images[k]).fileName();
        }
        digest.update(line.toUtf8());
    }
    return hex(digest.finish());
}

QString fileName(const QString& title, const QDateTime& now) {
    QString cleaned = title;
    cleaned.replace(u'/', u'-');
    cleaned.replace(u':', u'-');
    cleaned.replace(u'\\', u'-');
    cleaned.replace(u'\n', u'-');
    // The first 60 user-perceived characters.
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, cleaned);
    int count = 0;
    qsizetype end = 0;
    while (count < 60) {
        const qsizetype next = graphemes.toNextBoundary();
        if (next < 0)
            break;
        end = next;
        ++count;
    }
    cleaned.truncate(count < 60 ? cleaned.size() : end);
    const QString head = QStringLiteral("Conversation - ");
    const QString tail = QStringLiteral(" - ") + now.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HHmm")) +
                         QStringLiteral(".pdf");
    // File systems count names in bytes: emoji and most non-Latin letters take 3 or 4 each.
    const qsizetype room = maximumNameBytes - head.toUtf8().size() - tail.toUtf8().size();
    if (cleaned.toUtf8().size() > room) {
        graphemes.toStart();
        qsizetype fits = 0;
        for (qsizetype next = graphemes.toNextBoundary(); next > 0 && next <= cleaned.size();
             next = graphemes.toNextBoundary()) {
            if (QStringView(cleaned).left(next).toUtf8().size() > room)
                break;
            fits = next;
        }
        cleaned.truncate(fits);
    }
    return head + cleaned + tail;
}

QString sideFileName(const QString& pdfName) {
    const bool isPdf = pdfName.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive);
    return (isPdf ? pdfName.chopped(4) : pdfName) + QStringLiteral(".empreinte.txt");
}

std::expected<Built, ConversationError> build(const ChatTranscript& transcript, const QString& sourceLabel,
                                              const std::atomic_bool* stop) {
    const auto stopped = [stop] { return Background::stopped(stop); };
    // 1-3. Print order: by date, oldest first, equal dates in their given order.
    QList<ChatMessage> messages = transcript.messages;
    std::stable_sort(messages.begin(), messages.end(),
                     [](const ChatMessage& a, const ChatMessage& b) { return a.date < b.date; });
    if (messages.isEmpty())
        return std::unexpected(ConversationError::empty());
    const ChatMessage& first = messages.first();
    const ChatMessage& last = messages.last();

    // 4. Formats and the content fingerprint.
    const QString locale = localeName();
    const DateFormatter dayFormatter(QStringLiteral("EEEE d MMMM yyyy"), locale);
    const DateFormatter timeFormatter(QStringLiteral("HH:mm"), locale);
    const DateFormatter madeFormatter(QStringLiteral("EEEE d MMMM yyyy, HH:mm"), locale);
    const auto day = [&](const QDateTime& d) { return dayFormatter.format(d); };
    const auto time = [&](const QDateTime& d) { return timeFormatter.format(d); };
    const QString madeAtText = madeFormatter.format(QDateTime::currentDateTime());
    const QString fingerprint = contentFingerprint(messages);
    if (stopped())
        return std::unexpected(ConversationError::stopped());

    keepPageBuffers();
    // The layout is measured on a PDF device like the one it is drawn on.
    QBuffer scratch;
    scratch.open(QIODevice::WriteOnly);
    QPdfWriter measure(&scratch);
    setUpWriter(measure);

    QTextDocument document;
    document.setUndoRedoEnabled(false); // built once, never edited back
    document.documentLayout()->setPaintDevice(&measure);
    PictureHandler pictures;
    document.documentLayout()->registerHandler(QTextFormat::ImageObject, &pictures);
    document.setDocumentMargin(0);
    document.setDefaultFont(font(10.5, false));
    document.setPageSize(QSizeF(frameWidth, frameHeight));
    QTextCursor cursor(&document);
    // The text is laid out as it is added, a few hundred messages at a time: each edit block is
    // laid out when it closes (only what it added, at the end), and a stop request is seen between
    // two of them.
    constexpr int messagesPerEdit = 200;
    cursor.beginEditBlock();

    // 5.1 Title.
    cursor.setBlockFormat(blockFormat(0, 10));
    appendParagraphText(cursor, transcript.title, charFormat(20, true, black));

    // 5.2 Header lines.
    const QTextCharFormat header = charFormat(9, false, grey);
    const QStringList headerLines = {
        Localizer::text(QStringLiteral("Source : ")) + sourceLabel,
        Localizer::text(QStringLiteral("Période : ")) + day(first.date) + Localizer::text(QStringLiteral(" au ")) +
            day(last.date),
        Localizer::text(QStringLiteral("Nombre de messages : ")) + QString::number(messages.size()),
        Localizer::text(QStringLiteral("Document généré par Ferrolin le ")) + madeAtText,
        Localizer::text(QStringLiteral("Empreinte numérique du contenu (SHA-256) : ")) + fingerprint,
    };
    for (const QString& line : headerLines) {
        cursor.insertBlock(blockFormat(0, 2), header);
        appendParagraphText(cursor, line, header);
    }

    // 5.3 The notice; its key ends with the line break that closes its paragraph.
    QString notice = Localizer::text(
        QStringLiteral("Ce document est une copie mise en forme d'une conversation, créée à partir des "
                       "données fournies par l'utilisateur. Il ne remplace pas un constat de commissaire de "
                       "justice.\n"));
    if (notice.endsWith(u'\n'))
        notice.chop(1);
    const QTextCharFormat noticeFormat = charFormat(9.5, false, noticeRed);
    cursor.insertBlock(blockFormat(8, 14), noticeFormat);
    appendParagraphText(cursor, notice, noticeFormat);

    // 5.4 Messages, with a centred line whenever the formatted day changes.
    const QTextCharFormat dayFormat = charFormat(10, true, grey);
    const QTextCharFormat timeFormat = charFormat(9, false, grey);
    const QTextCharFormat textFormat = charFormat(10.5, false, black);
    const QTextBlockFormat dayBlock = blockFormat(10, 6, Qt::AlignHCenter);
    const QTextBlockFormat messageBlock = blockFormat(0, 5);
    const QTextBlockFormat pictureBlock = blockFormat(0, 8);
    QHash<QString, QTextCharFormat> senderFormats;
    // A day or a time is worded the same for every instant of the same local day or minute, so
    // each is formatted once rather than for every message.
    QHash<int, QString> times; // by minute of the local day
    QDate previousDate;
    QString previousDay;
    int pictureNumber = 0;
    qsizetype added = 0;
    for (const ChatMessage& message : messages) {
        if (++added % messagesPerEdit == 0) {
            cursor.endEditBlock();
            if (stopped())
                return std::unexpected(ConversationError::stopped());
            cursor.beginEditBlock();
        }
        const QDateTime local = message.date.toLocalTime();
        if (local.date() != previousDate) {
            previousDate = local.date();
            const QString thisDay = day(message.date);
            if (thisDay != previousDay) {
                cursor.insertBlock(dayBlock, dayFormat);
                cursor.insertText(QStringLiteral("— ") + thisDay + QStringLiteral(" —"), dayFormat);
                previousDay = thisDay;
            }
        }
        auto sender = senderFormats.constFind(message.sender);
        if (sender == senderFormats.constEnd())
            sender = senderFormats.insert(message.sender,
                                          charFormat(10.5, true, palette[senderFormats.size() % 5]));
        const int minute = local.time().hour() * 60 + local.time().minute();
        auto at = times.constFind(minute);
        if (at == times.constEnd())
            at = times.insert(minute, time(message.date) + QStringLiteral("  "));
        cursor.insertBlock(messageBlock, timeFormat);
        cursor.insertText(*at, timeFormat);
        cursor.insertText(message.sender, *sender);
        appendParagraphText(cursor, QStringLiteral(" : ") + message.text, textFormat);

        for (const QString& path : message.images) {
            if (stopped())
                return std::unexpected(ConversationError::stopped());
            const auto picture = pdfPicture(path);
            if (!picture)
                continue;
            const QString name = QStringLiteral("picture:%1").arg(++pictureNumber);
            document.addResource(QTextDocument::ImageResource, QUrl(name), *picture);
            const qreal width = std::min<qreal>(picture->width(), maximumImageWidth);
            QTextImageFormat image;
            image.setName(name);
            image.setWidth(width);
            image.setHeight(picture->height() * width / picture->width());
            cursor.insertBlock(pictureBlock);
            cursor.insertImage(image);
        }
    }

    cursor.endEditBlock();
    if (stopped())
        return std::unexpected(ConversationError::stopped());

    // 6. Pagination: the document is laid out into 495 x 732 frames.
    const int pages = document.pageCount();
    if (pages <= 0 || document.isEmpty())
        return std::unexpected(ConversationError::empty());
    if (pages > maximumPages)
        return std::unexpected(ConversationError::unreadable());

    // 7-8. Folder, name, and the file, created exclusively.
    const QString target = folder();
    if (!QDir().mkpath(target))
        return std::unexpected(savingFailed(systemError()));
    QFile file;
    if (!openFreePdf(file, target, fileName(transcript.title, QDateTime::currentDateTime())))
        return std::unexpected(savingFailed(file.errorString()));
    const QString pdfPath = file.fileName();

    {
        QPdfWriter writer(&file);
        setUpWriter(writer);
        writer.setTitle(transcript.title);
        writer.setCreator(QStringLiteral("Ferrolin"));
        QPainter painter;
        if (!painter.begin(&writer)) {
            file.close();
            QFile::remove(pdfPath);
            return std::unexpected(savingFailed(file.errorString()));
        }
        const QFont footerFont = font(8, false);
        const QString footerStart = QStringLiteral("Ferrolin · page %@ / %@ · empreinte du contenu : ");
        for (int page = 0; page < pages; ++page) {
            if (stopped()) {
                // Half a PDF is no PDF: the file goes.
                painter.end();
                file.close();
                QFile::remove(pdfPath);
                return std::unexpected(ConversationError::stopped());
            }
            if (page > 0)
                writer.newPage();
            painter.save();
            painter.translate(frameOrigin.x(), frameOrigin.y() - page * frameHeight);
            const QRectF frame(0, page * frameHeight, frameWidth, frameHeight);
            QAbstractTextDocumentLayout::PaintContext context;
            // A line that does not fit is moved to the top of the next page, exactly at this
            // page's bottom edge; the layout draws lines starting on the clip's bottom, which would
            // leave the first row of a picture (or a clipped copy of a text line) here too.
            context.clip = frame.adjusted(0, 0, 0, -0.5);
            context.palette.setColor(QPalette::Text, black);
            painter.setClipRect(frame);
            document.documentLayout()->draw(&painter, context);
            painter.restore();

            painter.save();
            painter.setFont(footerFont);
            painter.setPen(grey);
            const QString footer =
                Localizer::text(footerStart, {QString::number(page + 1), QString::number(pages)}) +
                fingerprint.left(16) + QStringLiteral("…");
            painter.drawText(QPointF(footerOrigin.x(), footerOrigin.y() + QFontMetricsF(footerFont, &writer).ascent()),
                             footer);
            painter.restore();
        }
        painter.end();
    }
    file.close();
    if (file.error() != QFileDevice::NoError) {
        const QString cause = file.errorString();
        QFile::remove(pdfPath);
        return std::unexpected(savingFailed(cause));
    }

    // 11. The file fingerprint, from the bytes on disk.
    const QByteArray fileDigest = Crypto::sha256OfFile(pdfPath);
    if (fileDigest.isEmpty()) {
        // Unreadable, or no digest to be had: a PDF without its fingerprint is not kept.
        QFile unread(pdfPath);
        const QString cause =
            unread.open(QIODevice::ReadOnly) ? QStringLiteral("SHA-256") : unread.errorString();
        QFile::remove(pdfPath);
        return std::unexpected(savingFailed(cause));
    }
    const QString fileFingerprint = hex(fileDigest);

    // 12. The side file, written in one go; a failure costs only the side file.
    const QString pdfName = QFileInfo(pdfPath).fileName();
    const QStringList side = {
        QStringLiteral("Fichier : ") + pdfName,
        QStringLiteral("Créé le : ") + madeAtText + QStringLiteral(" par Ferrolin"),
        QStringLiteral("Empreinte SHA-256 du PDF : ") + fileFingerprint,
        QStringLiteral("Empreinte SHA-256 du contenu des messages : ") + fingerprint,
        QString(),
        QStringLiteral("Si le PDF est modifié, même d'un seul caractère, son empreinte change. Garde ce fichier avec le PDF."),
        QStringLiteral("Ce document ne remplace pas un constat de commissaire de justice."),
    };
    QSaveFile sideFile(QDir(target).filePath(sideFileName(pdfName)));
    if (sideFile.open(QIODevice::WriteOnly)) {
        sideFile.write(side.join(u'\n').toUtf8());
        sideFile.commit();
    }

    return Built{pdfPath, fileFingerprint};
}

QString SaveCounts::summary() const {
    QString text = Localizer::plural(
        QStringLiteral("one:%@ conversation enregistrée en PDF|other:%@ conversations enregistrées en PDF"),
        saved, {QString::number(saved)});
    if (empty > 0)
        text += Localizer::plural(QStringLiteral("one: · %@ vide ignorée|other: · %@ vides ignorées"), empty,
                                  {QString::number(empty)});
    return text;
}

QString SaveCounts::failureText() const {
    if (failed == 0)
        return {};
    QString text =
        Localizer::plural(QStringLiteral("one:%@ conversation n'a pas pu être enregistrée : |other:%@ "
                                         "conversations n'ont pas pu être enregistrées : "),
                          failed, {QString::number(failed)});
    if (firstFailure)
        text += firstFailure->errorDescription();
    return text;
}

SaveCounts saveEach(qsizetype count, const std::function<std::expected<ChatTranscript, ConversationError>(qsizetype)>& read,
                    const QString& sourceLabel, const std::function<void(qsizetype)>& progress,
                    const std::atomic_bool* stop) {
    SaveCounts counts;
    const auto failed = [&](const ConversationError& error) {
        ++counts.failed;
        if (!counts.firstFailure)
            counts.firstFailure = error;
    };
    for (qsizetype k = 0; k < count && !Background::stopped(stop); ++k) {
        const auto transcript = read(k);
        if (Background::stopped(stop))
            break; // what was under way was left unfinished, not failed
        if (transcript && transcript->messages.isEmpty()) {
            ++counts.empty;
            continue;
        }
        if (!transcript) {
            qCWarning(lcChats) << "conversation" << k << "not read:" << int(transcript.error().kind());
            failed(transcript.error());
        } else if (const auto built = build(*transcript, sourceLabel, stop)) {
            ++counts.saved;
        } else if (built.error().kind() == ConversationError::Kind::stopped) {
            break;
        } else {
            failed(built.error());
        }
        progress(k + 1);
    }
    return counts;
}

void migrateOldFiles() {
    const QString former = QDir(Paths::documents()).filePath(QStringLiteral("Ferrolin-Conversations"));
    const QFileInfo formerInfo(former);
    if (!formerInfo.exists() && !formerInfo.isSymLink())
        return;
    const QString target = folder();
    QDir().mkpath(target);
    const QDir source(former);
    const QDir::Filters everything = QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;
    for (const QString& name : source.entryList(everything)) {
        const QString destination = QDir(target).filePath(name);
        if (QFileInfo::exists(destination) || QFileInfo(destination).isSymLink())
            continue;
        const QString item = source.filePath(name);
        if (QFileInfo(item).isDir() && !QFileInfo(item).isSymLink())
            QDir().rename(item, destination);
        else
            QFile::rename(item, destination); // copies and removes across file systems
    }
    // Only a folder listed successfully and found empty is removed.
    if (!formerInfo.isDir())
        return;
    if (!QFileInfo(former).isReadable())
        return;
    if (QDir(former).entryList(everything).isEmpty())
        QDir().rmdir(former);
}

} // namespace ConversationPDF

#include "ConversationPDF.moc"
