#pragma once

#include "core/localization/localizer.h"
#include "core/mention/mention_palette_model.h"

#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;
class QListView;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QStackedWidget;

namespace pemroy {

class MentionCandidateDelegate;
class MentionCandidateListModel;

// The palette's content: the search field (with the repository choice when there are
// several), the two tabs, the candidate list with the optional preview beside it, and a row
// of key hints. Shows the palette model and changes it only through its properties and the
// repository it picks; keys are the panel's, not the view's. Texts follow the stored display
// language, read again by retranslate().
class MentionPaletteView : public QWidget {
    Q_OBJECT

public:
    static constexpr int kWidth = 720;
    static constexpr int kHeight = 500;

    MentionPaletteView(MentionPaletteModel& model, const Localizer& localizer,
                       QWidget* parent = nullptr);

    void retranslate();
    QLineEdit& searchField() const { return *searchField_; }
    QListView& candidateList() const { return *list_; }

    // What the content area shows now, for tests: "error", "loading", "list" or "noResults".
    QString contentState() const;
    QString statusText() const;

signals:
    // A click on the row that was already selected.
    void commitRequested();

private:
    QWidget* buildHeader();
    QWidget* buildContent();
    QWidget* buildFooter();
    QWidget* buildStatus();
    QWidget* buildPreview();
    void showRepositories();
    void showTab();
    void showContent();
    void showPreview();
    void scrollToSelection();
    void rowClicked(int row);
    QString text(const char* key) const;

    MentionPaletteModel& model_;
    const Localizer& localizer_;
    MentionCandidateListModel* listModel_ = nullptr;
    MentionCandidateDelegate* delegate_ = nullptr;
    QLineEdit* searchField_ = nullptr;
    QComboBox* repositoryPicker_ = nullptr;
    QLabel* repositoryName_ = nullptr;
    QPushButton* changesTab_ = nullptr;
    QPushButton* allFilesTab_ = nullptr;
    QStackedWidget* content_ = nullptr;
    QLabel* statusIcon_ = nullptr;
    QLabel* statusText_ = nullptr;
    QListView* list_ = nullptr;
    QWidget* previewPane_ = nullptr;
    QStackedWidget* preview_ = nullptr;
    QPlainTextEdit* previewText_ = nullptr;
    QLabel* previewPlaceholder_ = nullptr;
    QList<QLabel*> hintLabels_;
};

} // namespace pemroy
