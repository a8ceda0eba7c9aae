#pragma once

#include "core/localization/display_language.h"
#include "core/localization/localizer.h"
#include "core/storage/database.h"
#include "core/storage/session_record.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <optional>

namespace pemroy {

// The history browser's state: the dictations loaded so far, newest first, page by page, the
// one opened in the detail, and its labelling. Database failures become the browser's own
// messages; nothing is thrown or logged. A dictation saved while the browser is open shifts the
// later pages by one; rows already shown are not shown twice, and new ones appear when the
// browser is opened again. Main thread only.
class HistoryViewModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(qint64 totalCount READ totalCount NOTIFY totalCountChanged)
    Q_PROPERTY(QString correctionDraft READ correctionDraft WRITE setCorrectionDraft NOTIFY
                   correctionDraftChanged)
    Q_PROPERTY(bool correctionMessageIsError READ correctionMessageIsError NOTIFY
                   correctionMessageIsErrorChanged)

public:
    // The page size the settings' privacy pane uses.
    static constexpr int kPageSize = 50;

    // Loads the first page and the total at once, so that the list has them when it first
    // draws.
    HistoryViewModel(Database& database, const Localizer& localizer,
                     DisplayLanguage displayLanguage, int pageSize, QObject* parent = nullptr);

    DisplayLanguage displayLanguage() const { return displayLanguage_; }
    const QList<SessionRecord>& records() const { return records_; }
    qint64 totalCount() const { return totalCount_; }
    const std::optional<QString>& loadErrorMessage() const { return loadErrorMessage_; }
    const std::optional<SessionRecord>& selectedRecord() const { return selectedRecord_; }
    const QString& correctionDraft() const { return correctionDraft_; }
    void setCorrectionDraft(const QString& draft);
    const std::optional<QString>& correctionMessage() const { return correctionMessage_; }
    bool correctionMessageIsError() const { return correctionMessageIsError_; }

    // Whether more rows exist than are loaded.
    bool hasMore() const { return records_.size() < totalCount_; }
    // "50 / 120" in the display language's words.
    QString countStatusText() const;
    // What the list says while it has no row: that nothing was saved yet, or that the history
    // is off because its file belongs to a newer version.
    QString emptyDescription() const;

    void loadInitial();
    void loadMore();

    void select(const SessionRecord& record);
    void dismissDetail();

    bool canApproveProcessedText() const;
    bool canSaveCorrection() const;
    void saveCorrection();
    void approveProcessedText();
    void clearCorrection();

    // The corrected text, else the processed, else the recognised, else nothing.
    static QString baselineText(const SessionRecord& record);

signals:
    void recordsChanged();
    void totalCountChanged();
    void loadErrorMessageChanged();
    void selectedRecordChanged();
    void correctionDraftChanged();
    void correctionMessageChanged();
    void correctionMessageIsErrorChanged();

private:
    void setRecords(QList<SessionRecord> records);
    void setTotalCount(qint64 count);
    void setLoadErrorMessage(const std::optional<QString>& message);
    void setSelectedRecord(const std::optional<SessionRecord>& record);
    void setCorrectionMessage(const std::optional<QString>& message, bool isError);
    // Reads the labelled row back into the selection and the list.
    void refreshSelectedRecord(const QString& id);
    // Runs one labelling action and reports exactly one outcome.
    template <typename Action> void label(Action action, const QString& successKey);
    QString text(const QString& key) const;

    Database& database_;
    const Localizer& localizer_;
    DisplayLanguage displayLanguage_;
    int pageSize_;
    QList<SessionRecord> records_;
    QSet<QString> loadedIds_;
    qint64 totalCount_ = 0;
    std::optional<QString> loadErrorMessage_;
    std::optional<SessionRecord> selectedRecord_;
    QString correctionDraft_;
    std::optional<QString> correctionMessage_;
    bool correctionMessageIsError_ = false;
};

} // namespace pemroy
