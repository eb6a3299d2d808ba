#include "shell/RootView.h"

#include "platform/Settings.h"
#include "shell/HomeView.h"
#include "shell/SidebarView.h"
#include "shell/SoonView.h"
#include "shell/WelcomeView.h"
#include "i18n/LanguageStore.h"
#include "i18n/Localizer.h"
#include "shell/look/ClearLayout.h"
#include "shell/look/ClearScrollArea.h"
#include "shell/look/FlushLayout.h"
#include "shell/look/OuterRoom.h"
#include "shell/look/Theme.h"
#include "shell/look/WindowEdge.h"
#include "shell/look/WindowStyler.h"
#include "shell/shared/Alert.h"
#include "shell/shared/QuitGuard.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QVBoxLayout>

namespace {

RootView::PageBuilder& pageBuilder() {
    static RootView::PageBuilder builder;
    return builder;
}

// Drawn above the content: clears the corners outside the rounded window, then the mint glow
// and outline along its edge.
class WindowFrame : public QWidget {
public:
    explicit WindowFrame(QWidget* parent) : QWidget(parent) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        WindowEdge::paint(painter, QRectF(rect()));
    }
};

class Divider : public QWidget {
public:
    explicit Divider(QWidget* parent) : QWidget(parent) { setFixedWidth(1); }

protected:
    void paintEvent(QPaintEvent*) override {
        // The platform's divider, brightened by white at 0.06: white at 0.12 over the window's
        // background, which is all there is beneath, worked out once as a plain colour. A
        // translucent line would be blended row by row, and Qt hands so tall a blend to its
        // helper threads.
        static const QColor line = [] {
            const qreal white = 0.06 + 0.06;
            const auto mix = [white](int below) { return qRound(below + (255 - below) * white); };
            return QColor(mix(Theme::background.red()), mix(Theme::background.green()),
                          mix(Theme::background.blue()));
        }();
        QPainter painter(this);
        painter.fillRect(rect(), line);
    }
};

} // namespace

void RootView::setPageBuilder(PageBuilder builder) { pageBuilder() = std::move(builder); }

QWidget* RootView::buildDefaultPage(Page page, std::function<void(Page)> go) {
    if (page == Page::home)
        return new HomeView(std::move(go));
    return new SoonView(page);
}

RootView::RootView(QWidget* parent) : QWidget(parent) {
    setObjectName("rootView");
    setWindowTitle("Ferrolin");
    setMinimumSize(1000, 680);
    resize(1180, 780);
    WindowStyler::apply(this);

    m_contentLayout = flushColumn(this, 0);
    m_frame = new WindowFrame(this);

    connect(&LanguageStore::shared(), &LanguageStore::changed, this, &RootView::rebuild);

    auto* newWindow = new QShortcut(QKeySequence::New, this);
    connect(newWindow, &QShortcut::activated, this, [] {
        auto* window = new RootView;
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->show();
    });
    auto* closeWindow = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_W), this);
    connect(closeWindow, &QShortcut::activated, this, &QWidget::close);
    auto* quit = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q), this);
    // Every window closes, the last one asking first when a copy runs; the application ends
    // with its last window.
    connect(quit, &QShortcut::activated, this, [] { QApplication::closeAllWindows(); });

    rebuild();
}

bool RootView::welcomeSeen() {
    return Settings::boolValue("welcomeDone").value_or(false);
}

void RootView::rebuild() {
    // Late deletion: the rebuild may come from a click inside the content itself.
    discardLater(m_content);
    m_sidebar = nullptr;
    m_pageHolder = nullptr;
    m_page = nullptr;

    if (!welcomeSeen()) {
        m_content = new WelcomeView([this] { start(); }, this);
    } else {
        m_content = new QWidget(this);
        m_content->setObjectName("mainLayout");
        QHBoxLayout* row = flushRow(m_content, 0);
        m_sidebar = new SidebarView(m_current, [this](Page p) { setSection(p); }, m_content);
        row->addWidget(m_sidebar);
        row->addWidget(new Divider(m_content));

        m_pageHolder = new QWidget;
        m_pageHolder->setObjectName("pageHolder");
        auto* stack = new QVBoxLayout(m_pageHolder);
        stack->setContentsMargins(40, 46, 40, 32);
        stack->setSpacing(20);
        stack->setAlignment(Qt::AlignTop | Qt::AlignLeft);
        QScrollArea* scroll = clearScrollArea(m_pageHolder, "pageScroll");
        // Tab goes to the controls inside and scrolls them into view; the area itself shows no focus.
        scroll->setFocusPolicy(Qt::NoFocus);
        row->addWidget(scroll, 1);
        buildPage();
    }
    m_contentLayout->addWidget(m_content);
    m_content->show();
    m_frame->raise();
}

void RootView::buildPage() {
    if (!m_pageHolder)
        return;
    // The previous page goes with every model it made; late, since a click on the page itself
    // may have asked for the switch.
    if (m_page) {
        m_page->hide();
        m_pageHolder->layout()->removeWidget(m_page);
        m_page->deleteLater();
    }
    auto go = [this](Page p) { setSection(p); };
    const auto& builder = pageBuilder();
    QWidget* view = builder ? builder(m_current, go) : nullptr;
    m_page = view ? view : buildDefaultPage(m_current, go);
    // Cards at the page's edges glow beyond it, into the padding around it.
    OuterRoom::reservePage(m_page);
    m_page->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    static_cast<QVBoxLayout*>(m_pageHolder->layout())->addWidget(m_page);
    m_page->show();
}

void RootView::setSection(Page section) {
    if (section == m_current)
        return;
    m_current = section;
    if (m_sidebar)
        m_sidebar->setSection(m_current);
    buildPage();
}

void RootView::start() {
    Settings::setBool("welcomeDone", true);
    // Leave the button's click handler before its page is replaced.
    QMetaObject::invokeMethod(this, &RootView::rebuild, Qt::QueuedConnection);
}

void RootView::closeEvent(QCloseEvent* event) {
    int open = 0;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->isVisible() && qobject_cast<RootView*>(window))
            ++open;
    if (open <= 1 && QuitGuard::anyBusy()) {
        const int answer = Alert::ask(this, Localizer::text("Copie en cours…"),
                                      Localizer::text("Une copie est en cours. En quittant, elle s'arrête après le fichier en cours."),
                                      {Localizer::text("Annuler"), Localizer::text("Quitter")}, Alert::Style::warning);
        if (answer != 1) {
            event->ignore();
            return;
        }
    }
    event->accept();
}

void RootView::paintEvent(QPaintEvent* event) {
    // One plain fill of what needs painting: the frame above the content clears the corners
    // outside the rounded outline, so an antialiased fill of the whole window's shape here would
    // only repeat that work on every pixel (and, at start, wake the painter's helper threads).
    QPainter painter(this);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(event->rect(), Theme::background);
}

void RootView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    m_frame->setGeometry(rect());
    m_frame->raise();
}
