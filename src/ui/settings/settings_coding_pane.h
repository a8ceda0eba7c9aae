#pragma once

#include "core/localization/localizer.h"
#include "core/settings/mention_repository_settings.h"
#include "ui/settings/mention_repository_delegate.h"
#include "ui/settings/mention_repository_list_model.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>
#include <QWidget>

#include <functional>

namespace pemroy {

// The Coding tab: registered repositories for file mentions (listed, added through a folder
// chooser or by dropping folders, removed per row) and the format a mention is written in.
// Like every settings tab it has no Save button: each action goes straight to the settings,
// which store it at once. Its texts follow the settings' display language at once.
class SettingsCodingPane : public QWidget {
    Q_OBJECT

public:
    // Shows the folder chooser with `confirmText` on its confirm button and returns the
    // folders chosen, in order; empty when cancelled. Tests replace it.
    using FolderChooser = std::function<QList<QUrl>(QWidget* parent, const QString& confirmText)>;

    SettingsCodingPane(MentionRepositorySettings& settings, const Localizer& localizer,
                       QWidget* parent = nullptr);

    void setFolderChooser(FolderChooser chooser) { folderChooser_ = std::move(chooser); }
    // Runs the folder chooser and registers every folder chosen.
    void presentRepositoryPicker();

    // The real chooser: a non-native dialog that selects several folders.
    static QList<QUrl> chooseFolders(QWidget* parent, const QString& confirmText);

    QListView* repositoryList() const { return list_; }
    QPushButton* addButton() const { return addButton_; }
    QComboBox* insertFormatPicker() const { return formatPicker_; }
    QLabel* errorLabel() const { return errorText_; }
    QLabel* emptyLabel() const { return emptyLabel_; }

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void buildLayout();
    // Shows what the settings hold now, in their display language.
    void refresh();
    QString text(const char* key) const;

    MentionRepositorySettings& settings_;
    const Localizer& localizer_;
    FolderChooser folderChooser_;
    MentionRepositoryListModel* model_ = nullptr;
    MentionRepositoryDelegate* delegate_ = nullptr;
    QVBoxLayout* column_ = nullptr;
    QGroupBox* mentionSection_ = nullptr;
    QLabel* mentionHint_ = nullptr;
    QGroupBox* repositoriesSection_ = nullptr;
    QLabel* emptyLabel_ = nullptr;
    QListView* list_ = nullptr;
    QPushButton* addButton_ = nullptr;
    QWidget* errorRow_ = nullptr;
    QLabel* errorText_ = nullptr;
    QGroupBox* formatSection_ = nullptr;
    QLabel* formatLabel_ = nullptr;
    QComboBox* formatPicker_ = nullptr;
    QLabel* formatHint_ = nullptr;
};

} // namespace pemroy
