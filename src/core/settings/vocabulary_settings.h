#pragma once

#include "core/history/application_names.h"
#include "core/history/history_suggestion_candidate.h"
#include "core/history/history_suggestion_error.h"
#include "core/history/history_suggestion_providing.h"
#include "core/localization/localizer.h"
#include "core/settings/vocabulary_application_reader.h"
#include "core/settings/vocabulary_pickers.h"
#include "core/storage/database.h"
#include "core/storage/settings_store.h"
#include "core/vocabulary/app_vocabulary_list.h"
#include "core/vocabulary/correction_pattern_candidate.h"
#include "core/vocabulary/left_out_terms.h"
#include "core/vocabulary/term_entry.h"
#include "core/vocabulary/term_row_origin.h"
#include "core/vocabulary/vocabulary_document.h"
#include "core/vocabulary/vocabulary_import_preview.h"
#include "core/vocabulary/vocabulary_scope.h"
#include "platform/support/async/cancellation_token.h"
#include "platform/support/logger.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QUuid>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace pemroy {

// The vocabulary side of the settings: the term editor of one scope at a time, the correction
// candidates learnt from the history, the vocabulary file, and the language model's
// suggestions. Every edit is written to the stored vocabulary at once; an edit the stored
// document cannot take (more than 100 terms in a list, 100 application lists, 1,000 rules, a
// term that would be cut) writes nothing, keeps what is on screen and says so in that group's
// message line. Messages are made in the display language current when they are made.
// Main thread only.
class VocabularySettings : public QObject {
    Q_OBJECT

public:
    // Labelled history rows read per candidate refresh, and how many distinct dictations make
    // a candidate.
    static constexpr int kCandidateHistoryLimit = 5000;
    static constexpr int kMinimumCandidateOccurrences = 3;
    // Recent labelled rows sent with a suggestion request.
    static constexpr int kSuggestionHistoryLimit = 12;
    // Terms of the scope sent with a suggestion request.
    static constexpr int kSuggestionVocabularyLimit = 100;
    // Vocabulary files larger than this are refused unread.
    static constexpr qint64 kLargestVocabularyFile_bytes = 8 * 1024 * 1024;
    static inline const QString kSuggestionProfileKey = QStringLiteral("all-profiles");
    static inline const QString kExportFileName = QStringLiteral("Pemroy-vocabulary.json");
    // How long the settings file waits for more keystrokes before it is written.
    static constexpr std::chrono::milliseconds kDiskWriteDelay{500};

    // Loads the global scope's rows without writing anything.
    VocabularySettings(SettingsStore& store, Database& database,
                       HistorySuggestionProviding& suggestionProvider,
                       const VocabularyApplicationReader& applications, const Localizer& localizer,
                       QObject* parent = nullptr);
    ~VocabularySettings() override;

    const VocabularyPickers& pickers() const { return pickers_; }
    void setPickers(VocabularyPickers pickers);
    const VocabularyApplicationReader& applications() const { return applications_; }

    // Writes the settings file now. Keystrokes in the term table are stored at once, but the
    // file is written once typing pauses; the pane calls this when it hides, and the settings
    // do when they go.
    void flushPendingWrites();

    // ---- Scopes and terms ----

    const QList<TermEntry>& termEntries() const { return termEntries_; }
    // Replaces the rows and saves them (unless a load is running).
    void setTermEntries(QList<TermEntry> rows);
    // One field of one row; an index outside the rows reads as empty and ignores writes.
    QString termAt(qsizetype index) const;
    QString misheardAt(qsizetype index) const;
    void setTermAt(qsizetype index, const QString& term);
    void setMisheardAt(qsizetype index, const QString& misheard);

    const VocabularyScope& selectedVocabularyScope() const { return selectedScope_; }
    // Another scope reloads the rows; the same scope again does nothing.
    void setSelectedVocabularyScope(const VocabularyScope& scope);
    const QList<AppVocabularyList>& appVocabularyScopes() const { return appScopes_; }
    const std::optional<QString>& vocabularyScopeErrorMessage() const { return scopeError_; }
    // Why the rows on screen are not what is stored; cleared by the next save or load.
    const std::optional<QString>& termEntriesErrorMessage() const { return termError_; }
    const std::optional<QUuid>& focusedTermEntryId() const { return focusedTermEntryId_; }

    void reloadTermEntries();
    void addTermEntry();
    void removeTermEntry(const QUuid& id);
    // The application of a desktop entry file becomes a scope (when it is not one yet) and is
    // selected.
    void addAppVocabularyScope(const QString& desktopEntryPath);
    // Asks for a desktop entry file and adds its application; nothing when cancelled.
    void chooseAndAddAppVocabularyScope();
    // Deletes the selected application's list and rules and selects the global scope.
    void removeSelectedAppVocabularyScope();
    // The name of the application's list, else the name its desktop entry gives (as the
    // history shows it), else the identifier itself.
    QString appName(const QString& bundleIdentifier) const;
    // "Name (identifier)" for an application, the global scope's label for none.
    QString scopeName(const std::optional<QString>& bundleIdentifier) const;

    // ---- Correction candidates ----

    const QList<CorrectionPatternCandidate>& correctionCandidates() const { return candidates_; }
    bool didRefreshCorrectionCandidates() const { return didRefreshCandidates_; }
    const std::optional<QString>& correctionLearningMessage() const { return learningMessage_; }
    bool correctionLearningMessageIsError() const { return learningMessageIsError_; }

    void refreshCorrectionCandidates();
    void addCandidateToTermList(const CorrectionPatternCandidate& candidate);
    void dismissCorrectionCandidate(const CorrectionPatternCandidate& candidate);
    // Forgets the candidates, as after the history was deleted.
    void clearCorrectionCandidates();

    // ---- Vocabulary file ----

    const std::optional<VocabularyImportPreview>& vocabularyImportPreview() const {
        return importPreview_;
    }
    const std::optional<VocabularyDocument>& pendingVocabularyDocument() const {
        return pendingDocument_;
    }
    const std::optional<QString>& vocabularySyncMessage() const { return syncMessage_; }
    bool vocabularySyncMessageIsError() const { return syncMessageIsError_; }
    bool showVocabularyImportConfirmation() const { return showImportConfirmation_; }
    void setShowVocabularyImportConfirmation(bool show);
    // The confirmation's text with the eight counts, and the terms the file's lists could not
    // keep; none without a preview.
    std::optional<QString> vocabularyImportSummary() const;

    void exportVocabularyToFile();
    // Reads the chosen file off the main thread: regular files up to 8 MiB only.
    QCoro::Task<void> importVocabularyFromFile();
    void confirmVocabularyImport();
    void cancelVocabularyImport();

    // ---- Language-model suggestions ----

    const QString& historySuggestionPrompt() const { return suggestionPrompt_; }
    void setHistorySuggestionPrompt(const QString& prompt);
    bool historySuggestionUsesHistory() const { return suggestionUsesHistory_; }
    void setHistorySuggestionUsesHistory(bool usesHistory);
    const QList<HistorySuggestionCandidate>& historySuggestions() const { return suggestions_; }
    const std::optional<QString>& historySuggestionMessage() const { return suggestionMessage_; }
    bool historySuggestionMessageIsError() const { return suggestionMessageIsError_; }
    bool isGeneratingHistorySuggestions() const { return generatingSuggestions_; }
    // Whether the language model could answer a request in the speech language now.
    bool canGenerateHistorySuggestions() const;

    // Does nothing while a request runs. The request's result arrives whatever the user does
    // meanwhile (another scope, the sheet closed).
    QCoro::Task<void> generateHistorySuggestions();
    void applyHistorySuggestion(const HistorySuggestionCandidate& candidate,
                                bool asExactCorrection);
    void dismissHistorySuggestion(const HistorySuggestionCandidate& candidate);

signals:
    // The rows were replaced as a whole (a load, a row added or removed).
    void termEntriesReset();
    // One field of one row changed.
    void termEntryChanged(qsizetype index);
    void termEntriesErrorChanged();
    // The selected scope, the application scopes or the scope error line.
    void scopesChanged();
    void correctionCandidatesChanged();
    void vocabularySyncChanged();
    void historySuggestionsChanged();

private:
    QString text(const QString& key) const;
    QString format(const QString& key, const QStringList& values) const;

    // The groups of actions whose outcome lines the tab shows.
    enum class ActionGroup { scopes, terms, candidates, file };
    void clearOtherOutcomeLines(ActionGroup group);

    // Terms
    void loadRows();
    void saveTermEntries();
    void setTermError(const std::optional<QString>& message);
    void setScopeError(const std::optional<QString>& message);
    void setAppScopes(const QList<AppVocabularyList>& scopes);
    void refreshAppScopes();
    void selectScopeAndReload(const VocabularyScope& scope);
    // Writes through the store; false (with the store's error logged) when it refused.
    bool writeVocabulary(const std::function<void()>& write);
    // Holds the settings file's write back until typing pauses.
    void deferDiskWrite();

    // Candidates
    void setLearningMessage(const std::optional<QString>& message, bool isError);
    void removeCandidate(const CorrectionPatternKey& key);

    // File
    void setSyncMessage(const std::optional<QString>& message, bool isError);
    void clearSyncMessage();
    void setPendingImport(const std::optional<VocabularyDocument>& document,
                          const std::optional<VocabularyImportPreview>& preview);
    QString withLeftOutTerms(const QString& message) const;

    // Suggestions
    void setSuggestionMessage(const std::optional<QString>& message, bool isError);
    void setSuggestions(const QList<HistorySuggestionCandidate>& suggestions);
    void setGeneratingSuggestions(bool generating);
    QString suggestionLocale() const;
    QString suggestionErrorMessage(HistorySuggestionError::Kind kind) const;
    HistorySuggestionRequest suggestionRequest(const QString& prompt,
                                               const QString& sttLocale) const;

    SettingsStore& store_;
    Database& database_;
    HistorySuggestionProviding& suggestionProvider_;
    const VocabularyApplicationReader& applications_;
    // Names for applications that have no list yet.
    ApplicationNames applicationNames_;
    const Localizer& localizer_;
    VocabularyPickers pickers_;
    Logger logger_{QStringLiteral("VocabularySettings")};
    // Cancelled when the settings go, so that no request resumes into them.
    CancellationToken lifetime_;

    std::unique_ptr<UserDefaults::WriteBatch> pendingDiskWrite_;
    QTimer diskWriteTimer_;

    QList<TermEntry> termEntries_;
    QHash<QUuid, TermRowOrigin> origins_;
    VocabularyScope selectedScope_ = VocabularyScope::global();
    QList<AppVocabularyList> appScopes_;
    std::optional<QString> scopeError_;
    std::optional<QString> termError_;
    bool isLoadingTermEntries_ = false;
    std::optional<QUuid> focusedTermEntryId_;

    QList<CorrectionPatternCandidate> candidates_;
    bool didRefreshCandidates_ = false;
    std::optional<QString> learningMessage_;
    bool learningMessageIsError_ = false;

    std::optional<VocabularyImportPreview> importPreview_;
    std::optional<VocabularyDocument> pendingDocument_;
    // What the file being imported held that its lists could not keep.
    LeftOutTerms importLeftOut_;
    std::optional<QString> syncMessage_;
    bool syncMessageIsError_ = false;
    bool showImportConfirmation_ = false;

    QString suggestionPrompt_;
    bool suggestionUsesHistory_ = false;
    QList<HistorySuggestionCandidate> suggestions_;
    std::optional<QString> suggestionMessage_;
    bool suggestionMessageIsError_ = false;
    bool generatingSuggestions_ = false;
};

} // namespace pemroy
