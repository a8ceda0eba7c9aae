/*
 * Builds the palette's widgets once in the constructor, then keeps them in step with the palette
 * model. Input travels one way: typing, clicks and picks call the model's setters, and the model's
 * signals call the show functions, which read its state afresh instead of taking it from the
 * signal. The build functions must run before the connections and before retranslate(), because
 * they fill the member pointers that both use. Two nested page stacks decide what is seen: one
 * switches between a status message and the list, the other picks the preview's page.
 */
#include "ui/mention/mention_palette_view.h"

#include "ui/inline_symbol.h"
#include "ui/mention/mention_candidate_delegate.h"
#include "ui/mention/mention_candidate_list_model.h"

#include <QComboBox>
#include <QFontDatabase>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace pemroy {
namespace {

// Fixed, so the palette keeps its shape whether the list or a status message shows. Of the 500
// pixels of kHeight it leaves 120 for the header, the footer and the two dividers.
constexpr int kContentHeight = 380;
// Out of kWidth's 720 pixels this leaves 400 for the candidate list while the preview is visible,
// and the whole width when it is hidden.
constexpr int kPreviewWidth = 320;

// The values double as page indexes of the stacked widgets. The pages must be inserted in
// ascending order: QStackedWidget appends a page whose index is past the end, so inserting
// listPage first would put it at 0.
enum ContentPage { statusPage = 0, listPage = 1 };
enum PreviewPage { loadingPage = 0, textPage = 1, placeholderPage = 2 };

// The frame is returned without a parent; the caller has to put it into a layout, which hands it
// to the widget that owns the layout.
QFrame* divider(QFrame::Shape shape = QFrame::HLine) {
    auto* line = new QFrame();
    line->setFrameShape(shape);
    line->setFrameShadow(QFrame::Plain);
    line->setStyleSheet(QStringLiteral("color: palette(mid);"));
    return line;
}

// Key names as a Linux keyboard labels them, paired with their hint keys.
const std::array<std::pair<const char*, const char*>, 4> kHints{{
    {"↑↓", "mention.palette.hint.move"},
    {"Enter", "mention.palette.hint.insert"},
    {"Esc", "mention.palette.hint.cancel"},
    {"Tab", "mention.palette.hint.preview"},
}};

} // namespace

MentionPaletteView::MentionPaletteView(MentionPaletteModel& model, const Localizer& localizer,
                                       QWidget* parent)
    : QWidget(parent), model_(model), localizer_(localizer) {
    setObjectName(QStringLiteral("mentionPalette"));
    setFixedSize(kWidth, kHeight);
    setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(buildHeader());
    layout->addWidget(divider());
    layout->addWidget(buildContent());
    layout->addWidget(divider());
    layout->addWidget(buildFooter());
    // Takes up whatever height is left, so the rows above stay packed at the top instead of being
    // stretched apart.
    layout->addStretch();

    // textEdited reports only the user's edits, not setText(), so the write-back from queryChanged
    // below does not come round to setQuery() again.
    connect(searchField_, &QLineEdit::textEdited, this,
            [this](const QString& query) { model_.setQuery(query); });
    connect(&model_, &MentionPaletteModel::queryChanged, this, [this] {
        // While the user types, field and model already agree and the text is left alone. An
        // unconditional setText() would send the cursor to the end after each letter typed in the
        // middle of the query.
        if (searchField_->text() != model_.query()) {
            searchField_->setText(model_.query());
        }
    });
    connect(&model_, &MentionPaletteModel::repositoriesChanged, this,
            &MentionPaletteView::showRepositories);
    connect(&model_, &MentionPaletteModel::selectedRepositoryIdChanged, this,
            &MentionPaletteView::showRepositories);
    connect(&model_, &MentionPaletteModel::tabChanged, this, &MentionPaletteView::showTab);
    // These signals share one handler because showContent() weighs error, loading, candidates and
    // preview visibility together; it does not matter which of them changed or in what order they
    // arrive.
    for (const auto signal :
         {&MentionPaletteModel::candidatesChanged, &MentionPaletteModel::errorMessageChanged,
          &MentionPaletteModel::loadingChanged, &MentionPaletteModel::previewVisibleChanged}) {
        connect(&model_, signal, this, &MentionPaletteView::showContent);
    }
    connect(&model_, &MentionPaletteModel::previewStateChanged, this,
            &MentionPaletteView::showPreview);
    connect(&model_, &MentionPaletteModel::selectedIndexChanged, this,
            &MentionPaletteView::scrollToSelection);
    // The first fill: the signals report only later changes, so without this call the labels would
    // stay empty and the state the model already has would not be shown.
    retranslate();
}

QString MentionPaletteView::text(const char* key) const {
    return localizer_.text(QString::fromLatin1(key));
}

QWidget* MentionPaletteView::buildHeader() {
    auto* header = new QWidget();
    auto* column = new QVBoxLayout(header);
    column->setContentsMargins(14, 10, 14, 10);
    column->setSpacing(8);

    auto* searchRow = new QHBoxLayout();
    searchRow->setSpacing(8);
    auto* glass = new InlineSymbol(InlineSymbol::Symbol::magnifyingGlass);
    glass->setObjectName(QStringLiteral("searchMark"));
    glass->setEnabled(false);
    searchField_ = new QLineEdit();
    searchField_->setObjectName(QStringLiteral("searchField"));
    searchField_->setFrame(false);
    QFont searchFont = searchField_->font();
    searchFont.setPointSize(13);
    searchField_->setFont(searchFont);
    glass->setFont(searchFont);
    repositoryPicker_ = new QComboBox();
    repositoryPicker_->setObjectName(QStringLiteral("repositoryPicker"));
    repositoryPicker_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // activated fires only for a choice the user makes, so showRepositories() can set the current
    // row without picking a repository. The id is read from the item data stored there, not from
    // the row's position.
    connect(repositoryPicker_, &QComboBox::activated, this,
            [this](int row) { model_.pickRepository(repositoryPicker_->itemData(row).toUuid()); });
    searchRow->addWidget(glass);
    searchRow->addWidget(searchField_, 1);
    searchRow->addWidget(repositoryPicker_);
    column->addLayout(searchRow);

    auto* tabRow = new QHBoxLayout();
    tabRow->setSpacing(8);
    changesTab_ = new QPushButton();
    allFilesTab_ = new QPushButton();
    for (QPushButton* tab : {changesTab_, allFilesTab_}) {
        tab->setFlat(true);
        tab->setCheckable(true);
        // A click on a tab must not take the focus from the search field, or the next letters
        // typed would no longer reach the query. The list and the preview text refuse focus
        // likewise.
        tab->setFocusPolicy(Qt::NoFocus);
        tabRow->addWidget(tab);
    }
    connect(changesTab_, &QPushButton::clicked, this,
            [this] { model_.setTab(MentionPaletteModel::Tab::changes); });
    connect(allFilesTab_, &QPushButton::clicked, this,
            [this] { model_.setTab(MentionPaletteModel::Tab::allFiles); });
    tabRow->addStretch();
    repositoryName_ = new QLabel();
    repositoryName_->setObjectName(QStringLiteral("repositoryName"));
    // Disabled just for its look: a label takes no input anyway, and this paints it in the
    // palette's muted text colour.
    repositoryName_->setEnabled(false);
    tabRow->addWidget(repositoryName_);
    column->addLayout(tabRow);
    return header;
}

QWidget* MentionPaletteView::buildStatus() {
    auto* status = new QWidget();
    auto* column = new QVBoxLayout(status);
    column->setContentsMargins(20, 0, 20, 0);
    column->setSpacing(8);
    // This stretch and the one at the end share the spare height equally, which keeps the icon and
    // the text in the vertical middle.
    column->addStretch();
    statusIcon_ = new QLabel();
    QFont iconFont = statusIcon_->font();
    iconFont.setPointSize(18);
    statusIcon_->setFont(iconFont);
    statusIcon_->setAlignment(Qt::AlignCenter);
    statusIcon_->setEnabled(false);
    statusText_ = new QLabel();
    statusText_->setObjectName(QStringLiteral("statusText"));
    statusText_->setAlignment(Qt::AlignCenter);
    statusText_->setWordWrap(true);
    column->addWidget(statusIcon_);
    column->addWidget(statusText_);
    column->addStretch();
    return status;
}

// The vertical divider lives inside the pane, so hiding previewPane_ removes both and gives their
// width to the list. Whether the pane shows is showContent()'s choice; which page it holds is
// showPreview()'s.
QWidget* MentionPaletteView::buildPreview() {
    previewPane_ = new QWidget();
    previewPane_->setFixedWidth(kPreviewWidth);
    auto* layout = new QHBoxLayout(previewPane_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(divider(QFrame::VLine));
    preview_ = new QStackedWidget();
    auto* busy = new QProgressBar();
    // An empty range from 0 to 0 turns the bar into a busy indicator that moves without a known
    // amount of progress.
    busy->setRange(0, 0);
    busy->setTextVisible(false);
    auto* busyPage = new QWidget();
    auto* busyLayout = new QVBoxLayout(busyPage);
    busyLayout->addStretch();
    busyLayout->addWidget(busy);
    busyLayout->addStretch();
    previewText_ = new QPlainTextEdit();
    previewText_->setObjectName(QStringLiteral("previewText"));
    previewText_->setReadOnly(true);
    previewText_->setFrameShape(QFrame::NoFrame);
    // Long lines keep their shape and scroll sideways instead of being folded into the narrow
    // pane.
    previewText_->setLineWrapMode(QPlainTextEdit::NoWrap);
    previewText_->setFocusPolicy(Qt::NoFocus);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPointSize(9);
    previewText_->setFont(mono);
    previewPlaceholder_ = new QLabel();
    previewPlaceholder_->setObjectName(QStringLiteral("previewPlaceholder"));
    previewPlaceholder_->setAlignment(Qt::AlignCenter);
    previewPlaceholder_->setWordWrap(true);
    preview_->insertWidget(loadingPage, busyPage);
    preview_->insertWidget(textPage, previewText_);
    preview_->insertWidget(placeholderPage, previewPlaceholder_);
    layout->addWidget(preview_);
    return previewPane_;
}

QWidget* MentionPaletteView::buildContent() {
    content_ = new QStackedWidget();
    content_->setFixedHeight(kContentHeight);
    content_->insertWidget(statusPage, buildStatus());

    auto* listPane = new QWidget();
    auto* row = new QHBoxLayout(listPane);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    list_ = new QListView();
    list_->setObjectName(QStringLiteral("candidateList"));
    list_->setFrameShape(QFrame::NoFrame);
    // The selected row belongs to the palette model and is painted by the delegate; a selection of
    // the view's own would be a second one that could differ from it.
    list_->setSelectionMode(QAbstractItemView::NoSelection);
    list_->setFocusPolicy(Qt::NoFocus);
    // Lets the view measure one row and use that size for the rest, which keeps long lists quick.
    // It holds only as long as the delegate gives every row the same height.
    list_->setUniformItemSizes(true);
    list_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    listModel_ = new MentionCandidateListModel(model_, this);
    // Starts with an empty staged label; retranslate() supplies the text before the constructor
    // ends.
    delegate_ = new MentionCandidateDelegate(QString(), this);
    list_->setModel(listModel_);
    list_->setItemDelegate(delegate_);
    connect(list_, &QListView::clicked, this,
            [this](const QModelIndex& index) { rowClicked(index.row()); });
    row->addWidget(list_, 1);
    row->addWidget(buildPreview());
    content_->insertWidget(listPage, listPane);
    return content_;
}

// The hint labels are left empty here. Each carries its translation key as a property, and
// hintLabels_ collects them so retranslate() can fill them again in whatever language is then in
// use. The key caps themselves are not translated.
QWidget* MentionPaletteView::buildFooter() {
    auto* footer = new QWidget();
    auto* row = new QHBoxLayout(footer);
    row->setContentsMargins(14, 8, 14, 8);
    row->setSpacing(12);
    QFont keyFont = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    keyFont.setPointSize(8);
    for (const auto& [keyName, hintKey] : kHints) {
        // UTF-8 is needed for the arrows, which Latin-1 cannot hold; the hint keys below are plain
        // ASCII.
        auto* key = new QLabel(QString::fromUtf8(keyName));
        key->setFont(keyFont);
        key->setStyleSheet(
            QStringLiteral("padding: 1px 4px; border-radius: 4px; background: palette(midlight);"));
        auto* label = new QLabel();
        label->setEnabled(false);
        label->setProperty("hintKey", QString::fromLatin1(hintKey));
        hintLabels_.append(label);
        row->addWidget(key);
        row->addWidget(label);
    }
    row->addStretch();
    return footer;
}

// Besides the fixed texts this runs the show functions, since status messages and preview
// placeholders are translated at the moment they are set. It therefore also brings the view fully
// up to date with the model, and may be called as often as needed.
void MentionPaletteView::retranslate() {
    searchField_->setPlaceholderText(text("mention.palette.searchPlaceholder"));
    // The shortcut is appended outside the translated text. It must match the keys that the panel
    // controller's handleKey() accepts.
    changesTab_->setText(text("mention.palette.tab.changes") + QStringLiteral("  Ctrl+1"));
    allFilesTab_->setText(text("mention.palette.tab.allFiles") + QStringLiteral("  Ctrl+2"));
    delegate_->setStagedLabel(text("mention.palette.stagedBadge"));
    for (QLabel* label : hintLabels_) {
        label->setText(localizer_.text(label->property("hintKey").toString()));
    }
    showRepositories();
    showTab();
    showContent();
    showPreview();
}

void MentionPaletteView::showRepositories() {
    const QList<RegisteredRepository>& repositories = model_.repositories();
    const std::optional<RegisteredRepository> selected = model_.selectedRepository();
    {
        // Clearing and refilling moves the combo box's current row several times. The blocker
        // keeps those passing values from being announced, and ends with this block.
        const QSignalBlocker blocker(repositoryPicker_);
        repositoryPicker_->clear();
        for (const RegisteredRepository& repository : repositories) {
            repositoryPicker_->addItem(repository.name, repository.id);
        }
        // With nothing selected in the model, the box stays on its first row, which it makes
        // current by itself when filled. An id that is not in the list gives -1 from findData(),
        // which leaves the box blank.
        if (selected) {
            repositoryPicker_->setCurrentIndex(repositoryPicker_->findData(selected->id));
        }
    }
    // No repository shows neither widget, exactly one shows only its name, and two or more show
    // only the picker, since there is then something to choose.
    repositoryPicker_->setVisible(repositories.size() >= 2);
    repositoryName_->setVisible(repositories.size() == 1);
    repositoryName_->setText(repositories.size() == 1 && selected ? selected->name : QString());
}

// Sets both buttons from the model, overriding the toggle a checkable button makes on its own when
// clicked. The bold font is taken from the checked state, so that has to be set first.
void MentionPaletteView::showTab() {
    const bool changes = model_.tab() == MentionPaletteModel::Tab::changes;
    changesTab_->setChecked(changes);
    allFilesTab_->setChecked(!changes);
    for (QPushButton* tab : {changesTab_, allFilesTab_}) {
        QFont font = tab->font();
        font.setBold(tab->isChecked());
        tab->setFont(font);
    }
}

// The order of the tests is the rule. An error wins even over candidates that are present. Loading
// takes the page only while the list is empty: with 12 candidates shown and a reload running, the
// third branch applies and the list stays up instead of flickering. "No results" is left for an
// empty list with neither error nor loading.
void MentionPaletteView::showContent() {
    if (model_.errorMessage()) {
        statusIcon_->setText(QStringLiteral("⚠"));
        statusText_->setText(*model_.errorMessage());
        content_->setCurrentIndex(statusPage);
    } else if (model_.isLoading() && model_.candidates().isEmpty()) {
        statusIcon_->setText(QStringLiteral("⟳"));
        statusText_->setText(text("mention.palette.loading"));
        content_->setCurrentIndex(statusPage);
    } else if (!model_.candidates().isEmpty()) {
        // Needed only here, because the pane sits on the list page and is out of sight with it on
        // the status page.
        previewPane_->setVisible(model_.isPreviewVisible());
        content_->setCurrentIndex(listPage);
    } else {
        statusIcon_->setText(QStringLiteral("?"));
        statusText_->setText(text("mention.palette.noResults"));
        content_->setCurrentIndex(statusPage);
    }
}

void MentionPaletteView::showPreview() {
    const MentionPreviewState& state = model_.previewState();
    using Kind = MentionPreviewState::Kind;
    switch (state.kind) {
    case Kind::hidden:
        // Drops the previous file's text but leaves the page as it is; the pane's own visibility
        // is handled by showContent().
        previewText_->clear();
        break;
    case Kind::loading:
        preview_->setCurrentIndex(loadingPage);
        break;
    case Kind::text:
        previewText_->setPlainText(state.text);
        preview_->setCurrentIndex(textPage);
        break;
    case Kind::binary:
        // The placeholder label is shared by the binary, deleted and unreadable kinds, so its text
        // has to be set each time along with the page.
        previewPlaceholder_->setText(text("mention.palette.preview.binary"));
        preview_->setCurrentIndex(placeholderPage);
        break;
    case Kind::deleted:
        previewPlaceholder_->setText(text("mention.palette.preview.deleted"));
        preview_->setCurrentIndex(placeholderPage);
        break;
    case Kind::unreadable:
        previewPlaceholder_->setText(text("mention.palette.preview.unreadable"));
        preview_->setCurrentIndex(placeholderPage);
        break;
    }
}

void MentionPaletteView::scrollToSelection() {
    const int row = model_.selectedIndex();
    // The selected index may have no row, for example 0 while the list is empty, and is then
    // ignored. EnsureVisible scrolls only as far as needed, so a row already in view does not move
    // the list.
    if (row >= 0 && row < listModel_->rowCount()) {
        list_->scrollTo(listModel_->index(row), QAbstractItemView::EnsureVisible);
    }
}

// With row 0 selected, a click on row 3 only selects it; the next click on row 3 finds it selected
// and asks for the commit.
void MentionPaletteView::rowClicked(int row) {
    if (row == model_.selectedIndex()) {
        emit commitRequested();
    } else {
        model_.setSelectedIndex(row);
    }
}

// Starts from the page really shown, then uses the model to tell the status cases apart in the
// same order as showContent(), so an error is reported even while loading.
QString MentionPaletteView::contentState() const {
    if (content_->currentIndex() == listPage) {
        return QStringLiteral("list");
    }
    if (model_.errorMessage()) {
        return QStringLiteral("error");
    }
    return model_.isLoading() ? QStringLiteral("loading") : QStringLiteral("noResults");
}

// The list page does not clear this label, so while the list shows it still returns the last
// status message.
QString MentionPaletteView::statusText() const {
    return statusText_->text();
}

} // namespace pemroy
