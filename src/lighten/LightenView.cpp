#include "lighten/LightenView.h"

#include "lighten/Lightener.h"
#include "platform/KeyEvents.h"
#include "platform/Sharing.h"
#include "platform/SystemSettings.h"
#include "platform/Workspace.h"
#include "shell/i18n/Localizer.h"
#include "shell/look/Fonts.h"
#include "shell/look/Icons.h"
#include "shell/look/MintButton.h"
#include "shell/look/NeonCard.h"
#include "shell/look/OuterRoom.h"
#include "shell/look/SymbolView.h"
#include "shell/look/TextLabel.h"
#include "shell/look/Theme.h"
#include "shell/look/WrapRow.h"
#include "shell/shared/Alert.h"
#include "shell/shared/AppAutomation.h"
#include "shell/shared/DropCatcher.h"
#include "shell/shared/PhotoGridPicker.h"

#include <QAbstractListModel>
#include <QDir>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <functional>

// The rows of the list, read from the page model.
class LightenListModel : public QAbstractListModel {
public:
    explicit LightenListModel(LightenModel* model, QObject* parent)
        : QAbstractListModel(parent), model(model) {}

    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : static_cast<int>(model->items().size());
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || index.row() >= rowCount())
            return {};
        const LightenItem& item = model->items()[index.row()];
        if (role == Qt::DisplayRole)
            return QFileInfo(item.url).fileName();
        return {};
    }
    const LightenItem& item(int row) const { return model->items()[row]; }
    bool running() const { return model->running(); }

    // The list changed: rows added or removed are reset, states repainted.
    void refresh() {
        const int count = rowCount();
        if (count != shownRows || ids() != shownIds) {
            beginResetModel();
            shownRows = count;
            shownIds = ids();
            endResetModel();
        } else if (count > 0) {
            emit dataChanged(index(0), index(count - 1));
        }
    }

    int spinnerAngle = 0;

private:
    QList<QUuid> ids() const {
        QList<QUuid> result;
        for (const LightenItem& item : model->items())
            result << item.id;
        return result;
    }
    LightenModel* model;
    int shownRows = 0;
    QList<QUuid> shownIds;
};

namespace {

constexpr int rowHeight = 42; // rows 52 apart with the 10-point spacing
constexpr int rowSpacing = 10;

QLabel* label(const QString& text, const QFont& font, const QColor& color, bool wrap = true) {
    return textLabel(text, font, color, wrap);
}

void setColor(QLabel* label, const QColor& color) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}

// A plain button drawn as a rounded rectangle around its centred title, which wraps onto more
// lines where the column is too narrow for it. Filled with a colour, or outlined like the
// outlined MintButton (Theme::selected with a mint outline and mint text).
class PillButton : public QAbstractButton {
public:
    PillButton(const QString& title, const QFont& font, QMargins padding, qreal radius,
               QWidget* parent = nullptr)
        : QAbstractButton(parent), padding(padding), radius(radius) {
        setText(title);
        setFont(font);
        setCursor(Qt::PointingHandCursor);
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    void setFill(const QColor& color, qreal opacity) {
        fill = color;
        fillOpacity = opacity;
        outlined = false;
        update();
    }
    void setOutlined() {
        outlined = true;
        update();
    }
    QSize sizeHint() const override {
        const QFontMetrics metrics(font());
        return {metrics.horizontalAdvance(text()) + padding.left() + padding.right(),
                metrics.height() + padding.top() + padding.bottom()};
    }
    QSize minimumSizeHint() const override {
        return {padding.left() + padding.right() + 40, sizeHint().height()};
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override {
        const QRect text = QFontMetrics(font()).boundingRect(
            QRect(0, 0, std::max(1, width - padding.left() - padding.right()), 10000), Qt::TextWordWrap,
            this->text());
        return text.height() + padding.top() + padding.bottom();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        if (outlined) {
            path.addRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), radius, radius);
            painter.fillPath(path, isDown() ? Theme::card : Theme::selected);
            painter.setPen(QPen(Theme::mint, 1.5));
            painter.drawPath(path);
            painter.setPen(Theme::mint);
        } else {
            QColor color = fill;
            color.setAlphaF(fillOpacity * (isDown() ? 0.85 : 1.0));
            path.addRoundedRect(QRectF(rect()), radius, radius);
            painter.fillPath(path, color);
            painter.setPen(Theme::onAccent);
        }
        painter.setFont(font());
        painter.drawText(rect().marginsRemoved(padding), Qt::AlignCenter | Qt::TextWordWrap, text());
    }

private:
    QMargins padding;
    qreal radius;
    QColor fill = Theme::coral;
    qreal fillOpacity = 1;
    bool outlined = false;
};

// The look of MintButton for the narrow column, where a title must be able to wrap.
PillButton* columnButton(const QString& title, bool primary, std::function<void()> action) {
    auto* button = new PillButton(title, Fonts::system(14, QFont::DemiBold), QMargins(18, 10, 18, 10), 12);
    if (primary)
        button->setFill(Theme::mint, 1);
    else
        button->setOutlined();
    QObject::connect(button, &QAbstractButton::clicked, button, [action = std::move(action)] { action(); });
    return button;
}

// One row of the target card: the app's name, a flexible space, its limit.
class TargetRow : public QAbstractButton {
public:
    TargetRow(QString title, QString limit) : title(std::move(title)), limit(std::move(limit)) {
        setCursor(Qt::PointingHandCursor);
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    void setSelected(bool on) {
        selected = on;
        update();
    }
    bool isSelected() const { return selected; }
    QSize sizeHint() const override {
        const QFontMetrics titleMetrics(Fonts::system(14, QFont::DemiBold));
        const QFontMetrics limitMetrics(Fonts::system(12));
        return {titleMetrics.horizontalAdvance(title) + limitMetrics.horizontalAdvance(limit) + 28 + 8,
                std::max(titleMetrics.height(), limitMetrics.height()) + 22};
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override {
        return titleRect(QRect(0, 0, width, 10000)).height() + 22;
    }

protected:
    // Where the title goes: beside the limit, on as many lines as it needs.
    QRect titleRect(const QRect& bounds) const {
        const int limitWidth = QFontMetrics(Fonts::system(12)).horizontalAdvance(limit);
        const QRect room = bounds.adjusted(14, 11, -14 - limitWidth - 8, -11);
        const QRect needed = QFontMetrics(Fonts::system(14, QFont::DemiBold))
                                 .boundingRect(QRect(room.topLeft(), QSize(std::max(1, room.width()), 10000)),
                                               Qt::TextWordWrap, title);
        return {room.left(), room.top(), room.width(), needed.height()};
    }
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 12, 12);
        painter.fillPath(path, selected ? Theme::mint : Theme::selected);
        painter.setPen(selected ? Theme::onAccent : Theme::text);
        painter.setFont(Fonts::system(12));
        painter.drawText(rect().adjusted(14, 11, -14, -11), Qt::AlignRight | Qt::AlignVCenter, limit);
        painter.setFont(Fonts::system(14, QFont::DemiBold));
        const QRect text = titleRect(rect());
        painter.drawText(QRect(text.left(), 11, text.width(), height() - 22),
                         Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, title);
    }

private:
    QString title, limit;
    bool selected = false;
};

// A switch-style toggle: its label on the leading side, the switch, tinted mint, on the trailing.
class Switch : public QAbstractButton {
public:
    explicit Switch(const QString& text) {
        setText(text);
        setCheckable(true);
        setFont(Fonts::system(14));
        setCursor(Qt::PointingHandCursor);
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    QSize sizeHint() const override {
        const QFontMetrics metrics(font());
        return {metrics.horizontalAdvance(text()) + 12 + 36, std::max(metrics.height(), 22)};
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override {
        const QFontMetrics metrics(font());
        const QRect text =
            metrics.boundingRect(QRect(0, 0, std::max(1, width - 48), 10000), Qt::TextWordWrap, this->text());
        return std::max(text.height(), 22);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF track(width() - 36, (height() - 20) / 2.0, 36, 20);
        painter.setPen(Qt::NoPen);
        painter.setBrush(isChecked() ? Theme::mint : Theme::selected);
        painter.drawRoundedRect(track, 10, 10);
        painter.setBrush(isChecked() ? Theme::onAccent : Theme::muted);
        const qreal knob = 16;
        painter.drawEllipse(
            QRectF(isChecked() ? track.right() - knob - 2 : track.left() + 2, track.top() + 2, knob, knob));
        painter.setPen(Theme::text);
        painter.setFont(font());
        painter.drawText(QRect(0, 0, width() - 48, height()),
                         Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, text());
    }
};

// The drop zone's frame: the sidebar colour, a dashed rounded border, mint while files hover.
class DropZoneFrame : public QWidget {
public:
    void setDropping(bool on) {
        dropping = on;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 22, 22);
        painter.fillPath(path, Theme::sidebar);
        QPen pen(dropping ? Theme::mint : QColor(47, 56, 86), 2);
        pen.setDashPattern({4, 3}); // in pen widths: 8 points drawn, 6 left out
        painter.setPen(pen);
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 21, 21);
    }

private:
    bool dropping = false;
};

// The budget bar: a capsule with the used share filled, mint or coral when over.
class BudgetBar : public QWidget {
public:
    BudgetBar() {
        setFixedHeight(10);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    void set(double fraction, bool isOver) {
        fill = fraction;
        over = isOver;
        update();
    }
    double fraction() const { return fill; }
    bool isOver() const { return over; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Theme::selected);
        painter.drawRoundedRect(QRectF(rect()), 5, 5);
        painter.setBrush(over ? Theme::coral : Theme::mint);
        painter.drawRoundedRect(QRectF(0, 0, std::max(fill * width(), 10.0), height()), 5, 5);
    }

private:
    double fill = 0;
    bool over = false;
};

// Draws one row of the list, and takes the clicks on its remove and show buttons.
class LightenDelegate : public QStyledItemDelegate {
public:
    LightenDelegate(LightenListModel* list, LightenModel* model, QObject* parent)
        : QStyledItemDelegate(parent), list(list), model(model) {}

    // Each row keeps the spacing below it, so rows stand 52 points apart.
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
        return {1, rowHeight + rowSpacing};
    }
    static QRect rowRect(const QRect& item) { return {item.left(), item.top(), item.width() - 6, rowHeight}; }

    static QRect removeRect(const QRect& row) { return {row.right() - 16, row.center().y() - 8, 16, 16}; }
    QRect showRect(const QRect& row, bool withRemove) const {
        const QFont font = Fonts::system(14, QFont::DemiBold);
        const int width = QFontMetrics(font).horizontalAdvance(Localizer::text("Afficher")) + 36;
        const int right = withRemove ? removeRect(row).left() - 12 : row.right();
        return {right - width, row.center().y() - 17, width, 34};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const LightenItem& item = list->item(index.row());
        const QRect row = rowRect(option.rect);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);

        const QIcon icon = icons.icon(QFileInfo(item.url));
        icon.paint(painter, QRect(row.left(), row.center().y() - 17, 34, 34));

        const bool withRemove = !list->running();
        const bool done = item.state == LightenItem::State::done;
        int right = row.right();
        if (withRemove) {
            const QRect remove = removeRect(row);
            painter->drawPixmap(remove, Icons::pixmap("xmark.circle.fill", Theme::muted, 16,
                                                      painter->device()->devicePixelRatioF()));
            right = remove.left() - 12;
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
            right = show.left() - 12;
        }

        const QRect text(row.left() + 34 + 12, row.top(), std::max(0, right - row.left() - 46), row.height());
        const QFont nameFont = Fonts::system(14, QFont::DemiBold);
        const QFont stateFont = Fonts::system(13, done ? QFont::DemiBold : QFont::Normal);
        const int nameHeight = QFontMetrics(nameFont).height(),
                  stateHeight = QFontMetrics(stateFont).height();
        const int top = row.top() + (row.height() - nameHeight - 3 - stateHeight) / 2;
        painter->setFont(nameFont);
        painter->setPen(Theme::text);
        painter->drawText(
            QRect(text.left(), top, text.width(), nameHeight), Qt::AlignLeft | Qt::AlignVCenter,
            QFontMetrics(nameFont).elidedText(QFileInfo(item.url).fileName(), Qt::ElideMiddle, text.width()));
        QRect state(text.left(), top + nameHeight + 3, text.width(), stateHeight);
        painter->setFont(stateFont);
        switch (item.state) {
        case LightenItem::State::waiting:
            painter->setPen(Theme::muted);
            painter->drawText(state, Qt::AlignLeft | Qt::AlignVCenter, Localizer::text("En attente"));
            break;
        case LightenItem::State::working: {
            const QRectF spinner(state.left() + 1, state.center().y() - 6, 12, 12);
            painter->setPen(QPen(Theme::muted, 2, Qt::SolidLine, Qt::RoundCap));
            painter->drawArc(spinner, -list->spinnerAngle * 16, 270 * 16);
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
            painter->setPen(Theme::coral);
            painter->drawText(
                state, Qt::AlignLeft | Qt::AlignVCenter,
                QFontMetrics(stateFont).elidedText(item.failure, Qt::ElideRight, state.width()));
            break;
        }
        painter->restore();
    }

    bool editorEvent(QEvent* event, QAbstractItemModel*, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override {
        if (event->type() != QEvent::MouseButtonRelease)
            return false;
        const QPoint position = static_cast<QMouseEvent*>(event)->position().toPoint();
        const LightenItem item = list->item(index.row());
        const bool withRemove = !list->running();
        const QRect row = rowRect(option.rect);
        if (withRemove && removeRect(row).adjusted(-4, -4, 4, 4).contains(position)) {
            const QUuid id = item.id;
            QTimer::singleShot(0, model, [model = model, id] { model->remove(id); });
            return true;
        }
        if (item.state == LightenItem::State::done && showRect(row, withRemove).contains(position)) {
            Workspace::showInFileManager({QUrl::fromLocalFile(item.output)});
            return true;
        }
        return false;
    }

private:
    LightenListModel* list;
    LightenModel* model;
    QFileIconProvider icons;
};

} // namespace

LightenView::LightenView(QWidget* parent) : QWidget(parent), m_model(new LightenModel(this)) {
    setObjectName("allegerView");
    m_model->setDialogParent(this);
    build();
    OuterRoom::reservePage(this);
    connect(m_model, &LightenModel::changed, this, &LightenView::sync);
    sync();
}

LightenView::~LightenView() {
    m_model->releaseWhenIdle();
}

QString LightenView::limitName(qint64 megabytes) {
    if (megabytes < 1000)
        return Localizer::text("%@ Mo", {QString::number(megabytes)});
    return Localizer::text("%@ Go", {QString::number(megabytes / 1000)});
}

void LightenView::build() {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* catcher = new DropCatcher([this](bool on) { setDropping(on); },
                                    [this](QList<QUrl> urls) { m_model->add(urls); });
    catcher->setObjectName("dropCatcher");
    outer->addWidget(catcher);

    auto* page = new QVBoxLayout(catcher);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(18);
    auto* header = new QVBoxLayout;
    header->setSpacing(6);
    auto* title =
        label(Localizer::text("Alléger pour envoyer"), Fonts::rounded(30, QFont::Bold), Theme::text);
    title->setObjectName("pageTitle");
    header->addWidget(title);
    header->addWidget(
        label(Localizer::text("Choisis ou glisse tes fichiers, puis où tu les envoies. Ferrolin crée "
                              "des copies légères, tes originaux ne changent pas."),
              Fonts::system(15), Theme::muted));
    page->addLayout(header);

    auto* columns = new QHBoxLayout;
    columns->setSpacing(18);
    columns->addLayout(buildLeftColumn(), 1);
    QWidget* right = buildRightColumn();
    // The column is 290 points wide; its widget reaches further by the room of its cards' glow.
    right->setFixedWidth(290 + 2 * OuterRoom::pageRoom);
    columns->addWidget(right, 0);
    page->addLayout(columns);
    page->addSpacing(20);
    page->addStretch(1);
    OuterRoom::reservePage(catcher);
}

QVBoxLayout* LightenView::buildLeftColumn() {
    // A layout rather than a widget, so the glow of its cards reaches into the page's room.
    auto* layout = new QVBoxLayout;
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(14);

    // Budget.
    auto* budget = new NeonCard;
    budget->setObjectName("budgetCard");
    budget->contentLayout()->setSpacing(10);
    auto* line = new QHBoxLayout;
    budgetLine = label({}, Fonts::rounded(16, QFont::Bold), Theme::text);
    budgetLine->setObjectName("budgetLine");
    line->addWidget(budgetLine, 1);
    limitMenu = new QToolButton;
    limitMenu->setObjectName("limitMenu");
    limitMenu->setPopupMode(QToolButton::InstantPopup);
    limitMenu->setAutoRaise(true);
    limitMenu->setFont(Fonts::system(13));
    limitMenu->setCursor(Qt::PointingHandCursor);
    limitMenu->setStyleSheet(QStringLiteral("QToolButton { color: %1; border: none; padding: 2px 4px; }"
                                            "QToolButton::menu-indicator { image: none; }")
                                 .arg(Theme::mint.name()));
    auto* menu = new QMenu(limitMenu);
    for (const qint64 value : {20, 50, 100, 500, 2000})
        menu->addAction(limitName(value), this, [this, value] { m_model->setLimitMB(value); });
    limitMenu->setMenu(menu);
    line->addWidget(limitMenu, 0, Qt::AlignRight | Qt::AlignVCenter);
    budget->contentLayout()->addLayout(line);
    budgetBar = new BudgetBar;
    budgetBar->setObjectName("budgetBar");
    budget->contentLayout()->addWidget(budgetBar);
    budgetMessage = label({}, Fonts::system(13), Theme::muted);
    budgetMessage->setObjectName("budgetMessage");
    budget->contentLayout()->addWidget(budgetMessage);
    layout->addWidget(budget);

    // Drop zone.
    auto* zone = new DropZoneFrame;
    dropZone = zone;
    zone->setObjectName("dropZone");
    zone->setMinimumHeight(190);
    auto* zoneLayout = new QVBoxLayout(zone);
    zoneLayout->setContentsMargins(20, 20, 20, 20);
    zoneLayout->setSpacing(10);
    zoneLayout->addStretch(1);
    zoneLayout->addWidget(new SymbolView("square.and.arrow.down", Theme::mint, 28), 0, Qt::AlignHCenter);
    auto* dropTitle = label(Localizer::text("Dépose ici tes photos, vidéos, PDF, documents ou dossiers"),
                            Fonts::rounded(17, QFont::DemiBold), Theme::text);
    dropTitle->setAlignment(Qt::AlignCenter);
    zoneLayout->addWidget(dropTitle);
    auto* dropSubtitle = label(Localizer::text("depuis le gestionnaire de fichiers ou le dossier Images"),
                               Fonts::system(13), Theme::muted);
    dropSubtitle->setAlignment(Qt::AlignCenter);
    zoneLayout->addWidget(dropSubtitle);
    // Side by side, or one under the other where the column is narrow.
    auto* buttons = new WrapRow(10, Qt::AlignHCenter);
    photosButton = new MintButton(Localizer::text("Choisir dans Images"), true, [this] { openPicker(); });
    photosButton->setObjectName("photosButton");
    buttons->addWidget(photosButton);
    auto* filesButton =
        new MintButton(Localizer::text("Choisir des fichiers"), false, [this] { m_model->choose(); });
    filesButton->setObjectName("filesButton");
    buttons->addWidget(filesButton);
    zoneLayout->addLayout(buttons);
    zoneLayout->addStretch(1);
    layout->addWidget(zone);

    noticeLabel = label({}, Fonts::system(13, QFont::DemiBold), Theme::mint);
    noticeLabel->setObjectName("noticeLabel");
    layout->addWidget(noticeLabel);

    // List.
    listCard = new NeonCard;
    listCard->setObjectName("listCard");
    listModel = new LightenListModel(m_model, this);
    listView = new QListView;
    listView->setObjectName("lightenList");
    listView->setModel(listModel);
    listView->setItemDelegate(new LightenDelegate(listModel, m_model, listView));
    listView->setSpacing(0);
    listView->setUniformItemSizes(true);
    listView->setFrameShape(QFrame::NoFrame);
    listView->setSelectionMode(QAbstractItemView::NoSelection);
    listView->setFocusPolicy(Qt::NoFocus);
    listView->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    listView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    listView->setResizeMode(QListView::Adjust);
    listView->setStyleSheet(
        QStringLiteral("QListView { background: transparent; }"
                       "QScrollBar:vertical { background: transparent; width: 8px; }"
                       "QScrollBar::handle:vertical { background: %1; border-radius: 4px; min-height: 24px; }"
                       "QScrollBar::add-line, QScrollBar::sub-line { height: 0; }"
                       "QScrollBar::add-page, QScrollBar::sub-page { background: none; }")
            .arg(Theme::muted.name()));
    listView->viewport()->setAutoFillBackground(false);
    listCard->contentLayout()->addWidget(listView);
    layout->addWidget(listCard);

    auto* spinner = new QTimer(this);
    spinner->setInterval(80);
    connect(spinner, &QTimer::timeout, this, [this] {
        listModel->spinnerAngle = (listModel->spinnerAngle + 30) % 360;
        listView->viewport()->update();
    });
    connect(m_model, &LightenModel::changed, spinner, [this, spinner] {
        if (m_model->running() && !spinner->isActive())
            spinner->start();
        else if (!m_model->running())
            spinner->stop();
    });
    layout->addStretch(1);
    return layout;
}

QWidget* LightenView::buildRightColumn() {
    auto* column = new QWidget;
    column->setObjectName("rightColumn");
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(14);

    auto* openFolder =
        columnButton(Localizer::text("📂 Dossier des fichiers allégés"), true, [this] { openOutputFolder(); });
    openFolder->setObjectName("openFolderButton");
    layout->addWidget(openFolder);
    auto* clearFolder = columnButton(Localizer::text("Vider le dossier des fichiers allégés"), false,
                                     [this] { m_model->setShowClearFolder(true); });
    clearFolder->setObjectName("clearFolderButton");
    layout->addWidget(clearFolder);

    auto* targets = new NeonCard;
    targets->setObjectName("targetCard");
    targets->contentLayout()->setSpacing(10);
    targets->contentLayout()->addWidget(
        label(Localizer::text("Envoyer par"), Fonts::rounded(16, QFont::DemiBold), Theme::text));
    for (const LightenTarget target : LightenTargets::allCases()) {
        auto* row = new TargetRow(LightenTargets::title(target), LightenTargets::limitText(target));
        row->setObjectName("target_" + LightenTargets::rawValue(target));
        connect(row, &QAbstractButton::clicked, this, [this, target] { m_model->setTarget(target); });
        targets->contentLayout()->addWidget(row);
        targetRows << row;
    }
    layout->addWidget(targets);

    auto* options = new NeonCard;
    options->setObjectName("optionsCard");
    options->contentLayout()->setSpacing(12);
    const auto addSwitch = [&](const QString& text, const QString& name, auto setter) {
        auto* toggle = new Switch(text);
        toggle->setObjectName(name);
        connect(toggle, &QAbstractButton::toggled, this, [this, setter](bool on) { (m_model->*setter)(on); });
        options->contentLayout()->addWidget(toggle);
        return toggle;
    };
    stripSwitch = addSwitch(Localizer::text("Effacer le lieu de la photo"), "stripLocationSwitch",
                            &LightenModel::setStripLocation);
    autoSwitch = addSwitch(Localizer::text("Alléger dès que je dépose"), "autoLightenSwitch",
                           &LightenModel::setAutoLighten);
    heicSwitch =
        addSwitch(Localizer::text("HEIC en JPG"), "convertHeicSwitch", &LightenModel::setConvertHEIC);
    layout->addWidget(options);

    const QFont actionFont = Fonts::rounded(15, QFont::Bold);
    auto* lighten = new PillButton({}, actionFont, QMargins(8, 14, 8, 14), 14);
    lighten->setObjectName("lightenButton");
    connect(lighten, &QAbstractButton::clicked, this, [this] { m_model->run(); });
    lightenButton = lighten;
    layout->addWidget(lighten);

    sendSection = new QWidget;
    sendSection->setObjectName("sendSection");
    auto* send = new QVBoxLayout(sendSection);
    send->setContentsMargins(0, 0, 0, 0);
    send->setSpacing(14);
    sendHelp = label(
        Localizer::text("Avant d'envoyer : ouvre d'abord dans l'application la discussion de la personne."),
        Fonts::system(12, QFont::Medium), Theme::muted);
    sendHelp->setObjectName("sendHelp");
    send->addWidget(sendHelp);
    auto* sendFilled = new PillButton({}, actionFont, QMargins(8, 14, 8, 14), 14);
    sendFilled->setObjectName("sendButton");
    connect(sendFilled, &QAbstractButton::clicked, this, [this] {
        m_model->send([this](const QString& app, bool canAllow) {
            const QString open = Localizer::text("Ouvrir %@", {app});
            const QString cancel = Localizer::text("Annuler");
            const int answer = Alert::ask(
                window(), Localizer::text("Fichiers prêts à coller"),
                Localizer::text(
                    "Les fichiers sont copiés. IMPORTANT : dans %@, clique d'abord sur la personne à qui tu "
                    "écris, puis dans la zone d'écriture, puis fais Ctrl+V. Sur ce bureau, Ferrolin ne peut "
                    "pas coller tout seul.",
                    {app}),
                canAllow ? QStringList{open, Localizer::text("Autoriser le collage automatique"), cancel}
                         : QStringList{open, cancel});
            // Closing the alert without a choice is a cancel too.
            using Choice = LightenModel::PasteChoice;
            if (answer == 0)
                return Choice::openApp;
            return canAllow && answer == 1 ? Choice::allowPasting : Choice::cancel;
        });
    });
    sendButton = sendFilled;
    send->addWidget(sendFilled);
    allowPasteButton = columnButton(Localizer::text("Autoriser le collage automatique"), false,
                                    [] { AppAutomation::openAccessibilitySettings(); });
    allowPasteButton->setObjectName("allowPasteButton");
    send->addWidget(allowPasteButton);
    telegramShareButton = columnButton(Localizer::text("Activer Telegram dans Partager"), false,
                                       [] { AppAutomation::openSharingExtensions(); });
    telegramShareButton->setObjectName("telegramShareButton");
    send->addWidget(telegramShareButton);
    auto* others = new PillButton(Localizer::text("Autres apps (Snapchat, Signal…)"),
                                  Fonts::system(14, QFont::DemiBold), QMargins(18, 10, 18, 10), 12);
    others->setFill(Theme::mint, 1);
    others->setObjectName("otherAppsButton");
    connect(others, &QAbstractButton::clicked, this, [this] { showOtherApps(); });
    otherAppsButton = others;
    send->addWidget(others);
    layout->addWidget(sendSection);

    clearListButton = columnButton(Localizer::text("Vider la liste"), false, [this] { m_model->clear(); });
    clearListButton->setObjectName("clearListButton");
    layout->addWidget(clearListButton);
    layout->addStretch(1);
    OuterRoom::reservePage(column);
    return column;
}

void LightenView::sync() {
    const LightenModel& model = *m_model;

    // Budget.
    const qint64 budgetBytes = std::max<qint64>(model.limitMB(), 1) * 1'000'000;
    const qint64 used = model.usedBytes();
    const bool over = used > budgetBytes;
    budgetLine->setText(Localizer::text("Dans ta liste : %@ sur ", {byteString(used)}) +
                        limitName(model.limitMB()));
    limitMenu->setText(Localizer::text("Limite : ") + limitName(model.limitMB()) + QStringLiteral(" ▾"));
    static_cast<BudgetBar*>(budgetBar)->set(
        std::min(static_cast<double>(used) / static_cast<double>(budgetBytes), 1.0), over);
    if (over) {
        budgetMessage->setText(
            Localizer::text("Ça dépasse la limite de %@ : change la limite ou retire des fichiers.",
                            {byteString(used - budgetBytes)}));
        setColor(budgetMessage, Theme::coral);
    } else {
        budgetMessage->setText(Localizer::text("Tu peux encore ajouter %@.",
                                               {byteString(std::max<qint64>(budgetBytes - used, 0))}));
        setColor(budgetMessage, Theme::muted);
    }

    photosButton->setText(model.importing() ? Localizer::text("Préparation…")
                                            : Localizer::text("Choisir dans Images"));
    photosButton->updateGeometry();
    noticeLabel->setVisible(model.notice().has_value());
    noticeLabel->setText(model.notice().value_or(QString()));

    listModel->refresh();
    const int count = static_cast<int>(model.items().size());
    listCard->setVisible(count > 0);
    listView->setFixedHeight(std::min(count * (rowHeight + rowSpacing) + 4, 212));

    // Right column.
    for (qsizetype i = 0; i < targetRows.size(); ++i)
        static_cast<TargetRow*>(targetRows[i])->setSelected(LightenTargets::allCases()[i] == model.target());
    const QSignalBlocker blockStrip(stripSwitch), blockAuto(autoSwitch), blockHeic(heicSwitch);
    stripSwitch->setChecked(model.stripLocation());
    autoSwitch->setChecked(model.autoLighten());
    heicSwitch->setChecked(model.convertHEIC());

    lightenButton->setVisible(!model.autoLighten());
    lightenButton->setText(model.running() ? Localizer::text("Allègement en cours…")
                                           : Localizer::text("Alléger"));
    lightenButton->setEnabled(!model.running() && !model.items().isEmpty());
    static_cast<PillButton*>(lightenButton)->setFill(Theme::coral, model.items().isEmpty() ? 0.4 : 1.0);

    const bool anyDone = !model.doneURLs().isEmpty();
    sendSection->setVisible(anyDone);
    const LightenTarget target = model.target();
    sendHelp->setVisible(target == LightenTarget::whatsapp || target == LightenTarget::telegram);
    sendButton->setText(Localizer::text("Envoyer avec ") + LightenTargets::title(target));
    m_pasteTrusted = anyDone && target == LightenTarget::whatsapp ? KeyEvents::trusted() : m_pasteTrusted;
    // Each opens a settings panel: shown only where this desktop has it.
    allowPasteButton->setVisible(target == LightenTarget::whatsapp && !m_pasteTrusted &&
                                 SystemSettings::available(SystemSettings::Pane::accessibility));
    telegramShareButton->setVisible(target == LightenTarget::telegram &&
                                    SystemSettings::available(SystemSettings::Pane::sharingExtensions));
    clearListButton->setVisible(count > 0 && !model.running());

    if (model.showClearFolder() && !confirming)
        QTimer::singleShot(0, this, &LightenView::confirmClearFolder);
}

void LightenView::setDropping(bool dropping) {
    m_dropping = dropping;
    static_cast<DropZoneFrame*>(dropZone)->setDropping(dropping);
}

void LightenView::openPicker() {
    const QPointer<LightenModel> model(m_model);
    PhotoGridPicker::present(this, [model](QList<PhotoAsset> assets) {
        if (model)
            model->importAssets(assets);
    });
}

void LightenView::openOutputFolder() {
    const QString folder = LightenModel::outputFolder();
    QDir().mkpath(folder);
    Workspace::openUrl(QUrl::fromLocalFile(folder));
}

void LightenView::confirmClearFolder() {
    if (confirming || !m_model->showClearFolder())
        return;
    confirming = true;
    const int answer = Alert::ask(
        this, Localizer::text("Mettre à la Corbeille les fichiers allégés ?"),
        Localizer::text("Les copies légères de ce dossier iront à la Corbeille. Tes photos et "
                        "fichiers d'origine ne sont pas touchés."),
        {Localizer::text("Mettre à la Corbeille"), Localizer::text("Annuler")}, Alert::Style::warning);
    confirming = false;
    m_model->setShowClearFolder(false);
    if (answer == 0)
        m_model->clearOutputFolder();
}

void LightenView::showOtherApps() {
    // This desktop has no share picker: the services it offers for these files, the mail, and the
    // file manager to drag them from.
    const QList<QUrl> files = m_model->doneURLs();
    QMenu menu(this);
    menu.setObjectName("otherAppsMenu");
    for (const Sharing::Service& service : Sharing::services(files))
        menu.addAction(service.title, this, [service] { Sharing::perform(service); });
    menu.addAction(LightenTargets::title(LightenTarget::mail), this,
                   [files] { Sharing::composeMail(files); });
    menu.addAction(Localizer::text("Afficher"), this, [files] { Workspace::showInFileManager(files); });
    menu.exec(otherAppsButton->mapToGlobal(QPoint(0, otherAppsButton->height())));
}
