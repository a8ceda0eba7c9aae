// The vocabulary settings' scopes and term editor; the candidates, the vocabulary file and the
// suggestions are in the files beside this one.
#include "core/settings/vocabulary_settings.h"

#include "core/text/canonical_text.h"
#include "core/vocabulary/vocabulary_scope_editor.h"
#include "core/vocabulary/vocabulary_sync_error.h"

#include <QDateTime>

#include <algorithm>

namespace pemroy {

// The app scopes are set directly, without a signal, since nothing can be connected yet.
VocabularySettings::VocabularySettings(SettingsStore& store, Database& database,
                                       HistorySuggestionProviding& suggestionProvider,
                                       const VocabularyApplicationReader& applications,
                                       const Localizer& localizer, QObject* parent)
    : QObject(parent), store_(store), database_(database), suggestionProvider_(suggestionProvider),
      applications_(applications), applicationNames_(applications.applicationDirectories()),
      localizer_(localizer) {
    diskWriteTimer_.setSingleShot(true);
    diskWriteTimer_.setInterval(kDiskWriteDelay);
    connect(&diskWriteTimer_, &QTimer::timeout, this, [this] { flushPendingWrites(); });
    appScopes_ = store_.vocabularyDocument().appVocabularies;
    loadRows();
}

// Lets the held-back file write go now, because the timer will not fire once this object is gone.
VocabularySettings::~VocabularySettings() {
    lifetime_.cancel();
    flushPendingWrites();
}

// Dropping the batch is what releases the file write. Without a batch this does nothing, so it may
// be called at any time.
void VocabularySettings::flushPendingWrites() {
    diskWriteTimer_.stop();
    pendingDiskWrite_.reset();
}

// Writing the whole settings file takes longer than a keystroke may: the stored values change
// at once (a dictation started meanwhile reads them), the file follows when typing pauses.
void VocabularySettings::deferDiskWrite() {
    // One batch spans a whole burst of edits, while each edit restarts the timer. With a second
    // edit half a delay after the first, the file is written one and a half delays after the
    // first.
    if (!pendingDiskWrite_) {
        pendingDiskWrite_ = std::make_unique<UserDefaults::WriteBatch>(store_.defaults());
    }
    diskWriteTimer_.start();
}

void VocabularySettings::setPickers(VocabularyPickers pickers) {
    pickers_ = std::move(pickers);
}

QString VocabularySettings::text(const QString& key) const {
    return localizer_.text(key);
}

QString VocabularySettings::format(const QString& key, const QStringList& values) const {
    return localizer_.format(key, values);
}

// Turns a vocabulary error into false, so that the caller can show its own message. Other
// exceptions pass through.
bool VocabularySettings::writeVocabulary(const std::function<void()>& write) {
    try {
        write();
        return true;
    } catch (const VocabularySyncError& error) {
        logger_.error(QStringLiteral("Vocabulary not stored: %{public}s"),
                      error.errorDescription());
        return false;
    }
}

// ---- Rows ----

void VocabularySettings::setTermEntries(QList<TermEntry> rows) {
    // The rows are replaced before the signal, so listeners already read the new ones. The save
    // comes last and is skipped during a load, when the rows have just come from the store.
    termEntries_ = std::move(rows);
    emit termEntriesReset();
    if (!isLoadingTermEntries_) {
        saveTermEntries();
    }
}

QString VocabularySettings::termAt(qsizetype index) const {
    return index >= 0 && index < termEntries_.size() ? termEntries_.at(index).term : QString();
}

QString VocabularySettings::misheardAt(qsizetype index) const {
    return index >= 0 && index < termEntries_.size() ? termEntries_.at(index).misheard : QString();
}

// Announces one changed row instead of a reset, then saves the whole scope. An index out of range
// is ignored.
void VocabularySettings::setTermAt(qsizetype index, const QString& term) {
    if (index < 0 || index >= termEntries_.size()) {
        return;
    }
    clearOtherOutcomeLines(ActionGroup::terms);
    termEntries_[index].term = term;
    emit termEntryChanged(index);
    saveTermEntries();
}

void VocabularySettings::setMisheardAt(qsizetype index, const QString& misheard) {
    if (index < 0 || index >= termEntries_.size()) {
        return;
    }
    clearOtherOutcomeLines(ActionGroup::terms);
    termEntries_[index].misheard = misheard;
    emit termEntryChanged(index);
    saveTermEntries();
}

void VocabularySettings::reloadTermEntries() {
    loadRows();
}

void VocabularySettings::loadRows() {
    // Must be set around setTermEntries(), or merely opening a scope would write it back.
    isLoadingTermEntries_ = true;
    VocabularyScopeEditor::ScopeRows rows =
        VocabularyScopeEditor::load(store_.vocabularyDocument(), selectedScope_);
    // The origins belong to these rows and are passed along with them at each save, so both have
    // to be replaced together.
    origins_ = std::move(rows.origins);
    focusedTermEntryId_.reset();
    setTermEntries(std::move(rows.entries));
    isLoadingTermEntries_ = false;
    setTermError(std::nullopt);
}

// Starts from the document stored at this moment, not from the one read when the rows were loaded,
// and puts the selected scope's rows into it.
void VocabularySettings::saveTermEntries() {
    const VocabularyDocument stored = store_.vocabularyDocument();
    const QString name = selectedScope_.isGlobal() ? QString() : appName(selectedScope_.id());
    const std::optional<VocabularyDocument> edited = VocabularyScopeEditor::withRows(
        stored, selectedScope_, name, termEntries_, origins_, QDateTime::currentDateTimeUtc());
    // No result means too many terms: nothing is stored, and the rows stay on screen with the
    // message.
    if (!edited) {
        setTermError(text(QStringLiteral("settings.vocabulary.tooManyTerms")));
        return;
    }
    // The batch has to be open before the store is changed, or this change would not be held back.
    deferDiskWrite();
    if (!writeVocabulary([&] { store_.replaceVocabularyDocument(*edited); })) {
        setTermError(text(QStringLiteral("settings.vocabulary.saveFailed")));
        return;
    }
    setTermError(std::nullopt);
    // The edit may have altered an app's list, so the copy held here is compared with the store
    // again.
    refreshAppScopes();
}

void VocabularySettings::addTermEntry() {
    clearOtherOutcomeLines(ActionGroup::terms);
    const TermEntry entry{QUuid::createUuid(), QString(), QString()};
    QList<TermEntry> rows = termEntries_;
    rows.append(entry);
    // Set before the reset signal goes out, so that a listener can already find which row to
    // focus.
    focusedTermEntryId_ = entry.id;
    setTermEntries(std::move(rows));
}

void VocabularySettings::removeTermEntry(const QUuid& id) {
    clearOtherOutcomeLines(ActionGroup::terms);
    QList<TermEntry> rows = termEntries_;
    rows.removeIf([&](const TermEntry& entry) { return entry.id == id; });
    // The focus must not name a row that no longer exists.
    if (focusedTermEntryId_ == id) {
        focusedTermEntryId_.reset();
    }
    setTermEntries(std::move(rows));
}

void VocabularySettings::setTermError(const std::optional<QString>& message) {
    if (termError_ != message) {
        termError_ = message;
        emit termEntriesErrorChanged();
    }
}

// ---- Scopes ----

void VocabularySettings::setSelectedVocabularyScope(const VocabularyScope& scope) {
    if (scope == selectedScope_) {
        return;
    }
    clearOtherOutcomeLines(ActionGroup::scopes);
    // The call above leaves the line of its own group alone, so it is cleared here.
    setScopeError(std::nullopt);
    selectScopeAndReload(scope);
}

// Leaves the outcome lines alone, as its callers deal with those themselves. The scope must change
// before the reload, which reads the rows of the selected scope.
void VocabularySettings::selectScopeAndReload(const VocabularyScope& scope) {
    if (scope == selectedScope_) {
        return;
    }
    selectedScope_ = scope;
    emit scopesChanged();
    reloadTermEntries();
}

// An action's own line says how it went; the lines left by earlier actions of other groups
// no longer speak for what is on screen.
void VocabularySettings::clearOtherOutcomeLines(ActionGroup group) {
    if (group != ActionGroup::scopes) {
        setScopeError(std::nullopt);
    }
    if (group != ActionGroup::candidates) {
        setLearningMessage(std::nullopt, false);
    }
    if (group != ActionGroup::file) {
        clearSyncMessage();
    }
}

void VocabularySettings::setScopeError(const std::optional<QString>& message) {
    if (scopeError_ != message) {
        scopeError_ = message;
        emit scopesChanged();
    }
}

void VocabularySettings::setAppScopes(const QList<AppVocabularyList>& scopes) {
    if (!(appScopes_ == scopes)) {
        appScopes_ = scopes;
        emit scopesChanged();
    }
}

void VocabularySettings::refreshAppScopes() {
    setAppScopes(store_.vocabularyDocument().appVocabularies);
}

void VocabularySettings::addAppVocabularyScope(const QString& desktopEntryPath) {
    clearOtherOutcomeLines(ActionGroup::scopes);
    setScopeError(std::nullopt);
    const std::optional<VocabularyApplication> application = applications_.read(desktopEntryPath);
    if (!application) {
        setScopeError(text(QStringLiteral("settings.vocabulary.scope.addFailed")));
        return;
    }
    const bool listed =
        std::any_of(appScopes_.cbegin(), appScopes_.cend(), [&](const AppVocabularyList& list) {
            return canonicallyEqualTexts(list.bundleIdentifier, application->bundleIdentifier);
        });
    // Only an app without a list gets an empty one. An app already listed is just selected, so its
    // terms are not touched.
    if (!listed) {
        if (!writeVocabulary([&] {
                store_.setAppVocabulary(application->bundleIdentifier, application->name, {});
            })) {
            setScopeError(text(QStringLiteral("settings.vocabulary.saveFailed")));
            return;
        }
        refreshAppScopes();
    }
    selectScopeAndReload(VocabularyScope::app(application->bundleIdentifier));
}

void VocabularySettings::chooseAndAddAppVocabularyScope() {
    // Calling an empty std::function would throw, hence the test first.
    const std::optional<QString> path =
        pickers_.chooseApplication ? pickers_.chooseApplication() : std::nullopt;
    if (path) {
        addAppVocabularyScope(*path);
    }
}

void VocabularySettings::removeSelectedAppVocabularyScope() {
    if (selectedScope_.isGlobal()) {
        return;
    }
    clearOtherOutcomeLines(ActionGroup::scopes);
    setScopeError(std::nullopt);
    const QString bundleIdentifier = selectedScope_.id();
    // On failure the scope stays selected and its rows stay on screen.
    if (!writeVocabulary([&] { store_.removeAppVocabulary(bundleIdentifier); })) {
        setScopeError(text(QStringLiteral("settings.vocabulary.saveFailed")));
        return;
    }
    refreshAppScopes();
    // The selection has to leave the removed app, or the next edit would be saved under its scope.
    selectScopeAndReload(VocabularyScope::global());
}

// The name kept with the vocabulary list comes first; the lookup among the applications serves
// only an app that has no list.
QString VocabularySettings::appName(const QString& bundleIdentifier) const {
    const auto found =
        std::find_if(appScopes_.cbegin(), appScopes_.cend(), [&](const AppVocabularyList& list) {
            return canonicallyEqualTexts(list.bundleIdentifier, bundleIdentifier);
        });
    return found == appScopes_.cend() ? applicationNames_.name(bundleIdentifier) : found->appName;
}

QString VocabularySettings::scopeName(const std::optional<QString>& bundleIdentifier) const {
    if (!bundleIdentifier) {
        return text(QStringLiteral("settings.vocabulary.scope.global"));
    }
    // The identifier follows the name, as in "Editor (org.example.Editor)", so two apps with the
    // same name can be told apart.
    return appName(*bundleIdentifier) + QStringLiteral(" (") + *bundleIdentifier + QLatin1Char(')');
}

} // namespace pemroy
