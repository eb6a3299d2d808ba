#include "explorer/PasswordSheet.h"

#include "platform/Clock.h"
#include "platform/DateStyle.h"
#include "explorer/ExplorerLog.h"
#include "platform/Paths.h"
#include "platform/PrivateFile.h"
#include "i18n/Localizer.h"
#include "shell/look/Fonts.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QLocale>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPen>
#include <QTextOption>


namespace {

constexpr qreal pageWidth = 595;
constexpr qreal pageHeight = 842;

// A rectangle given in PDF page coordinates (origin at the bottom left, y upwards), in the
// painter's coordinates (origin at the top left).
QRectF pageRect(qreal x, qreal y, qreal width, qreal height) {
    return QRectF(x, pageHeight - y - height, width, height);
}

void drawText(QPainter& painter, const QString& text, const QFont& font, const QRectF& rect) {
    painter.setFont(font);
    // Words wrap at the rectangle's width; a word longer than the width (a password) breaks anywhere.
    QTextOption option(Qt::AlignLeft | Qt::AlignTop);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    painter.drawText(rect, text, option);
}

// The password at 22 points in its line; one that needs more than that line is drawn smaller
// over the whole frame, so that every character stays on the sheet: a cut password would make
// the sheet useless.
void drawPassword(QPainter& painter, const QString& password) {
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setWeight(QFont::DemiBold);
    QTextOption option(Qt::AlignLeft | Qt::AlignTop);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    const QRectF line = pageRect(60, 567, 475, 40);
    const QRectF frame = pageRect(60, 542, 475, 56).adjusted(4, 2, -4, -2);
    for (qreal size = 22; size >= 6; size -= 1) {
        mono.setPointSizeF(size);
        painter.setFont(mono);
        const QRectF target = size == 22 ? line : frame;
        const QRectF needed = painter.boundingRect(QRectF(target.topLeft(), QSizeF(target.width(), 10000)), password, option);
        if (size == 22 && needed.height() <= QFontMetricsF(mono).lineSpacing() * 1.5) {
            painter.drawText(line, password, option);
            return;
        }
        if (size < 22 && needed.height() <= frame.height()) {
            painter.drawText(frame, password, option);
            return;
        }
    }
    painter.drawText(frame, password, option);
}

} // namespace

namespace PasswordSheet {

std::optional<QString> make(const QString& device, const QString& password) {
    const QString folder = Paths::runtime();
    if (folder.isEmpty())
        return std::nullopt;
    // The sheet is drawn in memory, then written into a file readable by the user alone.
    QBuffer sheet;
    if (!sheet.open(QIODevice::WriteOnly))
        return std::nullopt;
    bool drawn = false;
    {
        QPdfWriter writer(&sheet);
        writer.setResolution(72); // one unit is one point of the page
        writer.setPageLayout(QPageLayout(QPageSize(QSizeF(pageWidth, pageHeight), QPageSize::Point),
                                         QPageLayout::Portrait, QMarginsF()));
        writer.setCreator(QString());
        writer.setTitle(QString());
        QPainter painter;
        if (painter.begin(&writer)) {
            painter.setPen(Qt::black);
            const QString today = DateStyle::format(Clock::now(), DateStyle::Style::longStyle,
                                                    DateStyle::Style::none, QLocale::system().name());
            drawText(painter, Localizer::text("Ferrolin\u00a0: fiche de secours"),
                     Fonts::system(24, QFont::Bold), pageRect(60, 736, 475, 36));
            drawText(painter, Localizer::text("Sauvegarde de l'iPhone\u00a0: ") + device, Fonts::system(14),
                     pageRect(60, 693, 475, 24));
            drawText(painter, Localizer::text("Créée le ") + today, Fonts::system(12), pageRect(60, 668, 475, 24));
            drawText(painter, Localizer::text("Mot de passe de la sauvegarde\u00a0:"),
                     Fonts::system(14, QFont::Bold), pageRect(60, 608, 475, 24));
            painter.setBrush(Qt::NoBrush);
            painter.setPen(QPen(Qt::black, 1));
            painter.drawRect(pageRect(60, 542, 475, 56));
            drawPassword(painter, password);
            drawText(painter,
                     Localizer::text("Sans ce mot de passe, la sauvegarde chiffrée de l'iPhone ne peut être ouverte "
                                     "ni par Ferrolin, ni par Apple. Range cette feuille en lieu sûr, pas à côté "
                                     "de l'ordinateur."),
                     Fonts::system(13), pageRect(60, 432, 475, 80));
            drawn = painter.end();
        }
    }
    if (!drawn)
        return std::nullopt;
    auto file = PrivateFile::createIn(folder, QStringLiteral("Ferrolin-fiche-"), QStringLiteral(".pdf"));
    if (!file) {
        qCWarning(lcExplorer) << "Cannot create the password sheet:" << file.error().text();
        return std::nullopt;
    }
    const QString path = file->path();
    auto written = file->write(sheet.data());
    if (written)
        written = file->close();
    if (!written) {
        qCWarning(lcExplorer) << "Cannot write the password sheet:" << written.error().text();
        return std::nullopt;
    }
    return path;
}

} // namespace PasswordSheet
