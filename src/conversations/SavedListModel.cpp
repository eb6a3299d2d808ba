/*
 * Keeps the list of saved PDFs, draws each one as a row with an open button and a trash symbol,
 * and turns clicks on those two into callbacks. setSaved() changes the model step by step to match
 * a new list, so the view can follow each row. The buttons are not widgets: the delegate computes
 * their rectangles from the row's rectangle, and painting, tooltips and clicks share that
 * geometry. Changing openRect() or trashRect() thus moves the picture and the click area together.
 */
#include "conversations/SavedListModel.h"

#include "platform/DateFormat.h"
#include "i18n/AppLanguage.h"
#include "i18n/Localizer.h"
#include "shell/look/Fonts.h"
#include "shell/look/Icons.h"
#include "shell/look/Theme.h"

#include <QFileInfo>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

namespace {

const QString prefix = QStringLiteral("Conversation - ");

QString openTitle() {
    return Localizer::text("Ouvrir");
}

QFont openFont() {
    return Fonts::system(14, QFont::DemiBold);
}

} // namespace

// m_list and m_infos run in parallel, one text for each row, so every insert, move or removal is
// done to both between the matching begin and end calls.
void SavedListModel::setSaved(const QList<SavedPDF>& saved) {
    // Rows are told apart by their file. Rows whose file went are removed, rows that stayed are
    // moved into the new order and updated where their date, size or text changed, and the new
    // ones are inserted: a row that stays keeps its place in the view, its selection and the
    // scroll position.
    const auto position = [](const QList<SavedPDF>& pdfs, const QString& url, qsizetype from = 0) -> qsizetype {
        for (qsizetype i = from; i < pdfs.size(); ++i)
            if (pdfs.at(i).url == url)
                return i;
        return -1;
    };
    // Goes from the end so that a removal does not shift the rows still to be checked.
    for (qsizetype row = m_list.size() - 1; row >= 0; --row) {
        if (position(saved, m_list.at(row).url) >= 0)
            continue;
        // Widens the removal to the whole run of vanished rows. With A, B, C, D stored and A, D
        // wanted, row 2 is gone, first drops to 1, and B and C leave in one step. The loop then
        // goes on at row 0.
        qsizetype first = row;
        while (first > 0 && position(saved, m_list.at(first - 1).url) < 0)
            --first;
        beginRemoveRows({}, int(first), int(row));
        m_list.remove(first, row - first + 1);
        m_infos.remove(first, row - first + 1);
        endRemoveRows();
        row = first;
    }
    // Before each pass, the rows above this one already match the new list. With A, B stored and
    // B, X, A wanted, B moves to row 0, X is inserted at row 1, and A is then found in place at
    // row 2.
    for (qsizetype row = 0; row < saved.size(); ++row) {
        const SavedPDF& pdf = saved.at(row);
        const QString text = info(pdf);
        // The search starts at the current row, so a row already placed is not matched a second
        // time when a file is listed twice.
        const qsizetype found = position(m_list, pdf.url, row);
        if (found < 0) {
            beginInsertRows({}, int(row), int(row));
            m_list.insert(row, pdf);
            m_infos.insert(row, text);
            endInsertRows();
            continue;
        }
        if (found != row) {
            // A found row is never above its target, so it only moves up. For that direction the
            // destination Qt expects equals the final row; a move down would need one more.
            beginMoveRows({}, int(found), int(found), {}, int(row));
            m_list.move(found, row);
            m_infos.move(found, row);
            endMoveRows();
        }
        SavedPDF& kept = m_list[row];
        // The text is compared as well because it depends on the chosen language: after a switch
        // it can differ while date and size are the same.
        if (kept.date != pdf.date || kept.size != pdf.size || m_infos.at(row) != text) {
            kept = pdf;
            m_infos[row] = text;
            emit dataChanged(index(int(row)), index(int(row)));
        }
    }
    // What is left beyond the new list (a file listed twice before) goes.
    if (m_list.size() > saved.size()) {
        // With the same file stored twice and wanted once, both rows survive the first loop, row 0
        // is matched, and row 1 is removed here.
        beginRemoveRows({}, int(saved.size()), int(m_list.size() - 1));
        m_list.resize(saved.size());
        m_infos.resize(saved.size());
        endRemoveRows();
    }
}

int SavedListModel::rowCount(const QModelIndex& parent) const {
    // The list is flat, so a valid parent, meaning a row, has no children.
    return parent.isValid() ? 0 : int(m_list.size());
}

QVariant SavedListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_list.size())
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return shortName(m_list.at(index.row()).url);
    case pathRole:
        return m_list.at(index.row()).url;
    case infoRole:
        return m_infos.at(index.row());
    default:
        return {};
    }
}

// Drops the suffix first, then the common prefix if the name starts with it: "Conversation -
// Anna.pdf" gives "Anna". The result is for display only; pathRole still gives the full path.
QString SavedListModel::shortName(const QString& path) {
    const QFileInfo file(path);
    const QString suffix = file.suffix();
    QString name = suffix.isEmpty() ? file.fileName() : file.fileName().chopped(suffix.size() + 1);
    if (name.startsWith(prefix))
        name.remove(0, prefix.size());
    return name;
}

QString SavedListModel::info(const SavedPDF& pdf) {
    const DateFormatter dates(QStringLiteral("d MMM yyyy, HH:mm"),
                              AppLanguages::localeName(Localizer::resolved()));
    return dates.format(pdf.date) + QStringLiteral(" · ") + byteString(pdf.size);
}

QSize SavedRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    return {option.rect.width(), rowHeight};
}

// The side is 31. In a row from 0 to 399, left is 399 - 6 - 31 + 1 = 363, so the square covers 363
// to 393 and leaves 6 points free. The lowest 8 points of a row are the gap to the next one and do
// not count in the centring.
QRect SavedRowDelegate::trashRect(const QRect& row) {
    const int side = 15 + 16; // the symbol and 8 points on every side
    const int height = row.height() - 8;
    return {row.right() - 6 - side + 1, row.top() + (height - side) / 2, side, side};
}

// Placed from the right, ending 10 points before the trash square. The width follows the
// translated label, so a longer word takes room from the file name.
QRect SavedRowDelegate::openRect(const QRect& row) {
    const QFontMetrics metrics(openFont());
    const int width = metrics.horizontalAdvance(openTitle()) + 36;
    const int height = metrics.height() + 20;
    const QRect trash = trashRect(row);
    const int rowHeight = row.height() - 8;
    return {trash.left() - 10 - width, row.top() + (rowHeight - height) / 2, width, height};
}

void SavedRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const {
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect row = option.rect;
    const QRectF content(row.left(), row.top(), row.width() - 6, row.height() - 8);
    const qreal dpr = painter->device()->devicePixelRatioF();

    const int iconSize = 22;
    painter->drawPixmap(QPointF(content.left(), content.center().y() - iconSize / 2.0),
                        Icons::pixmap("doc.richtext", Theme::mint, iconSize, dpr));

    const QRect open = openRect(row);
    const QRect trash = trashRect(row);
    const qreal textLeft = content.left() + iconSize + 10;
    // The text gets what is left between the icon and the open button, less 10 points on each
    // side.
    const qreal textWidth = open.left() - 10 - textLeft;
    const QFont nameFont = Fonts::system(14, QFont::DemiBold);
    const QFont infoFont = Fonts::system(12);
    const QFontMetricsF nameMetrics(nameFont);
    const QFontMetricsF infoMetrics(infoFont);
    // Centres both lines as one block, with 2 points between them.
    const qreal top = content.center().y() - (nameMetrics.height() + 2 + infoMetrics.height()) / 2;
    painter->setFont(nameFont);
    painter->setPen(Theme::text);
    // Shortened in the middle, so the beginning and the end of a long name both stay readable.
    painter->drawText(QRectF(textLeft, top, textWidth, nameMetrics.height()),
                      Qt::AlignLeft | Qt::AlignVCenter,
                      nameMetrics.elidedText(index.data().toString(), Qt::ElideMiddle, textWidth));
    painter->setFont(infoFont);
    painter->setPen(Theme::muted);
    painter->drawText(
        QRectF(textLeft, top + nameMetrics.height() + 2, textWidth, infoMetrics.height()),
        Qt::AlignLeft | Qt::AlignVCenter,
        infoMetrics.elidedText(index.data(SavedListModel::infoRole).toString(), Qt::ElideRight, textWidth));

    // "Ouvrir", drawn as the filled button of the page.
    QPainterPath pill;
    pill.addRoundedRect(QRectF(open), 12, 12);
    painter->fillPath(pill, Theme::mint);
    painter->setFont(openFont());
    painter->setPen(Theme::onAccent);
    painter->drawText(open, Qt::AlignCenter, openTitle());

    const int symbol = 17;
    // QRect::center() rounds down. For the square from 363 to 393 it gives 378, while the true
    // middle is 378.5. Adding 0.5 puts the 17 point symbol at 370, with 7 points free on each
    // side.
    painter->drawPixmap(
        QPointF(trash.center().x() - symbol / 2.0 + 0.5, trash.center().y() - symbol / 2.0 + 0.5),
        Icons::pixmap("trash", Theme::coral, symbol, dpr));
    painter->restore();
}

bool SavedRowDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                                 const QStyleOptionViewItem& option, const QModelIndex& index) {
    // Only the trash symbol has a tooltip of its own; anywhere else in the row the base class
    // decides.
    if (event->type() == QEvent::ToolTip && trashRect(option.rect).contains(event->pos())) {
        QToolTip::showText(event->globalPos(), Localizer::text("Mettre à la corbeille"), view);
        return true;
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

SavedListView::SavedListView(SavedListModel* model, QWidget* parent) : QListView(parent), m_list(model) {
    setModel(model);
    setItemDelegate(new SavedRowDelegate(this));
    // Rows cannot be selected or focused, so the mouse acts on a row only through its two drawn
    // buttons.
    setSelectionMode(QAbstractItemView::NoSelection);
    setFocusPolicy(Qt::NoFocus);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
}

// The rectangle is in viewport coordinates and follows scrolling, so it should be asked for anew
// each time and not kept.
QRect SavedListView::openRectOf(int row) const {
    return SavedRowDelegate::openRect(visualRect(m_list->index(row)));
}

QRect SavedListView::trashRectOf(int row) const {
    return SavedRowDelegate::trashRect(visualRect(m_list->index(row)));
}

void SavedListView::mouseReleaseEvent(QMouseEvent* event) {
    const QModelIndex index = indexAt(event->position().toPoint());
    if (event->button() == Qt::LeftButton && index.isValid() && index.row() < m_list->saved().size()) {
        // A copy, because a callback may lead to setSaved(), which would leave a reference into
        // the list dangling.
        const SavedPDF pdf = m_list->saved().at(index.row());
        const QRect row = visualRect(index);
        // A callback that was not set is skipped, and the release then reaches the base class like
        // a click elsewhere in the row.
        if (SavedRowDelegate::openRect(row).contains(event->position().toPoint()) && onOpen) {
            onOpen(pdf);
            return;
        }
        if (SavedRowDelegate::trashRect(row).contains(event->position().toPoint()) && onTrash) {
            onTrash(pdf);
            return;
        }
    }
    QListView::mouseReleaseEvent(event);
}
