#include "shell/SidebarView.h"

#include "shell/LanguageMenu.h"
#include "i18n/LanguageStore.h"
#include "shell/look/ClearScrollArea.h"
#include "shell/look/FlushLayout.h"
#include "shell/look/Fonts.h"
#include "shell/look/Icons.h"
#include "shell/look/RoundedPanel.h"
#include "shell/look/TextMeasure.h"
#include "shell/look/Theme.h"
#include "shell/look/Wordmark.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The rows' page icons and the phone symbol of the header, in logical pixels.
constexpr int rowIconSize = 17;
constexpr int headerIconSize = 18;
const QString headerIcon = QStringLiteral("iphone");

// One page row: icon and title, filled with Theme::selected while its page is current.
class SidebarRow : public QAbstractButton {
public:
    SidebarRow(Page page, QWidget* parent) : QAbstractButton(parent), page(page) {
        setObjectName("sidebarRow_" + Pages::rawValue(page));
        setText(Pages::title(page));
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    // A long title wraps onto a second line rather than being cut.
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override {
        const int textWidth = qMax(1, width - textLeft - textRight);
        const int textHeight =
            TextMeasure::boundingRect(Fonts::system(14, QFont::DemiBold), textWidth, Qt::TextWordWrap, text()).height();
        return 10 + qMax(20, textHeight) + 10;
    }
    QSize sizeHint() const override { return {rowWidth, heightForWidth(rowWidth)}; }

    const Page page;

protected:
    // Up and Down move focus along the rows, as in a list; Return, Enter and Space open the page.
    void keyPressEvent(QKeyEvent* event) override {
        const bool down = event->key() == Qt::Key_Down;
        if ((!down && event->key() != Qt::Key_Up) || event->modifiers() != Qt::NoModifier) {
            QAbstractButton::keyPressEvent(event);
            return;
        }
        QList<QAbstractButton*> rows;
        for (QAbstractButton* row : parentWidget()->findChildren<QAbstractButton*>(Qt::FindDirectChildrenOnly))
            if (row->objectName().startsWith(QStringLiteral("sidebarRow_")))
                rows << row;
        const qsizetype next = rows.indexOf(this) + (down ? 1 : -1);
        if (next >= 0 && next < rows.size())
            rows[next]->setFocus(down ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        event->accept();
    }
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const bool selected = isChecked();
        if (selected)
            fillRounded(painter, QRectF(rect()), 11, Theme::selected);
        const QColor tint = selected ? Theme::mint : Theme::muted;
        const QPixmap icon = Icons::pixmap(Pages::icon(page), tint, rowIconSize, devicePixelRatioF());
        const int iconY = (height() - rowIconSize) / 2;
        painter.drawPixmap(12 + (20 - rowIconSize) / 2, iconY, icon);
        painter.setFont(Fonts::system(14, selected ? QFont::DemiBold : QFont::Medium));
        painter.setPen(selected ? Theme::text : Theme::muted);
        const QRect textRect(textLeft, 0, width() - textLeft - textRight, height());
        painter.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextWordWrap, text());
    }

private:
    static constexpr int textLeft = 12 + 20 + 12; // padding, icon column, spacing
    static constexpr int textRight = 12;
    static constexpr int rowWidth = 224 - 2 * 14; // the sidebar less its padding
};

// The mint tile with the phone symbol beside the wordmark.
class HeaderTile : public RoundedPanel {
public:
    explicit HeaderTile(QWidget* parent) : RoundedPanel(Theme::mint, 10, parent) { setFixedSize(34, 34); }

protected:
    void paintEvent(QPaintEvent* event) override {
        RoundedPanel::paintEvent(event);
        QPainter painter(this);
        const QPixmap icon = Icons::pixmap(headerIcon, Theme::onAccent, headerIconSize, devicePixelRatioF());
        painter.drawPixmap((width() - 18) / 2, (height() - 18) / 2, icon);
    }
};

} // namespace

SidebarView::SidebarView(Page section, std::function<void(Page)> select, QWidget* parent)
    : QWidget(parent), m_current(section), m_select(std::move(select)) {
    setObjectName("sidebar");
    setFixedWidth(224);
    // Where long titles wrap onto two lines the rows may not fit the smallest window: the
    // sidebar then scrolls instead of making the window taller.
    QVBoxLayout* outer = flushColumn(this, 0);
    auto* content = new QWidget;
    content->setObjectName("sidebarContent");
    // The sidebar paints its own background behind the rows.
    QScrollArea* scroll = clearScrollArea(content, "sidebarScroll");
    scroll->setFocusPolicy(Qt::NoFocus);
    outer->addWidget(scroll);
    m_scroll = scroll;

    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(14, 48, 14, 8);
    layout->setSpacing(4);
    // The scroll bar takes its width from the right padding, not from the rows: they keep their
    // width, so no more titles wrap once it shows.
    connect(scroll->verticalScrollBar(), &QScrollBar::rangeChanged, this, [scroll, layout](int, int maximum) {
        const int bar = maximum > 0 ? scroll->verticalScrollBar()->sizeHint().width() : 0;
        layout->setContentsMargins(14, 48, std::max(0, 14 - bar), 8);
    });

    auto* header = new QHBoxLayout;
    header->setSpacing(10);
    header->addWidget(new HeaderTile(content));
    header->addWidget(new Wordmark(17, QFont::Bold, content));
    header->addStretch();
    header->setContentsMargins(0, 0, 0, 20);
    layout->addLayout(header);

    for (const Page page : Pages::all) {
        auto* row = new SidebarRow(page, content);
        row->setChecked(page == m_current);
        connect(row, &QAbstractButton::clicked, this, [this, page] {
            setSection(m_current); // a click never unticks the current row by itself
            if (page != m_current && this->m_select)
                this->m_select(page);
        });
        layout->addWidget(row);
    }
    layout->addStretch();

    // The language menu stays at the foot of the sidebar, in view however far the rows scroll.
    auto* language = new QHBoxLayout;
    language->setContentsMargins(14 + 6, 6, 14 + 6, 16);
    language->addWidget(new LanguageMenu(LanguageStore::shared(), this));
    language->addStretch();
    outer->addLayout(language);
}

void SidebarView::setSection(Page section) {
    m_current = section;
    for (auto* row : findChildren<QAbstractButton*>()) {
        if (row->objectName().startsWith("sidebarRow_"))
            row->setChecked(row->objectName() == "sidebarRow_" + Pages::rawValue(section));
    }
    showCurrentRow();
}

void SidebarView::showCurrentRow() {
    if (auto* row = findChild<QAbstractButton*>("sidebarRow_" + Pages::rawValue(m_current)))
        m_scroll->ensureWidgetVisible(row, 0, 8);
}

void SidebarView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Once the layout has taken the new height, the current row stays in sight.
    QTimer::singleShot(0, this, &SidebarView::showCurrentRow);
}

void SidebarView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Theme::sidebar);
}

void SidebarView::prepareIcons(Page section, qreal devicePixelRatio) {
    for (const Page page : Pages::all)
        Icons::prepare(Pages::icon(page), page == section ? Theme::mint : Theme::muted, rowIconSize, devicePixelRatio);
    Icons::prepare(headerIcon, Theme::onAccent, headerIconSize, devicePixelRatio);
}
