/*
 * Draws the files of one duplicate group as a strip of tiles and turns clicks on them into changes
 * of the model. The group is looked up again for each paint, click or size change, by its index
 * and the identifier remembered at construction, so no pointer to it is kept between events.
 * Painting and hit testing share the same tile rectangles. A thumbnail that is absent is requested
 * while its tile is painted, and the signal that it is ready repaints the row.
 */
#include "duplicates/DupTileRow.h"

#include "duplicates/DupThumb.h"
#include "duplicates/DuplicateScanner.h"
#include "duplicates/DuplicatesLog.h"
#include "duplicates/DuplicatesModel.h"
#include "i18n/Localizer.h"
#include "platform/FileNames.h"
#include "platform/Workspace.h"
#include "shell/look/Fonts.h"
#include "shell/look/Icons.h"
#include "shell/look/Theme.h"

#include <QContextMenuEvent>
#include <QLocale>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace {

// Measured by tileHeight() and drawn with by paintTile(), so the height reserved for the text
// follows any change made here.
QFont stateFont() {
    return Fonts::system(11, QFont::Bold);
}
QFont lineFont() {
    return Fonts::system(11);
}

// A round mark in `color` with a glyph cut out of it, over a dark disc.
void drawMark(QPainter& painter, const QRectF& box, const QColor& color, const QString& glyph) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(Theme::onAccent);
    painter.drawEllipse(box.adjusted(3, 3, -3, -3));
    painter.setBrush(color);
    painter.drawEllipse(box.adjusted(1, 1, -1, -1));
    // A 24-unit box gives 24 * 0.56 = 13.44, so a 13-unit glyph.
    const int side = qRound(box.width() * 0.56);
    const QPixmap symbol = Icons::pixmap(glyph, Theme::onAccent, side, painter.device()->devicePixelRatioF());
    painter.drawPixmap(QPointF(box.center().x() - side / 2.0, box.center().y() - side / 2.0), symbol);
}

} // namespace

DupTileRow::DupTileRow(DuplicatesModel* model, DupThumb* thumbs, bool isExact, int groupIndex,
                       QWidget* parent)
    : QWidget(parent), m_model(model), m_thumbs(thumbs), m_isExact(isExact), m_groupIndex(groupIndex) {
    setObjectName("groupTiles");
    // The identifier is still null here, so group() accepts whatever stands at the index; from
    // then on it accepts only this group.
    if (const DupGroup* shown = group())
        m_groupID = shown->id;
    // The signal's URL is dropped: any finished thumbnail repaints the row, even one of another
    // group.
    connect(thumbs, &DupThumb::ready, this, qOverload<>(&QWidget::update));
    sync();
}

// The gaps of 4 and the line heights must match the steps of `y` in paintTile(), or the last line
// is cut off.
int DupTileRow::tileHeight() {
    return tileSide + 4 + QFontMetrics(stateFont()).height() + 4 + 2 * QFontMetrics(lineFont()).height() + 4;
}

// Null when the index is out of range or another group has moved into its place. The pointer
// reaches into the model's list, so use it at once and don't store it.
const DupGroup* DupTileRow::group() const {
    const QList<DupGroup>& list = m_isExact ? m_model->exact() : m_model->similar();
    if (m_groupIndex < 0 || m_groupIndex >= list.size())
        return nullptr;
    const DupGroup& found = list[m_groupIndex];
    return m_groupID.isNull() || found.id == m_groupID ? &found : nullptr;
}

void DupTileRow::sync() {
    const DupGroup* shown = group();
    const int count = shown ? int(shown->items.size()) : 0;
    // The last tile has no gap after it: three files take 3 * 140 - 10 = 410. No files would give
    // -10, hence the floor at 0.
    setFixedSize(qMax(0, count * (tileSide + spacing) - spacing), tileHeight());
    // Setting an unchanged size repaints nothing, yet the files or their marks may differ.
    update();
}

QRect DupTileRow::tileRect(int index) const {
    return {index * (tileSide + spacing), 0, tileSide, tileHeight()};
}

int DupTileRow::indexAt(QPoint position) const {
    const DupGroup* shown = group();
    if (!shown || position.x() < 0)
        return -1;
    // At x = 135 the division gives tile 0, but the point lies in the gap after its 130 units, so
    // the rectangle test turns it into -1.
    const int index = position.x() / (tileSide + spacing);
    return index < shown->items.size() && tileRect(index).contains(position) ? index : -1;
}

void DupTileRow::paintEvent(QPaintEvent* event) {
    const DupGroup* shown = group();
    if (!shown)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    for (int i = 0; i < shown->items.size(); ++i) {
        const QRect tile = tileRect(i);
        if (tile.intersects(event->rect()))
            paintTile(painter, shown->items[i], tile);
    }
}

void DupTileRow::paintTile(QPainter& painter, const DupItem& item, const QRect& tile) const {
    const QColor accent = item.trash ? Theme::coral : Theme::mint;
    const QRectF picture(tile.left(), tile.top(), tileSide, tileSide);
    QPainterPath rounded;
    rounded.addRoundedRect(picture, 10, 10);

    // The clip and the dimming apply to the picture alone; the outline, mark and text come after
    // restore(), at full strength.
    painter.save();
    painter.setClipPath(rounded);
    painter.setOpacity(item.trash ? 0.45 : 1.0);
    const QImage image = m_thumbs->image(item.id);
    // A null image means either not ready or impossible to make, and both show the placeholder.
    // Asking again at every paint is harmless, as request() ignores files on their way or known to
    // fail, and it brings back a thumbnail the cache has dropped.
    if (image.isNull()) {
        painter.fillRect(picture, Theme::card);
        const bool isImage = DuplicateScanner::isImage(item.id);
        const QPixmap symbol = Icons::pixmap(isImage ? "photo" : "film", Theme::muted, 34,
                                             painter.device()->devicePixelRatioF());
        painter.drawPixmap(QPointF(picture.center().x() - 17, picture.center().y() - 17), symbol);
        m_thumbs->request(item.id);
    } else {
        // Fills the square, the overflow cut off.
        const QSizeF covered = QSizeF(image.size()).scaled(picture.size(), Qt::KeepAspectRatioByExpanding);
        // A 260 by 195 image becomes about 173 by 130; once centred, some 22 units on each side
        // fall outside the clip.
        QRectF target(QPointF(0, 0), covered);
        target.moveCenter(picture.center());
        painter.drawImage(target, image);
    }
    painter.restore();

    // Drawn outside the clip, which would cut away the outer half of the stroke.
    painter.setPen(QPen(accent, 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(rounded);
    drawMark(painter, QRectF(picture.right() - 6 - 24, picture.top() + 6, 24, 24), accent,
             item.trash ? "trash" : "checkmark");

    int y = tile.top() + tileSide + 4;
    const QFontMetrics stateMetrics(stateFont());
    painter.setFont(stateFont());
    // drawMark() leaves the painter without a pen, and text drawn so would not show.
    painter.setPen(accent);
    painter.drawText(QRect(tile.left(), y, tileSide, stateMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     Localizer::text(item.trash ? "À supprimer" : "À garder"));
    y += stateMetrics.height() + 4;

    const QFontMetrics lineMetrics(lineFont());
    painter.setFont(lineFont());
    painter.setPen(Theme::text);
    // Cutting the middle keeps the start of the name and its extension visible.
    const QString name =
        lineMetrics.elidedText(FileNames::shown(item.id.fileName()), Qt::ElideMiddle, tileSide);
    painter.drawText(QRect(tile.left(), y, tileSide, lineMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     name);
    y += lineMetrics.height();

    // The size follows the interface language, the date the system's own locale, in figures.
    QString pattern = QLocale::system().dateFormat(QLocale::ShortFormat);
    // The longer run goes first: replacing "MMM" in "MMMM" would leave "MMM", a month name again.
    pattern.replace(QLatin1String("MMMM"), QLatin1String("MM"))
        .replace(QLatin1String("MMM"), QLatin1String("MM"));
    const QString details = byteString(item.size) + QString::fromUtf8(" \u00b7 ") +
                            QLocale::system().toString(item.date.date(), pattern);
    painter.setPen(Theme::muted);
    painter.drawText(QRect(tile.left(), y, tileSide, lineMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     lineMetrics.elidedText(details, Qt::ElideRight, tileSide));
}

void DupTileRow::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    // A release outside any tile, as after dragging off one, gives -1 and changes nothing.
    const int index = indexAt(event->position().toPoint());
    const DupGroup* shown = group();
    if (index < 0 || !shown)
        return;
    m_model->toggle(m_isExact, shown->id, shown->items[index].id);
}

void DupTileRow::contextMenuEvent(QContextMenuEvent* event) {
    const int index = indexAt(event->pos());
    const DupGroup* shown = group();
    if (index < 0 || !shown)
        return;
    // Copied, because the menu runs its own event loop, during which the model may change and
    // `shown` go stale.
    const QUrl url = shown->items[index].id;
    QMenu menu(this);
    menu.setObjectName("tileMenu");
    menu.addAction(Localizer::text("Afficher dans le dossier"), [url] {
        if (!Workspace::showInFileManager({url}))
            qCWarning(lcDuplicates) << "The file manager could not be asked to show a file";
    });
    menu.addAction(Localizer::text("Ouvrir"), [url] {
        if (!Workspace::openUrl(url))
            qCWarning(lcDuplicates) << "No application opened a file";
    });
    menu.exec(event->globalPos());
}
