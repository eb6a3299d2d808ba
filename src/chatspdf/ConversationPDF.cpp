#include "chatspdf/ConversationPDF.h"

#include "chats/TextLines.h"
#include "chatspdf/ChatsPdfLog.h"
#include "chatspdf/ConversationFiles.h"
#include "chatspdf/PageFlow.h"
#include "chatspdf/PdfWriter.h"
#include "chatspdf/ShapedText.h"

#include "i18n/Localizer.h"
#include "i18n/UnreadFiles.h"
#include "platform/Background.h"
#include "platform/ColourGlyphs.h"
#include "platform/Crypto.h"
#include "platform/DateFormat.h"
#include "platform/FileNames.h"
#include "platform/ImageIO.h"
#include "platform/Paths.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QPageSize>
#include <QPdfWriter>
#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <unordered_map>

namespace {

using ConversationLayout::Block;
using ConversationLayout::footerOrigin;
using ConversationLayout::PageFlow;
using ConversationLayout::pageHeight;
using ConversationLayout::pageWidth;
using ConversationLayout::PdfPages;
using ConversationLayout::Run;

constexpr int maximumPages = 20000;

const QColor black = Qt::black;
const QColor grey = QColor::fromRgbF(0.45f, 0.45f, 0.45f);
const QColor noticeRed = QColor::fromRgbF(0.75f, 0.07f, 0.24f);
const QColor palette[] = {
    QColor::fromRgbF(0.11f, 0.31f, 0.85f), QColor::fromRgbF(0.02f, 0.47f, 0.34f),
    QColor::fromRgbF(0.71f, 0.33f, 0.04f), QColor::fromRgbF(0.49f, 0.23f, 0.93f),
    QColor::fromRgbF(0.75f, 0.07f, 0.24f),
};

// Whether `text` holds a script that has a face of its own below: Hebrew, Arabic (and its
// presentation forms), Devanagari, Thai and the scripts between them.
bool needsScriptFaces(QStringView text) {
    return std::any_of(text.begin(), text.end(), [](QChar c) {
        const char16_t u = c.unicode();
        return (u >= 0x0590 && u < 0x0E80) || (u >= 0xFB1D && u < 0xFE00) || (u >= 0xFE70 && u < 0xFF00);
    });
}

// The faces of the text: with `scriptFaces`, the scripts people write, each in the face made for
// it. Each family a font lists is one more face the text engine looks through, under the font
// database's lock that the layout threads share, so a text without those scripts (most
// messages) lists only the faces it uses: that made a conversation a third faster to lay out.
QFont font(qreal points, bool bold, bool scriptFaces = true) {
    static const QString emoji = QStringLiteral("Noto Color Emoji");
    QFont f;
    // Emoji in colour (laid out with the colour font's layout face, drawn with its pictures); what
    // none of the faces has comes from the faces the system finds for it (Chinese, Japanese and
    // Korean among them, whose common characters take the forms of the language they find), and
    // a character without any is drawn as a box.
    const QString colour = ColourGlyphs::layoutFamily(emoji).value_or(emoji);
    if (scriptFaces)
        f.setFamilies({QStringLiteral("Noto Sans"), QStringLiteral("Noto Sans Arabic"),
                       QStringLiteral("Noto Sans Hebrew"), QStringLiteral("Noto Sans Devanagari"),
                       QStringLiteral("Noto Sans Thai"), colour});
    else
        f.setFamilies({QStringLiteral("Noto Sans"), colour});
    f.setPointSizeF(points);
    f.setBold(bold);
    f.setStyleStrategy(QFont::PreferOutline);
    return f;
}

QTextCharFormat charFormat(qreal points, bool bold, const QColor& colour, bool scriptFaces = true) {
    QTextCharFormat format;
    format.setFont(font(points, bold, scriptFaces));
    format.setForeground(colour);
    return format;
}

// A PDF writer with the page of the conversation PDF: 595 x 842 points, no margins, one unit a point.
void setUpWriter(QPdfWriter& writer) {
    writer.setPageSize(
        QPageSize(QSizeF(pageWidth, pageHeight), QPageSize::Point, QString(), QPageSize::ExactMatch));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Point);
    writer.setResolution(72);
}

QString localeName() {
    return AppLanguages::localeName(Localizer::resolved());
}

// Lines of text become paragraphs of the same style, as in the source text, each in the direction
// of its own text: `lead` runs before the first line, on its first line.
void addParagraphs(PageFlow& flow, const QList<Run>& lead, const QString& text, const QTextCharFormat& format,
                   const QFont& font, const Block& block) {
    if (std::none_of(text.cbegin(), text.cend(), TextLines::isLineBreak)) {
        flow.paragraph({{text, &format}}, font, block, lead); // most messages are one line
        return;
    }
    bool first = true;
    TextLines::forEach(text, [&](QStringView line) {
        flow.paragraph({{line.toString(), &format}}, first && !lead.isEmpty() ? font : format.font(), block,
                       first ? lead : QList<Run>());
        first = false;
    });
}

// A name or a title as the pages show it: at most `shownLength` characters, cut between two of the
// characters a reader sees and ended with an ellipsis. Only the start of a longer text is read, so
// a name of a megabyte costs what a short one does; the fingerprint covers the whole text.
constexpr qsizetype shownLength = 300;
QString shown(const QString& text) {
    if (text.size() <= shownLength)
        return text;
    const QStringView head = QStringView(text).left(shownLength + 1);
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, head.data(), head.size());
    graphemes.setPosition(shownLength);
    const qsizetype cut =
        graphemes.isAtBoundary() ? shownLength : std::max<qsizetype>(0, graphemes.toPreviousBoundary());
    return text.left(cut) + QChar(0x2026);
}

QString systemError() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

// The content fingerprint of the messages in `order`.
QString fingerprintOf(const QList<const ChatMessage*>& order) {
    // The digest of the lines joined by line breaks, taken line by line rather than from one
    // string of the whole conversation.
    Crypto::Sha256 digest;
    QString line;
    for (qsizetype i = 0; i < order.size(); ++i) {
        const ChatMessage& message = *order[i];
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
    return ConversationPDF::hex(digest.finish());
}

// A PDF that cannot be written: the folder or the file refused, with the system's reason.
ConversationError savingFailed(const QString& cause) {
    qCWarning(lcChatsPdf) << "conversation PDF not written:" << cause;
    return ConversationError::fileSystem(
        Localizer::text(
            QStringLiteral("Impossible d'enregistrer le PDF dans «\u00a0Mes conversations\u00a0»\u00a0: ")) +
        cause);
}

} // namespace

namespace ConversationPDF {

QString hex(const QByteArray& digest) {
    return Crypto::hex(digest);
}

QString folder() {
    return Paths::appSubfolder(QStringLiteral("Conversations"));
}

QString contentFingerprint(const QList<ChatMessage>& messages) {
    QList<const ChatMessage*> order;
    order.reserve(messages.size());
    for (const ChatMessage& message : messages)
        order.append(&message);
    return fingerprintOf(order);
}

QString fileName(const QString& title, const QDateTime& now) {
    QString cleaned = FileNames::fromShownText(title);
    cleaned.replace(u'/', u'-');
    cleaned.replace(u':', u'-');
    cleaned.replace(u'\\', u'-');
    cleaned.replace(u'\n', u'-');
    const QString head = QStringLiteral("Conversation - ");
    const QString tail = QStringLiteral(" - ") +
                         now.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HHmm")) +
                         QStringLiteral(".pdf");
    // The first 60 user-perceived characters, then as many of them as the name's bytes take: file
    // systems count names in bytes, and emoji and most non-Latin letters take 3 or 4 each.
    cleaned = FileNames::fitted(cleaned, {}, 60, FileNames::Count::characters);
    return head + FileNames::fitted(cleaned, tail, maximumNameBytes - head.toUtf8().size());
}

QString sideFileName(const QString& pdfName) {
    return ConversationFiles::sideFileName(pdfName);
}

std::expected<Built, ConversationError> build(const ChatTranscript& transcript, const QString& sourceLabel,
                                              const std::atomic_bool* stop) {
    const auto stopped = [stop] { return Background::stopped(stop); };
    // 1-3. Print order: by date, oldest first, equal dates in their given order; the messages are
    // read where they are, a conversation's worth of them not copied.
    const QList<ChatMessage>& given = transcript.messages;
    if (given.isEmpty())
        return std::unexpected(ConversationError::empty());
    QList<const ChatMessage*> messages;
    messages.reserve(given.size());
    for (const ChatMessage& message : given)
        messages.append(&message);
    std::stable_sort(messages.begin(), messages.end(),
                     [](const ChatMessage* a, const ChatMessage* b) { return a->date < b->date; });
    // Without the picture part every picture would be left out without a word: no PDF then.
    const bool pictures = std::any_of(given.cbegin(), given.cend(),
                                      [](const ChatMessage& message) { return !message.images.isEmpty(); });
    if (pictures)
        if (const auto part = ImageIO::available(); !part)
            return std::unexpected(ConversationError::missingPart(part.error()));
    const ChatMessage& first = *messages.first();
    const ChatMessage& last = *messages.last();

    // 4. Formats and the content fingerprint, taken on another thread meanwhile.
    QFuture<QString> fingerprinting = QtConcurrent::run([&messages] { return fingerprintOf(messages); });
    const QString locale = localeName();
    const DateFormatter dayFormatter(QStringLiteral("EEEE d MMMM yyyy"), locale);
    const DateFormatter timeFormatter(QStringLiteral("HH:mm"), locale);
    const DateFormatter madeFormatter(QStringLiteral("EEEE d MMMM yyyy, HH:mm"), locale);
    const auto day = [&](const QDateTime& d) { return dayFormatter.format(d); };
    const auto time = [&](const QDateTime& d) { return timeFormatter.format(d); };
    const QString madeAtText = madeFormatter.format(QDateTime::currentDateTime());
    const QString shownTitle = shown(transcript.title);

    // The text is measured on a PDF device like the one it is drawn on.
    QBuffer scratch;
    scratch.open(QIODevice::WriteOnly);
    QPdfWriter measure(&scratch);
    setUpWriter(measure);

    // 5. Styles of the title, the header lines, the notice, the day lines and the messages.
    const QFont bodyFont = font(10.5, false);
    const QTextCharFormat titleFormat = charFormat(20, true, black);
    const QTextCharFormat header = charFormat(9, false, grey);
    const QTextCharFormat noticeFormat = charFormat(9.5, false, noticeRed);
    const QTextCharFormat dayFormat = charFormat(10, true, grey);
    // A message's formats, without and with the faces of other scripts.
    const QTextCharFormat timeFormats[] = {charFormat(9, false, grey, false), charFormat(9, false, grey)};
    const QTextCharFormat textFormats[] = {charFormat(10.5, false, black, false),
                                           charFormat(10.5, false, black)};
    const Block titleBlock{0, 10};
    const Block headerBlock{0, 2};
    const Block noticeBlock{8, 14};
    const Block dayBlock{10, 6, Qt::AlignHCenter};
    const Block messageBlock{0, 5};
    const Block pictureBlock{0, 8};
    const QString fingerprint = fingerprinting.result();
    if (stopped())
        return std::unexpected(ConversationError::stopped());
    const QStringList headerLines = {
        Localizer::text(QStringLiteral("Source\u00a0: ")) + shown(sourceLabel),
        Localizer::text(QStringLiteral("Période\u00a0: ")) + day(first.date) +
            Localizer::text(QStringLiteral(" au ")) + day(last.date),
        Localizer::text(QStringLiteral("Nombre de messages\u00a0: ")) + QString::number(messages.size()),
        Localizer::text(QStringLiteral("Document généré par Ferrolin le ")) + madeAtText,
        Localizer::text(QStringLiteral("Empreinte numérique du contenu (SHA-256)\u00a0: ")) + fingerprint,
    };
    // The notice's key ends with the line break that closes its paragraph.
    QString notice = Localizer::text(
        QStringLiteral("Ce document est une copie mise en forme d'une conversation, créée à partir des "
                       "données fournies par l'utilisateur. Il ne remplace pas un constat de commissaire de "
                       "justice.\n"));
    if (notice.endsWith(u'\n'))
        notice.chop(1);

    // The senders' colours in order of appearance. A day or a time is worded the same for every
    // instant of the same local day or minute, so each is formatted once rather than for every
    // message.
    std::unordered_map<QString, std::array<QTextCharFormat, 2>> senderFormats;
    QHash<int, QString> times; // by minute of the local day

    // 6. Folder, and the PDF under a working name until it is whole: a PDF that is not finished
    // (stopped, failed, or the program killed) is never seen under its name.
    const QString target = folder();
    if (!QDir().mkpath(target))
        return std::unexpected(savingFailed(systemError()));
    auto working = ConversationFiles::workingFile(target);
    if (!working)
        return std::unexpected(savingFailed(working.error().text()));
    QFile file;
    if (!file.open(working->handle(), QIODevice::WriteOnly, QFileDevice::DontCloseHandle))
        return std::unexpected(savingFailed(file.errorString()));
    // Half a PDF is no PDF: the working file goes with `working`.
    const auto discard = [&] { file.close(); };

    // 7-8. Pagination: the whole content is laid down 495 x 732 frames and written page after page,
    // then each page's footer once their number is known.
    // Each page's footer, written once the pages are counted.
    const QString footerStart = QStringLiteral("Ferrolin · page %@ / %@ · empreinte du contenu\u00a0: ");
    const QString footerEnd = fingerprint.left(16) + QStringLiteral("…");
    PdfWriter writer(file, {shownTitle, QStringLiteral("Ferrolin"), QDateTime::currentDateTime()});
    PdfPages pages(writer,
                   Localizer::text(footerStart, {QStringLiteral("1"), QStringLiteral("1")}) + footerEnd);
    PageFlow flow(&measure, pages, stopped);
    const auto layDown = [&] {
        addParagraphs(flow, {}, shownTitle, titleFormat, bodyFont, titleBlock);
        for (const QString& line : headerLines)
            addParagraphs(flow, {}, line, header, header.font(), headerBlock);
        addParagraphs(flow, {}, notice, noticeFormat, noticeFormat.font(), noticeBlock);

        // Messages, with a centred line whenever the formatted day changes.
        QDate previousDate;
        QString previousDay;
        qsizetype done = 0;
        for (const ChatMessage* const each : std::as_const(messages)) {
            const ChatMessage& message = *each;
            if (++done % 200 == 0 && (stopped() || flow.pageCount() > maximumPages))
                return false;
            const QDateTime local = message.date.toLocalTime();
            if (local.date() != previousDate) {
                previousDate = local.date();
                const QString thisDay = day(message.date);
                if (thisDay != previousDay) {
                    flow.paragraph({{QStringLiteral("— ") + thisDay + QStringLiteral(" —"), &dayFormat}},
                                   dayFormat.font(), dayBlock);
                    previousDay = thisDay;
                }
            }
            const QString senderName = shown(message.sender);
            auto sender = senderFormats.find(senderName);
            if (sender == senderFormats.end()) {
                const QColor& colour = palette[senderFormats.size() % std::size(palette)];
                sender = senderFormats
                             .emplace(senderName, std::array{charFormat(10.5, true, colour, false),
                                                             charFormat(10.5, true, colour)})
                             .first;
            }
            const int faces = needsScriptFaces(message.text) || needsScriptFaces(senderName) ? 1 : 0;
            const QTextCharFormat& timeFormat = timeFormats[faces];
            const int minute = local.time().hour() * 60 + local.time().minute();
            auto at = times.constFind(minute);
            if (at == times.constEnd())
                at = times.insert(minute, time(message.date) + QStringLiteral("  "));
            addParagraphs(flow,
                          {{*at, &timeFormat},
                           {senderName, &sender->second[faces]},
                           {QStringLiteral(" : "), &textFormats[faces]}},
                          message.text, textFormats[faces], timeFormat.font(), messageBlock);

            for (const QString& path : message.images)
                flow.picture(path, pictureBlock,
                             {UnreadFiles::inPlaceOf(QFileInfo(path).fileName()), &noticeFormat});
        }
        flow.finish();
        return !stopped() && flow.pageCount() <= maximumPages;
    };
    if (!layDown()) {
        discard();
        return std::unexpected(stopped() ? ConversationError::stopped() : ConversationError::unreadable());
    }

    const QFont footerFont(font(8, false), &measure);
    const QString total = QString::number(pages.count());
    const auto footer = [&](PdfWriter& writer, int page) {
        const QString text = Localizer::text(footerStart, {QString::number(page + 1), total}) + footerEnd;
        QTextLayout layout(text, footerFont);
        layout.setCacheEnabled(true);
        layout.beginLayout();
        const QTextLine line = layout.createLine();
        layout.endLayout();
        if (!line.isValid())
            return;
        writer.setColour(grey);
        writer.beginLine(text, true);
        for (ShapedRun& run : ShapedText::runs(layout, line, line.textStart(), line.textLength())) {
            for (QPointF& position : run.positions)
                position += footerOrigin;
            writer.glyphs(run);
        }
        writer.endLine();
    };
    if (!pages.finish(footer, stopped)) {
        discard();
        return std::unexpected(ConversationError::stopped());
    }
    if (!writer.finish()) {
        const QString cause = writer.errorString();
        discard();
        return std::unexpected(savingFailed(cause));
    }
    file.close();
    if (file.error() != QFileDevice::NoError)
        return std::unexpected(savingFailed(file.errorString()));
    if (auto synced = working->sync(); !synced)
        return std::unexpected(savingFailed(synced.error().text()));
    const QString workingPath = working->path();
    if (auto closed = working->close(); !closed)
        return std::unexpected(savingFailed(closed.error().text()));
    // From here the working file is ours to remove on any failure.
    const auto removeWorking = [&] {
        if (!QFile::remove(workingPath))
            qCWarning(lcChatsPdf) << "the working file of a conversation PDF stays until the next start";
    };

    // 11. The file fingerprint, from the bytes on disk.
    const QByteArray fileDigest = Crypto::sha256OfFile(workingPath);
    if (fileDigest.isEmpty()) {
        // Unreadable, or no digest to be had: a PDF without its fingerprint is not kept.
        QFile unread(workingPath);
        const QString cause =
            unread.open(QIODevice::ReadOnly) ? QStringLiteral("SHA-256") : unread.errorString();
        removeWorking();
        return std::unexpected(savingFailed(cause));
    }
    const QString fileFingerprint = hex(fileDigest);

    // 12. The names: the first "<name>.pdf", "<name> (2).pdf", ... free with its side file's name,
    // an earlier PDF never replaced. The PDF takes its name first, then its side file, written
    // whole beforehand: a side file is never there without its PDF (a kill between the two leaves it
    // under its working name, removed at the next start), and a failure costs only the side file.
    const auto named =
        ConversationFiles::name(workingPath, target, fileName(shownTitle, QDateTime::currentDateTime()),
                                {madeAtText, fileFingerprint, fingerprint});
    if (!named) {
        removeWorking();
        return std::unexpected(savingFailed(QString::fromLocal8Bit(std::strerror(named.error()))));
    }
    return Built{*named, fileFingerprint};
}

QString SaveCounts::summary() const {
    QString text = Localizer::plural(
        QStringLiteral("one:%@ conversation enregistrée en PDF|other:%@ conversations enregistrées en PDF"),
        saved, {countString(saved)});
    if (empty > 0)
        text += Localizer::plural(QStringLiteral("one: · %@ vide ignorée|other: · %@ vides ignorées"), empty,
                                  {countString(empty)});
    return text;
}

QString SaveCounts::failureText() const {
    if (failed == 0)
        return {};
    QString text =
        Localizer::plural(QStringLiteral("one:%@ conversation n'a pas pu être enregistrée\u00a0: |other:%@ "
                                         "conversations n'ont pas pu être enregistrées\u00a0: "),
                          failed, {countString(failed)});
    if (firstFailure)
        text += firstFailure->errorDescription();
    return text;
}

SaveCounts saveEach(qsizetype count,
                    const std::function<std::expected<ChatTranscript, ConversationError>(qsizetype)>& read,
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
            qCWarning(lcChatsPdf) << "conversation" << k << "not read:" << int(transcript.error().kind());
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

void removeLeftovers() {
    ConversationFiles::removeLeftovers(folder());
}

void migrateOldFiles() {
    const QString former = QDir(Paths::documents()).filePath(QStringLiteral("Ferrolin-Conversations"));
    const QFileInfo formerInfo(former);
    if (!formerInfo.exists() && !formerInfo.isSymLink())
        return;
    const QString target = folder();
    if (!QDir().mkpath(target)) {
        qCWarning(lcChatsPdf) << "former conversation PDFs left where they were: no folder" << target;
        return;
    }
    const QDir source(former);
    const QDir::Filters everything = QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;
    for (const QString& name : source.entryList(everything)) {
        const QString destination = QDir(target).filePath(name);
        if (QFileInfo::exists(destination) || QFileInfo(destination).isSymLink())
            continue;
        const QString item = source.filePath(name);
        const bool moved = QFileInfo(item).isDir() && !QFileInfo(item).isSymLink()
                               ? QDir().rename(item, destination)
                               : QFile::rename(item, destination); // copies and removes across file systems
        if (!moved)
            qCWarning(lcChatsPdf) << "former conversation PDF left where it was:" << name;
    }
    // Only a folder listed successfully and found empty is removed.
    if (!formerInfo.isDir())
        return;
    if (!QFileInfo(former).isReadable())
        return;
    if (QDir(former).entryList(everything).isEmpty() && !QDir().rmdir(former))
        qCWarning(lcChatsPdf) << "the former folder of conversation PDFs, empty, could not be removed";
}

} // namespace ConversationPDF
