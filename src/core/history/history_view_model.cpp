/*
 * Holds the state behind the history list and its detail view: the rows loaded so far, the
 * selected record, the correction draft and the messages. Rows arrive page by page from the
 * database, with a set of identifiers that keeps repeats out. Correction actions write to the
 * database first, then read the row back into both list and selection. State changes go through
 * the setters at the end, which emit the change signals.
 */
#include "core/history/history_view_model.h"

#include "core/errors/voice_input_error.h"
#include "core/text/text_measure.h"

#include <exception>

namespace pemroy {

HistoryViewModel::HistoryViewModel(Database& database, const Localizer& localizer,
                                   DisplayLanguage displayLanguage, int pageSize, QObject* parent)
    : QObject(parent), database_(database), localizer_(localizer),
      displayLanguage_(displayLanguage), pageSize_(pageSize) {
    // These signals fire before anyone can connect to this object, so observers must read the
    // initial state themselves.
    loadInitial();
}

QString HistoryViewModel::text(const QString& key) const {
    return localizer_.text(key, displayLanguage_);
}

QString HistoryViewModel::countStatusText() const {
    return localizer_.format(QStringLiteral("settings.history.countStatus"),
                             {QString::number(records_.size()), QString::number(totalCount_)},
                             displayLanguage_);
}

QString HistoryViewModel::emptyDescription() const {
    return text(database_.newerSchemaVersion()
                    ? QStringLiteral("settings.privacy.databaseFromNewerVersion")
                    : QStringLiteral("settings.history.empty.description"));
}

// The latest stage present wins: corrected, processed, then raw. It fills the draft and is also
// what canSaveCorrection compares the draft with.
QString HistoryViewModel::baselineText(const SessionRecord& record) {
    return record.correctedText.value_or(
        record.processedText.value_or(record.rawText.value_or(QString())));
}

// ---- Paging ----

void HistoryViewModel::loadInitial() {
    setLoadErrorMessage(std::nullopt);
    if (database_.newerSchemaVersion()) {
        // Not a failure to load: the history is off, which the empty list says.
        loadedIds_.clear();
        setRecords({});
        setTotalCount(0);
        return;
    }
    try {
        // Both reads finish before any field changes, so a failing page never shows beside a fresh
        // total.
        const qint64 total = database_.sessionRowCount();
        QList<SessionRecord> page = database_.fetchSessions(pageSize_, 0);
        setTotalCount(total);
        // The identifiers are rebuilt before setRecords emits, so a slot reacting to the signal
        // finds them matching the new rows.
        loadedIds_.clear();
        for (const SessionRecord& record : page) {
            loadedIds_.insert(record.id);
        }
        setRecords(std::move(page));
    } catch (const std::exception&) {
        // A failed first load empties the list, whereas a failure in loadMore leaves the shown
        // rows in place.
        loadedIds_.clear();
        setRecords({});
        setTotalCount(0);
        setLoadErrorMessage(text(QStringLiteral("settings.history.loadFailed")));
    }
}

void HistoryViewModel::loadMore() {
    if (!hasMore()) {
        return;
    }
    QList<SessionRecord> page;
    try {
        // The offset is the number of rows already shown.
        page = database_.fetchSessions(pageSize_, static_cast<int>(records_.size()));
    } catch (const std::exception&) {
        setLoadErrorMessage(text(QStringLiteral("settings.history.loadFailed")));
        return;
    }
    // Pages count from the newest row, so a dictation saved meanwhile pushes an already shown
    // row onto this page.
    QList<SessionRecord> grown = records_;
    for (SessionRecord& record : page) {
        // With 50 rows shown and one saved since, offset 50 returns the old 50th row again; it is
        // skipped and the rest are appended.
        if (!loadedIds_.contains(record.id)) {
            // The identifier is copied before the move below takes the record's contents.
            loadedIds_.insert(record.id);
            grown.append(std::move(record));
        }
    }
    setRecords(std::move(grown));
    setLoadErrorMessage(std::nullopt);
}

// ---- Detail ----

void HistoryViewModel::select(const SessionRecord& record) {
    setSelectedRecord(record);
    setCorrectionDraft(baselineText(record));
    setCorrectionMessage(std::nullopt, false);
}

void HistoryViewModel::dismissDetail() {
    setSelectedRecord(std::nullopt);
    setCorrectionDraft(QString());
    setCorrectionMessage(std::nullopt, false);
}

bool HistoryViewModel::canApproveProcessedText() const {
    return selectedRecord_ && selectedRecord_->processedText &&
           !text::trimmedWhitespaceAndNewlines(*selectedRecord_->processedText).isEmpty();
}

bool HistoryViewModel::canSaveCorrection() const {
    // A blank draft cannot be saved. Canonical equality means that "é" as one code point or as "e"
    // with a combining accent is no change.
    return selectedRecord_ && !text::trimmedWhitespaceAndNewlines(correctionDraft_).isEmpty() &&
           !text::canonicallyEqual(correctionDraft_, baselineText(*selectedRecord_));
}

void HistoryViewModel::saveCorrection() {
    if (!canSaveCorrection()) {
        return;
    }
    label(
        [this](const QString& id) {
            // The draft is stored as typed; trimming served only the blank check. It is read here,
            // before the refresh replaces it.
            database_.updateCorrection(id, correctionDraft_, QDateTime::currentDateTimeUtc());
        },
        QStringLiteral("settings.history.correction.saved"));
}

void HistoryViewModel::approveProcessedText() {
    // label() reads the selected record without testing it, so the selection has to be checked
    // first.
    if (!selectedRecord_) {
        return;
    }
    label(
        [this](const QString& id) {
            database_.approveProcessedText(id, QDateTime::currentDateTimeUtc());
        },
        QStringLiteral("settings.history.correction.approved"));
}

void HistoryViewModel::clearCorrection() {
    if (!selectedRecord_) {
        return;
    }
    label([this](const QString& id) { database_.clearCorrection(id); },
          QStringLiteral("settings.history.correction.cleared"));
}

// Runs one database action on the selected row, reloads that row and reports the outcome. An
// exception from either step gives the same failure message and skips the success one. If the
// action itself throws, the draft stays as the user left it. Needs a selected record.
template <typename Action> void HistoryViewModel::label(Action action, const QString& successKey) {
    // A copy, because the refresh replaces the selected record while the identifier is still in
    // use.
    const QString id = selectedRecord_->id;
    try {
        action(id);
        refreshSelectedRecord(id);
    } catch (const std::exception&) {
        setCorrectionMessage(text(QStringLiteral("settings.history.correction.saveFailed")), true);
        return;
    }
    setCorrectionMessage(text(successKey), false);
}

void HistoryViewModel::refreshSelectedRecord(const QString& id) {
    const std::optional<SessionRecord> fresh = database_.fetchSession(id);
    if (!fresh) {
        // Caught in label(), where it becomes the failure message.
        throw VoiceInputError::databaseFailed(QStringLiteral("the updated history row is missing"));
    }
    for (qsizetype i = 0; i < records_.size(); ++i) {
        if (records_.at(i).id == id) {
            // The change is made on a copy and handed over whole, so observers get one signal with
            // the list complete.
            QList<SessionRecord> updated = records_;
            updated[i] = *fresh;
            setRecords(std::move(updated));
            break;
        }
    }
    setSelectedRecord(fresh);
    // The draft now equals the baseline, so canSaveCorrection turns false. After a cleared
    // correction it falls back to the processed or raw text.
    setCorrectionDraft(baselineText(*fresh));
}

// ---- Observed fields ----

void HistoryViewModel::setRecords(QList<SessionRecord> records) {
    // Emits on every call without comparing, unlike the setters for the count and the messages.
    records_ = std::move(records);
    emit recordsChanged();
}

void HistoryViewModel::setTotalCount(qint64 count) {
    if (totalCount_ != count) {
        totalCount_ = count;
        emit totalCountChanged();
    }
}

void HistoryViewModel::setLoadErrorMessage(const std::optional<QString>& message) {
    if (loadErrorMessage_ != message) {
        loadErrorMessage_ = message;
        emit loadErrorMessageChanged();
    }
}

void HistoryViewModel::setSelectedRecord(const std::optional<SessionRecord>& record) {
    selectedRecord_ = record;
    emit selectedRecordChanged();
}

void HistoryViewModel::setCorrectionDraft(const QString& draft) {
    // The comparison stops a loop when a text field writes back the draft it has just been given.
    if (correctionDraft_ != draft) {
        correctionDraft_ = draft;
        emit correctionDraftChanged();
    }
}

void HistoryViewModel::setCorrectionMessage(const std::optional<QString>& message, bool isError) {
    // Text and error flag have separate signals, the text's first. Setting the same pair again
    // emits nothing.
    if (correctionMessage_ != message) {
        correctionMessage_ = message;
        emit correctionMessageChanged();
    }
    if (correctionMessageIsError_ != isError) {
        correctionMessageIsError_ = isError;
        emit correctionMessageIsErrorChanged();
    }
}

} // namespace pemroy
