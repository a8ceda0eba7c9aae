/*
 * Lets the user register repository folders and choose the format of inserted mentions, working
 * directly on the settings object. buildLayout creates the widgets without texts, and refresh then
 * fills in captions, list, picker and error row from the settings. User actions only call the
 * settings; their changed signal brings the result back through refresh. Folders from the chooser
 * and from a drop reach the settings by the same method.
 */
#include "ui/settings/settings_coding_pane.h"

#include "core/mention/mention_insert_format_label.h"
#include "ui/settings/wheel_only_when_focused.h"

#include <QAbstractItemView>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QMimeData>
#include <QStyle>
#include <QVBoxLayout>

namespace pemroy {
namespace {

// The order is that of the picker's rows: a row number is an index into this list when the format
// is stored, and indexOf gives the row when it is shown. A format added here gets its row without
// further changes.
const QList<MentionInsertFormat> kFormats = {MentionInsertFormat::atRelativePath,
                                             MentionInsertFormat::relativePath,
                                             MentionInsertFormat::absolutePath};

// A 10 point font becomes 9 points. A font sized in pixels reports -1 and gets 8 points instead.
QLabel* captionLabel(QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setWordWrap(true);
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() > 0 ? font.pointSizeF() * 0.9 : 8.0);
    label->setFont(font);
    label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

} // namespace

// The order matters: refresh writes through the widget pointers, so buildLayout must have set them
// first. Both references must outlive the pane.
SettingsCodingPane::SettingsCodingPane(MentionRepositorySettings& settings,
                                       const Localizer& localizer, QWidget* parent)
    : QWidget(parent), settings_(settings), localizer_(localizer),
      folderChooser_(&SettingsCodingPane::chooseFolders) {
    setAcceptDrops(true);
    buildLayout();
    connect(&settings_, &MentionRepositorySettings::changed, this, &SettingsCodingPane::refresh);
    refresh();
}

void SettingsCodingPane::buildLayout() {
    auto* layout = new QVBoxLayout(this);

    mentionSection_ = new QGroupBox(this);
    auto* mentionLayout = new QVBoxLayout(mentionSection_);
    mentionHint_ = captionLabel(mentionSection_);
    mentionLayout->addWidget(mentionHint_);
    layout->addWidget(mentionSection_);

    repositoriesSection_ = new QGroupBox(this);
    auto* repositoriesLayout = new QVBoxLayout(repositoriesSection_);
    emptyLabel_ = captionLabel(repositoriesSection_);
    repositoriesLayout->addWidget(emptyLabel_);
    model_ = new MentionRepositoryListModel(this);
    delegate_ = new MentionRepositoryDelegate(this);
    list_ = new QListView(repositoriesSection_);
    list_->setModel(model_);
    list_->setItemDelegate(delegate_);
    // Rows cannot be selected; the remove control is the one thing in them that reacts to a click.
    list_->setSelectionMode(QAbstractItemView::NoSelection);
    // Lets the view measure one row for all, which holds because the delegate's sizeHint ignores
    // the index.
    list_->setUniformItemSizes(true);
    list_->setMouseTracking(true);
    // Drops land on the pane, whichever part of it is under the pointer.
    list_->setAcceptDrops(false);
    // A scroll area receives drops through its viewport, so switching them off on the list alone
    // would not be enough.
    list_->viewport()->setAcceptDrops(false);
    repositoriesLayout->addWidget(list_, 1);
    // The identifier is read from the index before the settings are called. Removal can reset the
    // model, after which the index no longer stands for this repository.
    connect(delegate_, &MentionRepositoryDelegate::removeRequested, this,
            [this](const QModelIndex& index) {
                settings_.removeMentionRepository(
                    index.data(MentionRepositoryListModel::idRole).toUuid());
            });
    addButton_ = new QPushButton(repositoriesSection_);
    addButton_->setIcon(QIcon::fromTheme(QStringLiteral("list-add")));
    connect(addButton_, &QPushButton::clicked, this, &SettingsCodingPane::presentRepositoryPicker);
    auto* addRow = new QHBoxLayout();
    addRow->addWidget(addButton_);
    addRow->addStretch(1);
    repositoriesLayout->addLayout(addRow);
    errorRow_ = new QWidget(repositoriesSection_);
    auto* errorLayout = new QHBoxLayout(errorRow_);
    errorLayout->setContentsMargins(0, 0, 0, 0);
    auto* errorIcon = new QLabel(errorRow_);
    const int iconSize = style()->pixelMetric(QStyle::PM_SmallIconSize);
    errorIcon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(iconSize));
    errorText_ = captionLabel(errorRow_);
    QPalette red = errorText_->palette();
    red.setColor(QPalette::WindowText, Qt::red);
    errorText_->setPalette(red);
    // captionLabel chose the placeholder colour role. The red was set for WindowText, so the label
    // has to be switched to that role to show it.
    errorText_->setForegroundRole(QPalette::WindowText);
    errorLayout->addWidget(errorIcon);
    errorLayout->addWidget(errorText_, 1);
    repositoriesLayout->addWidget(errorRow_);
    layout->addWidget(repositoriesSection_, 1);

    formatSection_ = new QGroupBox(this);
    auto* formatLayout = new QVBoxLayout(formatSection_);
    auto* pickerRow = new QHBoxLayout();
    formatLabel_ = new QLabel(formatSection_);
    formatPicker_ = new QComboBox(formatSection_);
    WheelOnlyWhenFocused::install(formatPicker_);
    formatLabel_->setBuddy(formatPicker_);
    pickerRow->addWidget(formatLabel_);
    pickerRow->addWidget(formatPicker_, 1);
    formatLayout->addLayout(pickerRow);
    formatHint_ = captionLabel(formatSection_);
    formatLayout->addWidget(formatHint_);
    layout->addWidget(formatSection_);
    // Takes the free height while there is no list to take it, so that the empty section keeps
    // its text and button together at the top.
    layout->addStretch(0);
    // Kept because refresh shifts the stretch between the list section and the spacer just added.
    // The spacer must stay the last item, as refresh finds it by count() - 1.
    column_ = layout;
    // Adds one blank row per format; refresh writes the labels, so a change of language renames
    // rows without rebuilding the picker.
    for (qsizetype i = 0; i < kFormats.size(); ++i) {
        formatPicker_->addItem(QString());
    }
    // activated fires only for a choice by the user, not for setCurrentIndex, so refresh can set
    // the row without writing the format back to the settings.
    connect(formatPicker_, &QComboBox::activated, this, [this](int row) {
        if (row >= 0 && row < kFormats.size()) {
            settings_.setMentionInsertFormat(kFormats.at(row));
        }
    });
}

// Sets all captions again at each change, as the display language is one of the settings that may
// have changed.
void SettingsCodingPane::refresh() {
    const DisplayLanguage language = settings_.displayLanguage();
    mentionSection_->setTitle(text("settings.coding.section.mention"));
    mentionHint_->setText(text("settings.coding.mentionHint"));
    repositoriesSection_->setTitle(text("settings.coding.section.repositories"));
    emptyLabel_->setText(text("settings.coding.repositories.empty"));
    addButton_->setText(text("settings.coding.repository.add"));
    delegate_->setRemoveTip(text("settings.coding.repository.remove"));
    formatSection_->setTitle(text("settings.coding.section.insertFormat"));
    formatLabel_->setText(text("settings.coding.insertFormat.label"));
    formatHint_->setText(text("settings.coding.insertFormat.hint"));
    for (qsizetype i = 0; i < kFormats.size(); ++i) {
        formatPicker_->setItemText(static_cast<int>(i),
                                   mentionInsertFormatLabel(kFormats.at(i), localizer_, language));
    }
    // A format missing from kFormats gives -1, which leaves the picker without a current row.
    formatPicker_->setCurrentIndex(
        static_cast<int>(kFormats.indexOf(settings_.mentionInsertFormat())));

    const QList<RegisteredRepository>& repositories = settings_.mentionRepositories();
    // The model ignores an equal list, so a change of language or format alone does not reset the
    // view.
    model_->setRepositories(repositories);
    emptyLabel_->setVisible(repositories.isEmpty());
    list_->setVisible(!repositories.isEmpty());
    // With no repositories the section gets 0 and the spacer 1; with at least one it is the
    // reverse, and the list takes the free height.
    column_->setStretchFactor(repositoriesSection_, repositories.isEmpty() ? 0 : 1);
    column_->setStretch(column_->count() - 1, repositories.isEmpty() ? 1 : 0);
    // No message hides the whole row, icon included.
    const std::optional<QString>& message = settings_.mentionRepositoryErrorMessage();
    errorText_->setText(message.value_or(QString()));
    errorRow_->setVisible(message.has_value());
}

QString SettingsCodingPane::text(const char* key) const {
    return localizer_.text(QString::fromUtf8(key), settings_.displayLanguage());
}

// Returns only after the chooser has closed. A cancelled chooser gives an empty list, which is
// passed on like any other.
void SettingsCodingPane::presentRepositoryPicker() {
    const QList<QUrl> chosen =
        folderChooser_(this, text("settings.coding.repository.pickerPrompt"));
    settings_.addMentionRepositories(chosen);
}

QList<QUrl> SettingsCodingPane::chooseFolders(QWidget* parent, const QString& confirmText) {
    QFileDialog dialog(parent);
    // Modal to the settings window alone: the tray's Quit works whatever is open.
    dialog.setWindowModality(Qt::WindowModal);
    // The platform's own folder dialogs choose one folder at a time.
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setLabelText(QFileDialog::Accept, confirmText);
    // In this file mode the dialog's own views select a single folder. Its inner list and tree can
    // be reached and switched to multiple selection only because the dialog is not a native one.
    for (QAbstractItemView* view : dialog.findChildren<QAbstractItemView*>()) {
        view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    }
    if (dialog.exec() != QDialog::Accepted) {
        return {};
    }
    return dialog.selectedUrls();
}

// Without acceptance here Qt sends the pane no move or drop events. Any URLs are accepted, not
// just folders; telling them apart is not done in the pane.
void SettingsCodingPane::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData()->hasUrls()) {
        event->acceptProposedAction();
    }
}

// Applies the same test as on entry, so the answer stays the same while the pointer crosses the
// pane.
void SettingsCodingPane::dragMoveEvent(QDragMoveEvent* event) {
    if (event->mimeData()->hasUrls()) {
        event->acceptProposedAction();
    }
}

// Passes on all dropped URLs in one call, as the folder chooser does.
void SettingsCodingPane::dropEvent(QDropEvent* event) {
    if (!event->mimeData()->hasUrls()) {
        return;
    }
    event->acceptProposedAction();
    settings_.addMentionRepositories(event->mimeData()->urls());
}

} // namespace pemroy
