#include "chatspdf/ConversationPiece.h"

#include "chatspdf/ChatsPdfLog.h"

#include "i18n/UnreadFiles.h"
#include "platform/ImageIO.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <expected>
#include <optional>

namespace ConversationLayout {

namespace {

constexpr int thumbnailSide = 440;
constexpr qreal maximumImageWidth = 220;

// The picture as placed in the PDF: a thumbnail of at most 440 pixels, orientation applied,
// re-encoded as JPEG at quality 0.6. Why not, when any step fails.
struct PdfPicture {
    QByteArray jpeg;
    QSize size;
};

std::expected<PdfPicture, ReadFailure> pdfPicture(const QString& path) {
    auto image = ImageIO::thumbnail(path, thumbnailSide);
    if (!image)
        return std::unexpected(image.error());
    if (image->isNull())
        return std::unexpected(ReadFailure::unreadable);
    if (std::max(image->width(), image->height()) > thumbnailSide)
        image = image->scaled(thumbnailSide, thumbnailSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    // A JPEG has no transparency: what shows through a picture is the white of the page.
    QImage opaque(image->size(), QImage::Format_RGB32);
    opaque.fill(Qt::white);
    QPainter(&opaque).drawImage(0, 0, *image);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(60);
    if (!writer.write(opaque) || opaque.size().isEmpty())
        return std::unexpected(ReadFailure::unreadable);
    return PdfPicture{jpeg, opaque.size()};
}

// Whether a text layout may end a line at `position` of `text` without breaking a word.
bool breaksBetweenWords(const QString& text, qsizetype position) {
    QTextBoundaryFinder lines(QTextBoundaryFinder::Line, text);
    lines.setPosition(position);
    return lines.isAtBoundary();
}

} // namespace

void make(Piece& piece, LeadRuns& leads, LayoutFonts& fonts, const std::function<bool()>& stopped) {
    if (!piece.picturePath.isEmpty()) {
        if (stopped())
            return;
        const auto picture = pdfPicture(piece.picturePath);
        if (!picture) {
            // The picture is named where it would be, with why it was not read: the paragraph it
            // was given to stand in.
            qCWarning(lcChatsPdf) << "Picture of a message not read for the PDF:" << int(picture.error());
            if (picture.error() != ReadFailure::unreadable && !piece.runs.isEmpty())
                piece.runs.first().text =
                    UnreadFiles::inPlaceOf(QFileInfo(piece.picturePath).fileName(), picture.error());
            piece.picturePath.clear();
            piece.lines = layOut(piece.runs, piece.font, fonts, piece.block.alignment, std::nullopt, 0);
            return;
        }
        const QSize size = picture->size;
        const qreal width = std::min<qreal>(size.width(), maximumImageWidth);
        piece.pictureSize = QSizeF(width, size.height() * width / size.width());
        piece.jpeg = picture->jpeg;
        return;
    }
    if (piece.lead.isEmpty()) {
        piece.lines = layOut(piece.runs, piece.font, fonts, piece.block.alignment, std::nullopt, 0);
        return;
    }
    const auto rightToLeft = [](const QString& text) {
        return std::any_of(text.cbegin(), text.cend(), [](QChar c) {
            const QChar::Direction d = c.direction();
            return d == QChar::DirR || d == QChar::DirAL || d == QChar::DirRLE || d == QChar::DirRLO ||
                   d == QChar::DirRLI || d == QChar::DirFSI;
        });
    };
    QString body;
    for (const Run& run : std::as_const(piece.runs))
        body += run.text;
    // A lead without right-to-left letters before a paragraph read from left to right is one
    // paragraph with it, from left to right; otherwise the paragraph is laid out in its own
    // direction from where the lead's last line ends, unless that leaves it too little room.
    const bool oneParagraph = std::none_of(piece.lead.cbegin(), piece.lead.cend(),
                                           [&](const Run& run) { return rightToLeft(run.text); }) &&
                              !body.isRightToLeft();
    // Most leads fit on a line with room to spare: their runs, laid out once, then the paragraph
    // from where they end, in its own direction, its first line joined to theirs; which for one
    // paragraph from left to right places every character where laying the two out together would.
    // A longer lead is laid out alone, but before a paragraph from left to right that it makes one
    // paragraph with.
    const auto together = [&] {
        piece.lines =
            layOut(piece.lead + piece.runs, piece.font, fonts, piece.block.alignment, Qt::LeftToRight, 0);
    };
    qreal end = 0;
    QList<Line> lines;
    if (std::optional<Line> lead = leads.line(piece.lead, piece.font, fonts, end))
        lines = {std::move(*lead)};
    else if (!oneParagraph)
        lines = layOut(piece.lead, piece.font, fonts, Qt::AlignLeft, Qt::LeftToRight, 0, &end);
    if (lines.isEmpty() && oneParagraph) {
        together();
        return;
    }
    if (body.isEmpty()) {
        piece.lines = std::move(lines);
        return;
    }
    // The paragraph starts where the lead ends, whatever the direction of their letters, unless that
    // leaves it less than a quarter of a line or its first word does not fit there: then on the next
    // line, where a paragraph of both would break it.
    QList<Line> after;
    if (!lines.isEmpty() && frameWidth - end >= frameWidth / 4) {
        after = layOut(piece.runs, piece.font, fonts, piece.block.alignment, std::nullopt, end);
        if (after.isEmpty() || (after.size() > 1 && !breaksBetweenWords(body, after.first().text.size()))) {
            if (oneParagraph) {
                together();
                return;
            }
            after.clear();
        }
    }
    if (after.isEmpty()) {
        piece.lines = std::move(lines);
        piece.lines += layOut(piece.runs, piece.font, fonts, piece.block.alignment, std::nullopt, 0);
        return;
    }
    append(lines.last(), after.takeFirst());
    piece.lines = std::move(lines);
    piece.lines += std::move(after);
}

} // namespace ConversationLayout
