#pragma once

#include "core/localization/localizer.h"
#include "core/settings/vocabulary_settings.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QTableView;
class QToolButton;
class QVBoxLayout;

namespace pemroy {

class HistorySuggestionSheet;
class VocabularyTermTableModel;

// The Vocabulary tab of the settings window: the scope picker with its add and remove
// buttons, the vocabulary file and suggestion buttons, the term table of the selected scope,
// the correction candidates learnt from the history and their outcome line. Everything it
// shows lives in the vocabulary settings; the pane adds only its confirmations and the
// suggestion sheet. Built once with the window; texts follow the display language on
// retranslate().
class SettingsVocabularyPane : public QWidget {
    Q_OBJECT

public:
    // The texts of a question the pane asks before it acts.
    struct Confirmation {
        QString title;
        QString message;
        QString acceptText;
        QString cancelText;
        bool destructive = false;
    };
    // True when the user accepts. The program asks with a message box, tests answer directly.
    using Confirm = std::function<bool(const Confirmation&)>;

    // Also gives the settings file dialogs parented to this pane.
    SettingsVocabularyPane(VocabularySettings& settings, const Localizer& localizer,
                           QWidget* parent = nullptr);
    ~SettingsVocabularyPane() override;

    void setConfirm(Confirm confirm);

    // Relabels everything in the display language now stored.
    void retranslate();
    // Offers the suggestions only while the language model could make them.
    void showSuggestionAvailability();

    // The suggestion sheet, while it is open.
    HistorySuggestionSheet* suggestionSheet() const;
    VocabularyTermTableModel& termModel() const { return *termModel_; }
    QTableView& termTable() const { return *termTable_; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QString text(const QString& key) const;
    void buildTermSection(QVBoxLayout& layout);
    void buildActions(QVBoxLayout& layout);
    void buildTermTable(QVBoxLayout& layout);
    void buildCandidateSection(QVBoxLayout& layout);

    void showScopes();
    void showTermError();
    void showSync();
    void showCandidates();
    void focusNewRow();

    void pickScope(int index);
    void confirmScopeRemoval();
    void presentImportConfirmation();
    void openSuggestionSheet();

    VocabularySettings& settings_;
    // Whether the settings still exist when the pane goes.
    QPointer<VocabularySettings> settingsAlive_;
    const Localizer& localizer_;
    Confirm confirm_;
    VocabularyTermTableModel* termModel_ = nullptr;

    QGroupBox* termSection_ = nullptr;
    QLabel* scopeLabel_ = nullptr;
    QComboBox* scopePicker_ = nullptr;
    QToolButton* addScopeButton_ = nullptr;
    QToolButton* removeScopeButton_ = nullptr;
    QLabel* scopeError_ = nullptr;
    QPushButton* suggestionsButton_ = nullptr;
    QToolButton* exportButton_ = nullptr;
    QToolButton* importButton_ = nullptr;
    QLabel* syncNote_ = nullptr;
    QLabel* syncMessage_ = nullptr;
    QTableView* termTable_ = nullptr;
    QToolButton* addTermButton_ = nullptr;
    QLabel* termError_ = nullptr;
    QLabel* termHint_ = nullptr;
    QLabel* usageNote_ = nullptr;
    QGroupBox* candidateSection_ = nullptr;
    QVBoxLayout* candidateRows_ = nullptr;
    QLabel* learningMessage_ = nullptr;
    QPointer<HistorySuggestionSheet> sheet_;
    bool presentingImport_ = false;
};

} // namespace pemroy
