#include "print/PrintView.h"

#include "i18n/Localizer.h"
#include "print/PageOrientation.h"
#include "print/PaperSize.h"
#include "print/PrintModel.h"
#include "shell/look/ClearLayout.h"
#include "shell/look/ClearScrollArea.h"
#include "shell/look/ElidedLabel.h"
#include "shell/look/FlushLayout.h"
#include "shell/look/Fonts.h"
#include "shell/look/Icons.h"
#include "shell/look/MintButton.h"
#include "shell/look/NeonCard.h"
#include "shell/look/OuterRoom.h"
#include "shell/look/PageHeader.h"
#include "shell/look/RoundedPanel.h"
#include "shell/look/Spinner.h"
#include "shell/look/SymbolView.h"
#include "shell/look/TextLabel.h"
#include "shell/look/Theme.h"
#include "shell/shared/DropCatcher.h"
#include "shell/shared/FileDialog.h"
#include "shell/shared/PDFActions.h"
#include "shell/shared/PDFPreview.h"
#include "shell/shared/PhotoGridPicker.h"
#include "shell/shared/PickFolder.h"
#include "platform/FileNames.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <array>

namespace {

constexpr int leftColumnWidth = 360;
constexpr std::array<qint64, 5> perPageChoices = {1, 2, 4, 6, 9};

QString say(const char* french, const QStringList& arguments = {}) {
    return Localizer::text(QString::fromUtf8(french), arguments);
}

void setColor(QWidget* widget, const QColor& color) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    widget->setPalette(palette);
}

// The cards of this page are small: their titles are too.
QLabel* smallCardTitle(const QString& text) {
    return cardTitle(text, 16);
}

// A small borderless button: a symbol at 11 points in the muted colour, in a 22-point square
// that takes clicks on its whole area.
class IconButton : public QAbstractButton {
public:
    explicit IconButton(const QString& symbol) : m_symbol(symbol) {
        setFixedSize(22, 22);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        if (isDown() || underMouse())
            fillRounded(painter, QRectF(rect()), 6, QColor(255, 255, 255, isDown() ? 36 : 18));
        // Symbols drawn with a bolder stroke read like the bold system symbols.
        const int side = 13;
        painter.drawPixmap((width() - side) / 2, (height() - side) / 2,
                           Icons::pixmap(m_symbol, Theme::muted, side, devicePixelRatioF()));
    }
    void enterEvent(QEnterEvent*) override { update(); }
    void leaveEvent(QEvent*) override { update(); }

private:
    QString m_symbol;
};

// One choice of a segmented control: mint when chosen, else the selected-row colour.
class Segment : public QAbstractButton {
public:
    explicit Segment(const QString& title) {
        setText(title);
        setCheckable(true);
        setFont(Fonts::system(12, QFont::Medium));
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override {
        return {fontMetrics().horizontalAdvance(text()) + 20, fontMetrics().height() + 10};
    }
    QSize minimumSizeHint() const override { return {fontMetrics().horizontalAdvance(text()) + 8, sizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        fillRounded(painter, QRectF(rect()).adjusted(1, 1, -1, -1), 6,
                    isChecked() ? Theme::mint
                                : (underMouse() ? Theme::selected.lighter(125) : Theme::selected));
        painter.setPen(isChecked() ? Theme::onAccent : Theme::text);
        painter.drawText(rect(), Qt::AlignCenter, fontMetrics().elidedText(text(), Qt::ElideRight, width() - 6));
    }
    void enterEvent(QEnterEvent*) override { update(); }
    void leaveEvent(QEvent*) override { update(); }
};

// Toggles a check box when the label it watches is clicked.
class ClickToggles : public QObject {
public:
    ClickToggles(QCheckBox* box, QObject* parent) : QObject(parent), m_box(box) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonRelease &&
            static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton && m_box->isEnabled()) {
            m_box->toggle();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QCheckBox* m_box;
};

// A segmented control: one exclusive group of segments, their ids the values they stand for.
QWidget* segments(QButtonGroup*& group, const QString& name, const QList<std::pair<int, QString>>& choices,
                  QObject* owner) {
    auto* box = new QWidget;
    box->setObjectName(name);
    QHBoxLayout* layout = flushRow(box, 4);
    group = new QButtonGroup(owner);
    group->setExclusive(true);
    for (const auto& [id, title] : choices) {
        auto* segment = new Segment(title);
        segment->setObjectName(name + QString::number(id));
        group->addButton(segment, id);
        layout->addWidget(segment);
    }
    return box;
}

// The paper picker of a page that went, kept for the next one. Qt's style keeps the picture of a
// combo box in the program's pixmap cache under the box's palette, and a new box comes with a
// palette of its own, so each visit of the page left a new picture there (70 KB, until the cache
// is full). A box kept from one page to the next keeps its palette, and its pictures serve again.
QPointer<QComboBox>& sparePaperPicker() {
    static QPointer<QComboBox> spare;
    return spare;
}

} // namespace

PrintView::PrintView(QWidget* parent) : QWidget(parent), m_printModel(new PrintModel(this)) {
    m_printModel->setObjectName(QStringLiteral("printModel"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_catcher = new DropCatcher([this](bool on) { setTargeted(on); },
                              [this](QList<QUrl> urls) {
                                  // One addition per file, so each sets the notice anew.
                                  for (const QUrl& url : urls) {
                                      if (url.isLocalFile())
                                          m_printModel->add({FileNames::pathOf(url)});
                                  }
                              });
    m_catcher->setObjectName(QStringLiteral("printDropCatcher"));
    outer->addWidget(m_catcher);

    QVBoxLayout* page = flushColumn(m_catcher, 16);
    page->setContentsMargins(0, 0, 0, 20);
    page->addLayout(
        pageHeader(say("Imprimer"),
                   say("Photos et PDF, plusieurs par feuille si tu veux. Tu vois le résultat avant "
                       "d'imprimer."),
                   "printTitle", "printSubtitle"));

    // Two columns: the left one exactly 360 points wide, the preview taking the rest. The left
    // one is a layout, not a widget, so nothing clips its cards' glows.
    auto* columns = new QHBoxLayout;
    columns->setSpacing(16);
    QVBoxLayout* left = flushColumn(nullptr, 16);
    for (NeonCard* card : {filesCard(), settingsCard()}) {
        card->setFixedCardWidth(leftColumnWidth);
        left->addWidget(card);
    }
    left->addStretch(1);
    columns->addLayout(left);
    columns->addWidget(previewCard(), 1, Qt::AlignTop);
    page->addLayout(columns);
    page->addStretch(1);

    // The catcher holds the cards flush against its edges: it reaches beyond them for their glows.
    OuterRoom::reservePage(m_catcher);
    OuterRoom::reservePage(this);
    connect(m_printModel, &PrintModel::changed, this, &PrintView::sync);
    sync();
}

NeonCard* PrintView::filesCard() {
    auto* card = new NeonCard(QStringLiteral("filesCard"), 12);
    auto* content = card->contentLayout();
    content->addWidget(smallCardTitle(say("Ce que tu imprimes")));
    content->addWidget(
        buttonRow({namedButton(say("Choisir des fichiers"), true, "chooseFilesButton", [this] { chooseFiles(); }),
                   namedButton(say("Mes photos"), false, "myPhotosButton", [this] { showPhotoPicker(); })}));
    m_dropHint = textLabel(QString(), Fonts::system(12), Theme::muted, true, "dropHint");
    content->addWidget(m_dropHint);
    m_noticeLabel = textLabel(QString(), Fonts::system(12, QFont::DemiBold), Theme::mint, true, "printNotice");
    content->addWidget(m_noticeLabel);

    auto* rowsHolder = new QWidget;
    m_fileRows = flushColumn(rowsHolder, 6);
    m_fileRows->setAlignment(Qt::AlignTop);
    m_fileList = clearScrollArea(rowsHolder, QStringLiteral("fileList"));
    content->addWidget(m_fileList);
    m_clearButton =
        namedButton(say("Vider la liste"), false, "clearListButton", [this] { m_printModel->clear(); });
    content->addWidget(buttonRow({m_clearButton}));
    return card;
}

QWidget* PrintView::row(const QString& text, QWidget* control) {
    auto* holder = new QWidget;
    QVBoxLayout* layout = flushColumn(holder, 4);
    layout->addWidget(textLabel(text, Fonts::system(12, QFont::DemiBold), Theme::muted));
    layout->addWidget(control);
    return holder;
}

NeonCard* PrintView::settingsCard() {
    auto* card = new NeonCard(QStringLiteral("settingsCard"), 12);
    auto* content = card->contentLayout();
    content->addWidget(smallCardTitle(say("Mise en page")));

    m_paperPicker = sparePaperPicker() ? sparePaperPicker().data() : new QComboBox;
    sparePaperPicker() = nullptr;
    m_paperPicker->setObjectName(QStringLiteral("paperPicker"));
    m_paperPicker->setFont(Fonts::system(13));
    m_paperPicker->clear(); // the titles of the language in force
    for (PaperSize paper : PaperSizes::all)
        m_paperPicker->addItem(PaperSizes::title(paper), PaperSizes::rawValue(paper));
    connect(m_paperPicker, &QComboBox::currentIndexChanged, this, [this] { settingsEdited(); });
    content->addWidget(row(say("Papier"), m_paperPicker));
    m_paperPicker->show(); // a kept one was hidden when it left its page

    QList<std::pair<int, QString>> orientations;
    for (PageOrientation orientation : PageOrientations::all)
        orientations.append({int(orientation), PageOrientations::title(orientation)});
    content->addWidget(row(say("Sens"), segments(m_orientationPicker, "orientationPicker", orientations, this)));

    QList<std::pair<int, QString>> counts;
    for (qint64 count : perPageChoices)
        counts.append({int(count), countString(count)});
    content->addWidget(row(say("Par feuille"), segments(m_perPagePicker, "perPagePicker", counts, this)));
    content->addWidget(row(say("Cadrage"), segments(m_fillPicker, "fillPicker",
                                                    {{0, say("Tout montrer")}, {1, say("Remplir")}}, this)));
    content->addWidget(row(say("Marges"), segments(m_marginPicker, "marginPicker",
                                                   {{0, say("Aucune")}, {1, say("Petites")}, {2, say("Normales")}},
                                                   this)));
    for (QButtonGroup* group : {m_orientationPicker, m_perPagePicker, m_fillPicker, m_marginPicker})
        connect(group, &QButtonGroup::idClicked, this, [this] { settingsEdited(); });

    // A check box never wraps its text: it has none, and a wrapping label beside it, which a click
    // toggles too, says what it does.
    const QString captions = say("Écrire le nom du fichier sous chaque photo");
    m_captionsCheck = new QCheckBox;
    m_captionsCheck->setObjectName(QStringLiteral("captionsCheck"));
    m_captionsCheck->setAccessibleName(captions);
    connect(m_captionsCheck, &QCheckBox::toggled, this, [this] { settingsEdited(); });
    auto* captionsLabel = textLabel(captions, Fonts::system(13), Theme::text, true, "captionsLabel");
    captionsLabel->installEventFilter(new ClickToggles(m_captionsCheck, captionsLabel));
    auto* captionsRow = new QHBoxLayout;
    captionsRow->setContentsMargins(0, 0, 0, 0);
    captionsRow->setSpacing(8);
    captionsRow->addWidget(m_captionsCheck, 0, Qt::AlignTop);
    captionsRow->addWidget(captionsLabel, 1);
    content->addLayout(captionsRow);
    return card;
}

QWidget* PrintView::previewCard() {
    auto* card = new NeonCard(QStringLiteral("previewCard"), 12);
    auto* content = card->contentLayout();

    auto* top = new QHBoxLayout;
    top->setContentsMargins(0, 0, 0, 0);
    top->addWidget(smallCardTitle(say("Aperçu")), 0, Qt::AlignVCenter);
    top->addStretch(1);
    m_spinner = new Spinner;
    m_spinner->setObjectName(QStringLiteral("buildingIndicator"));
    top->addWidget(m_spinner, 0, Qt::AlignVCenter);
    m_sheetCount = textLabel(QString(), Fonts::system(12), Theme::muted, true, "sheetCount");
    m_sheetCount->setWordWrap(false);
    top->addWidget(m_sheetCount, 0, Qt::AlignVCenter);
    content->addLayout(top);

    // The preview, its corners rounded (radius 10).
    auto* holder = new RoundedPanel(Qt::transparent, 10);
    holder->setClipsContent(true);
    holder->setObjectName(QStringLiteral("previewHolder"));
    holder->setMinimumHeight(460);
    m_preview = new PDFPreview;
    flushColumn(holder, 0)->addWidget(m_preview);
    content->addWidget(holder);
    m_previewActions =
        buttonRow({namedButton(say("Imprimer…"), true, "printButton", [this] { printNow(); }),
                   namedButton(say("Enregistrer en PDF"), false, "savePdfButton", [this] { savePDF(); })});
    content->addWidget(m_previewActions);

    m_placeholder = textLabel(QString(), Fonts::system(14), Theme::muted, true, "previewPlaceholder");
    m_placeholder->setAlignment(Qt::AlignCenter);
    m_placeholder->setMinimumHeight(300);
    content->addWidget(m_placeholder);
    return card;
}

QAbstractButton* PrintView::iconButton(const QString& symbol, const QString& name, std::function<void()> action) {
    auto* result = new IconButton(symbol);
    result->setObjectName(name);
    connect(result, &QAbstractButton::clicked, this, [action = std::move(action)] { action(); });
    return result;
}

QWidget* PrintView::fileRow(const PrintItem& item) {
    // A row of the file list on the selected-row colour, corners rounded (radius 10).
    auto* frame = new RoundedPanel(Theme::selected, 10);
    frame->setObjectName(QStringLiteral("fileRow"));
    frame->setProperty("itemId", item.id.toString());
    frame->setFixedHeight(30);
    auto* layout = new QHBoxLayout(frame);
    layout->setContentsMargins(10, 4, 10, 4);
    layout->setSpacing(8);
    const bool pdf = QFileInfo(item.path).suffix().toLower() == u"pdf";
    auto* icon = new SymbolView(pdf ? QStringLiteral("doc.richtext") : QStringLiteral("photo"), Theme::mint, 18);
    icon->setObjectName(pdf ? QStringLiteral("pdfIcon") : QStringLiteral("photoIcon"));
    layout->addWidget(icon, 0, Qt::AlignVCenter);
    auto* name = new ElidedLabel(QFileInfo(item.path).fileName(), Fonts::system(12), Theme::text);
    name->setObjectName(QStringLiteral("fileName"));
    layout->addWidget(name, 1, Qt::AlignVCenter);
    layout->addSpacing(4);
    const PrintItem copy = item;
    layout->addWidget(iconButton("chevron.up", "moveUpButton", [this, copy] { m_printModel->move(copy, -1); }));
    layout->addWidget(iconButton("chevron.down", "moveDownButton", [this, copy] { m_printModel->move(copy, +1); }));
    layout->addWidget(iconButton("xmark", "removeButton", [this, id = item.id] {
        // Late: the clicked button goes with its row.
        QTimer::singleShot(0, this, [this, id] { m_printModel->remove(id); });
    }));
    return frame;
}

void PrintView::setTargeted(bool on) {
    m_targeted = on;
    sync();
}

void PrintView::showPhotoPicker() {
    if (m_picker)
        return;
    QPointer<PrintModel> model(m_printModel);
    m_picker = PhotoGridPicker::present(this, [model](QList<PhotoAsset> assets) {
        if (model)
            model->importAssets(assets);
    });
}

void PrintView::chooseFiles() {
    m_printModel->addChosen(FileDialog::openItems(this, say("Choisis les photos ou PDF à imprimer"), say("Choisir"),
                                                FileNames::pathOf(PickFolder::start()), PrintModel::openPanelFilters()));
}

void PrintView::printNow() {
    // The dialog runs a loop of its own and the job goes on after it, during which a newer layout
    // may land or the page go: it prints the layout held now, a file nothing changes meanwhile.
    const QString layout = m_printModel->holdForPrinting();
    if (layout.isEmpty())
        return;
    const QPointer<PrintModel> model(m_printModel);
    // The printer starts on paper of the sheet's own size, without margins: each sheet as it is.
    PDFActions::printPDF({layout, PDFActions::Placement::ownSize, PDFActions::Paper::firstPage},
                         findChild<QAbstractButton*>(QStringLiteral("printButton")), [model, layout] {
                             if (model)
                                 model->releasePrinted(layout);
                         });
}

void PrintView::savePDF() {
    if (m_printModel->previewPath().isEmpty())
        return;
    // The panel is answered first; the model is called afterwards, if it is still there.
    const QPointer<PrintModel> model(m_printModel);
    const QStringList filters{QStringLiteral("PDF (*.pdf)")};
    const QString target =
        FileDialog::saveFile(this, say("Enregistrer en PDF"), PrintModel::suggestedPdfPath(), filters);
    if (model)
        model->saveCopy(target);
}

void PrintView::settingsEdited() {
    if (m_syncing)
        return;
    PrintSettings edited = m_printModel->settings();
    if (const auto paper = PaperSizes::fromRawValue(m_paperPicker->currentData().toString()))
        edited.paper = *paper;
    if (m_orientationPicker->checkedId() >= 0)
        edited.orientation = static_cast<PageOrientation>(m_orientationPicker->checkedId());
    if (m_perPagePicker->checkedId() >= 0)
        edited.perPage = m_perPagePicker->checkedId();
    edited.fill = m_fillPicker->checkedId() == 1;
    if (m_marginPicker->checkedId() >= 0)
        edited.margin = m_marginPicker->checkedId();
    edited.captions = m_captionsCheck->isChecked();
    // Only a real change rebuilds: choosing what is already chosen does nothing.
    if (edited == m_printModel->settings())
        return;
    m_printModel->setSettings(edited);
    m_printModel->refresh();
}

void PrintView::rebuildFileRows() {
    clearLayout(m_fileRows);
    for (const PrintItem& item : m_printModel->items())
        m_fileRows->addWidget(fileRow(item));
    m_rowsShown = m_printModel->items();
}

PrintView::~PrintView() {
    // The paper picker stays for the next page, unless another page's is kept already (a second
    // window); it answers this page no more.
    if (sparePaperPicker() || !m_paperPicker)
        return;
    m_paperPicker->disconnect(this);
    m_paperPicker->setParent(nullptr); // which hides it
    sparePaperPicker() = m_paperPicker;
}

void PrintView::sync() {
    m_syncing = true;
    const auto& items = m_printModel->items();

    m_dropHint->setText(m_targeted ? say("Lâche ici pour ajouter") : say("Ou glisse des photos et des PDF dans la fenêtre"));
    setColor(m_dropHint, m_targeted ? Theme::mint : Theme::muted);
    const auto& notice = m_printModel->notice();
    m_noticeLabel->setText(notice.value_or(QString()));
    m_noticeLabel->setVisible(notice.has_value());
    setColor(m_noticeLabel, m_printModel->noticeIsFailure() ? Theme::coral : Theme::mint);

    if (items != m_rowsShown)
        rebuildFileRows();
    m_fileList->setVisible(!items.isEmpty());
    m_clearButton->parentWidget()->setVisible(!items.isEmpty());
    m_fileList->setFixedHeight(std::min<int>(36 * int(items.size()) + 4, 150));

    const PrintSettings& settings = m_printModel->settings();
    m_paperPicker->setCurrentIndex(int(settings.paper));
    if (auto* b = m_orientationPicker->button(int(settings.orientation)))
        b->setChecked(true);
    if (auto* b = m_perPagePicker->button(int(settings.perPage)))
        b->setChecked(true);
    m_fillPicker->button(settings.fill ? 1 : 0)->setChecked(true);
    if (auto* b = m_marginPicker->button(int(settings.margin)))
        b->setChecked(true);
    m_captionsCheck->setChecked(settings.captions);

    m_spinner->setVisible(m_printModel->building());
    m_sheetCount->setVisible(!m_printModel->building() && m_printModel->pageCount() >= 1);
    m_sheetCount->setText(Localizer::plural("one:%@ feuille|other:%@ feuilles", m_printModel->pageCount(),
                                            {countString(m_printModel->pageCount())}));

    const QString& path = m_printModel->previewPath();
    const bool hasPreview = !path.isEmpty();
    if (hasPreview)
        m_preview->setPath(path);
    m_preview->parentWidget()->setVisible(hasPreview);
    m_previewActions->setVisible(hasPreview);
    m_placeholder->setVisible(!hasPreview);
    m_placeholder->setText(items.isEmpty() ? say("Ajoute des photos ou des PDF\u00a0: l'aperçu apparaît ici.")
                                         : say("Préparation de l'aperçu…"));
    m_syncing = false;
}
