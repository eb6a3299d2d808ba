#pragma once
// Draws one row of the light-copy page's file list (symbol, name, sizes, state, spinner), and takes
// the clicks on its remove and show buttons.

#include "lighten/LightenListModel.h"
#include "lighten/LightenLog.h"
#include "lighten/LightenModel.h"
#include "platform/FileNames.h"
#include "platform/Workspace.h"
#include "i18n/Localizer.h"
#include "shell/look/Fonts.h"
#include "shell/look/Icons.h"
#include "shell/look/Theme.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QUrl>

#include <algorithm>

class LightenDelegate : public QStyledItemDelegate {
public:
    static constexpr int rowHeight = 42; // rows 52 apart with the 10-point spacing
    static constexpr int rowSpacing = 10;

    LightenDelegate(LightenListModel* list, LightenModel* model, QObject* parent)
        : QStyledItemDelegate(parent), m_list(list), m_model(model) {}

    // Each row keeps the spacing below it, so rows stand 52 points apart; a failure takes as many
    // lines as its sentence needs at the list's width, and its row grows to hold them.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const auto* view = qobject_cast<const QAbstractItemView*>(option.widget);
        const LightenItem& item = m_list->item(index.row());
        if (!view || item.state != LightenItem::State::failed)
            return {1, rowHeight + rowSpacing};
        const QRect row = rowRect(QRect(0, 0, view->viewport()->width(), rowHeight));
        const int lines = failureHeight(item.failure, textRect(row, item).width());
        return {1, std::max(rowHeight, nameTop() + nameHeight() + gap + lines + nameTop()) + rowSpacing};
    }
    // The row inside an item's rectangle, without the spacing below it.
    static QRect rowRect(const QRect& item) {
        return {item.left(), item.top(), item.width() - 6, std::max(rowHeight, item.height() - rowSpacing)};
    }

    static QRect removeRect(const QRect& row) { return {row.right() - 16, row.top() + rowHeight / 2 - 8, 16, 16}; }
    QRect showRect(const QRect& row, bool withRemove) const {
        const QFont font = Fonts::system(14, QFont::DemiBold);
        const int width = QFontMetrics(font).horizontalAdvance(Localizer::text("Afficher")) + 36;
        const int right = withRemove ? removeRect(row).left() - 12 : row.right();
        return {right - width, row.top() + rowHeight / 2 - 17, width, 34};
    }
    // Where a failed row's sentence is drawn, on as many lines as it needs.
    QRect failureRect(const QRect& item, const LightenItem& shown) const {
        const QRect text = textRect(rowRect(item), shown);
        const int top = text.top() + nameTop() + nameHeight() + gap;
        return {text.left(), top, text.width(), failureHeight(shown.failure, text.width())};
    }
    static QFont failureFont() { return Fonts::system(13); }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const LightenItem& item = m_list->item(index.row());
        const QRect row = rowRect(option.rect);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);

        // The symbol and the buttons stay beside the file's name when a failure takes more lines.
        const QIcon icon = m_icons.icon(QFileInfo(item.url));
        icon.paint(painter, QRect(row.left(), row.top() + rowHeight / 2 - 17, 34, 34));

        const bool withRemove = !m_list->running();
        const bool done = item.state == LightenItem::State::done;
        if (withRemove) {
            const QRect remove = removeRect(row);
            painter->drawPixmap(remove, Icons::pixmap("xmark.circle.fill", Theme::muted, 16,
                                                      painter->device()->devicePixelRatioF()));
        }
        if (done) {
            const QRect show = showRect(row, withRemove);
            QPainterPath path;
            path.addRoundedRect(QRectF(show), 12, 12);
            painter->fillPath(path, Theme::selected);
            painter->setPen(QPen(Theme::mint, 1.5));
            painter->drawPath(path);
            painter->setFont(Fonts::system(14, QFont::DemiBold));
            painter->drawText(show, Qt::AlignCenter, Localizer::text("Afficher"));
        }

        const QRect text = textRect(row, item);
        const QFont nameFont = Fonts::system(14, QFont::DemiBold);
        const QFont stateFont = Fonts::system(13, done ? QFont::DemiBold : QFont::Normal);
        const int stateHeight = QFontMetrics(stateFont).height();
        const int top = text.top() + nameTop();
        painter->setFont(nameFont);
        painter->setPen(Theme::text);
        painter->drawText(QRect(text.left(), top, text.width(), nameHeight()), Qt::AlignLeft | Qt::AlignVCenter,
                          QFontMetrics(nameFont).elidedText(FileNames::shown(QFileInfo(item.url).fileName()),
                                                            Qt::ElideMiddle, text.width()));
        QRect state(text.left(), top + nameHeight() + gap, text.width(), stateHeight);
        painter->setFont(stateFont);
        switch (item.state) {
        case LightenItem::State::waiting:
            painter->setPen(Theme::muted);
            painter->drawText(state, Qt::AlignLeft | Qt::AlignVCenter, Localizer::text("En attente"));
            break;
        case LightenItem::State::working: {
            const QRectF spinner(state.left() + 1, state.center().y() - 6, 12, 12);
            painter->setPen(QPen(Theme::muted, 2, Qt::SolidLine, Qt::RoundCap));
            painter->drawArc(spinner, -m_list->spinnerAngle * 16, 270 * 16);
            painter->drawText(state.adjusted(14 + 6, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                              Localizer::text("Allègement en cours…"));
            break;
        }
        case LightenItem::State::done:
            painter->setPen(Theme::mint);
            painter->drawText(state, Qt::AlignLeft | Qt::AlignVCenter,
                              byteString(item.before) + QStringLiteral(" → ") + byteString(item.after));
            break;
        case LightenItem::State::failed:
            // The whole sentence, wrapped: it says what is missing and what to do.
            painter->setFont(failureFont());
            painter->setPen(Theme::coral);
            painter->drawText(failureRect(option.rect, item), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                              item.failure);
            break;
        }
        painter->restore();
    }

    bool editorEvent(QEvent* event, QAbstractItemModel*, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override {
        if (event->type() != QEvent::MouseButtonRelease)
            return false;
        const QPoint position = static_cast<QMouseEvent*>(event)->position().toPoint();
        const LightenItem item = m_list->item(index.row());
        const bool withRemove = !m_list->running();
        const QRect row = rowRect(option.rect);
        if (withRemove && removeRect(row).adjusted(-4, -4, 4, 4).contains(position)) {
            const QUuid id = item.id;
            QTimer::singleShot(0, m_model, [model = m_model, id] { model->remove(id); });
            return true;
        }
        if (item.state == LightenItem::State::done && showRect(row, withRemove).contains(position)) {
            if (!Workspace::showInFileManager({FileNames::urlOf(item.output)}))
                qCWarning(lcLighten) << "The file manager could not be asked to show a light copy";
            return true;
        }
        return false;
    }

private:
    static constexpr int gap = 3; // between the name and the state

    static int nameHeight() { return QFontMetrics(Fonts::system(14, QFont::DemiBold)).height(); }
    static int failureHeight(const QString& failure, int width) {
        return QFontMetrics(failureFont())
            .boundingRect(QRect(0, 0, std::max(1, width), 100000), Qt::TextWordWrap, failure)
            .height();
    }
    // The top of the name inside the row: the name and one line of state are centred in a row of
    // the usual height, and a taller row keeps as much room below its last line.
    static int nameTop() {
        return (rowHeight - nameHeight() - gap - QFontMetrics(Fonts::system(13)).height()) / 2;
    }
    // The column of the name and the state: between the symbol and the buttons.
    QRect textRect(const QRect& row, const LightenItem& item) const {
        const bool withRemove = !m_list->running();
        int right = row.right();
        if (withRemove)
            right = removeRect(row).left() - 12;
        if (item.state == LightenItem::State::done)
            right = showRect(row, withRemove).left() - 12;
        return {row.left() + 34 + 12, row.top(), std::max(0, right - row.left() - 46), row.height()};
    }

    LightenListModel* m_list;
    LightenModel* m_model;
    QFileIconProvider m_icons;
};
