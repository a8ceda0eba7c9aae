// The history browser's state over a real history file.
#include "core/history/history_view_model.h"
#include "core/storage/raw_sqlite.h"
#include "support/scoped_platform.h"

#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace pemroy {
namespace {

// Each test runs against its own database file in a temporary directory, so rows saved by one test
// do not reach another. The tests build on one pattern: save() writes rows, open() builds a model
// over them, and the checks read the model's getters or count its signals.
class HistoryViewModelTest : public ::testing::Test {
protected:
    // Tests that need a second connection open this same path beside database_, to lock the file
    // or change it behind the model.
    QString path() const { return dir_.filePath(QStringLiteral("database.sqlite")); }

    // Dictations "d1" (oldest) to "dN" (newest).
    void save(int count, int firstNumber = 1) {
        // A higher firstNumber adds rows newer than those already saved: save(1, 500) writes just
        // "d500".
        for (int n = firstNumber; n < firstNumber + count; ++n) {
            SessionRecord record;
            record.id = QStringLiteral("d%1").arg(n);
            // Row n is dated n minutes after midnight UTC, so time order equals number order: d1
            // is at 00:01 and d120 at 02:00.
            record.createdAt =
                QDateTime(QDate(2024, 1, 1), QTime(0, 0), QTimeZone::utc()).addSecs(60LL * n);
            record.rawText = QStringLiteral("raw %1").arg(n);
            record.processedText = QStringLiteral("processed %1").arg(n);
            record.status = QStringLiteral("completed");
            database_.saveSession(record);
        }
    }

    // Each call builds a new model over the same database. The first page is already loaded when
    // it returns; the tests read records() without calling loadInitial().
    std::unique_ptr<HistoryViewModel> open(int pageSize = HistoryViewModel::kPageSize) {
        return std::make_unique<HistoryViewModel>(database_, localizer_, DisplayLanguage::japanese,
                                                  pageSize);
    }

    const SessionRecord& recordNamed(const HistoryViewModel& model, const QString& id) {
        for (const SessionRecord& record : model.records()) {
            if (record.id == id) {
                return record;
            }
        }
        // Only loaded rows are searched, so a row on a later page ends here too. The exception
        // fails the test at once instead of handing a blank record to select().
        throw std::runtime_error("not loaded: " + id.toStdString());
    }

    // The order of these members matters. localizer_ is built from platform_, and database_ calls
    // path(), which needs dir_. Destruction runs in reverse, so the database goes before the
    // directory that holds its file.
    test::ScopedPlatform platform_;
    QTemporaryDir dir_;
    Localizer localizer_{*platform_->resources, *platform_->defaults, *platform_->languages};
    Database database_{path()};
};

TEST_F(HistoryViewModelTest, PagesThroughTheHistoryNewestFirst) {
    // With 50 rows a page the list grows 50, 100, 120; the last page is a partial one of 20.
    save(120);
    const auto model = open();
    EXPECT_EQ(model->records().size(), 50);
    EXPECT_EQ(model->records().first().id, QStringLiteral("d120"));
    EXPECT_EQ(model->totalCount(), 120);
    EXPECT_EQ(model->countStatusText(), QStringLiteral("50 / 120 件を表示中"));
    EXPECT_TRUE(model->hasMore());
    model->loadMore();
    EXPECT_EQ(model->records().size(), 100);
    model->loadMore();
    EXPECT_EQ(model->records().size(), 120);
    EXPECT_EQ(model->records().last().id, QStringLiteral("d1"));
    EXPECT_FALSE(model->hasMore());
    // The counter is connected after the last page has arrived, so it sees only the extra
    // loadMore(), which must not announce anything.
    int changes = 0;
    QObject::connect(model.get(), &HistoryViewModel::recordsChanged, [&] { ++changes; });
    model->loadMore();
    EXPECT_EQ(changes, 0);
}

// A dictation saved while the browser is open pushes a shown row onto the next page; it is
// not shown twice, and the new one waits for the next opening.
TEST_F(HistoryViewModelTest, ARowSavedWhileBrowsingIsNotShownTwice) {
    save(120);
    const auto model = open();
    // "d500" is newer than every other row and takes the first place, moving the rest down by one.
    // Page one ended with d71, so a second page that simply skips 50 rows would begin with d71
    // again.
    save(1, 500);
    // Seventy old rows are left, which two pages of 50 hold even with one repeat. The third call
    // checks that going on past the end adds nothing.
    model->loadMore();
    model->loadMore();
    model->loadMore();
    QStringList ids;
    for (const SessionRecord& record : model->records()) {
        ids.append(record.id);
    }
    EXPECT_EQ(ids.size(), 120);
    // The set drops repeats, so equal sizes prove that each id is there once. With "d500" absent,
    // the 120 ids are the original rows.
    EXPECT_EQ(QSet<QString>(ids.begin(), ids.end()).size(), 120);
    EXPECT_FALSE(ids.contains(QStringLiteral("d500")));
    EXPECT_EQ(open()->records().first().id, QStringLiteral("d500"));
}

TEST_F(HistoryViewModelTest, EmptyHistoryAndLoadFailures) {
    EXPECT_TRUE(open()->records().isEmpty());
    EXPECT_EQ(open()->countStatusText(), QStringLiteral("0 / 0 件を表示中"));

    save(60);
    const auto model = open();
    test::RawSqlite other(path());
    // While the other connection holds SQLite's exclusive lock, the model cannot read its second
    // page.
    other.exec(QStringLiteral("BEGIN EXCLUSIVE;"));
    model->loadMore();
    EXPECT_EQ(model->loadErrorMessage(), QStringLiteral("履歴の読み込みに失敗しました"));
    EXPECT_EQ(model->records().size(), 50) << "the loaded rows stay";
    other.exec(QStringLiteral("ROLLBACK;"));
    // A failed page is not skipped: the same call after the lock is gone fetches the remaining 10
    // rows and clears the message.
    model->loadMore();
    EXPECT_EQ(model->loadErrorMessage(), std::nullopt);
    EXPECT_EQ(model->records().size(), 60);

    // A failed loadInitial() differs from a failed loadMore(): it empties the list and sets the
    // total to 0, where loadMore() keeps the rows it had.
    database_.close();
    model->loadInitial();
    EXPECT_TRUE(model->records().isEmpty());
    EXPECT_EQ(model->totalCount(), 0);
    EXPECT_EQ(model->loadErrorMessage(), QStringLiteral("履歴の読み込みに失敗しました"));
}

TEST_F(HistoryViewModelTest, WhatTheDetailLetsTheUserSaveAndApprove) {
    save(1);
    SessionRecord unprocessed;
    unprocessed.id = QStringLiteral("bare");
    unprocessed.createdAt = QDateTime::currentDateTimeUtc();
    unprocessed.rawText = QStringLiteral("only raw");
    // Three spaces make a text that is not empty but still counts as nothing to approve.
    unprocessed.processedText = QStringLiteral("   ");
    unprocessed.status = QStringLiteral("completed");
    database_.saveSession(unprocessed);
    const auto model = open();

    // Nothing is selected yet, so neither action is offered.
    EXPECT_FALSE(model->canSaveCorrection());
    EXPECT_FALSE(model->canApproveProcessedText());
    model->select(recordNamed(*model, QStringLiteral("d1")));
    // With no correction stored, the draft starts as the processed text, and that is also the
    // baseline it is compared with.
    EXPECT_EQ(model->correctionDraft(), QStringLiteral("processed 1"));
    EXPECT_FALSE(model->canSaveCorrection()) << "equal to the baseline";
    EXPECT_TRUE(model->canApproveProcessedText());
    model->setCorrectionDraft(QStringLiteral("  \n"));
    EXPECT_FALSE(model->canSaveCorrection()) << "white space only";
    // The two checks treat white space differently: a draft of only white space is refused, but
    // the comparison with the baseline is exact and does not trim.
    model->setCorrectionDraft(QStringLiteral("processed 1 "));
    EXPECT_TRUE(model->canSaveCorrection()) << "a trailing space is a change";
    model->saveCorrection();
    // Reading the row back from the database shows that the trailing space was stored as typed.
    EXPECT_EQ(database_.fetchSession(QStringLiteral("d1"))->correctedText,
              QStringLiteral("processed 1 "));
    EXPECT_EQ(model->correctionMessage(), QStringLiteral("修正を保存しました"));
    EXPECT_FALSE(model->correctionMessageIsError());
    EXPECT_EQ(recordNamed(*model, QStringLiteral("d1")).correctedText,
              QStringLiteral("processed 1 "))
        << "the list row shows the new state";

    model->select(recordNamed(*model, QStringLiteral("bare")));
    EXPECT_EQ(model->correctionMessage(), std::nullopt) << "another selection clears it";
    EXPECT_EQ(model->correctionDraft(), QStringLiteral("   ")) << "the processed text";
    EXPECT_FALSE(model->canApproveProcessedText());
    model->approveProcessedText(); // the database refuses it as well
    EXPECT_EQ(model->correctionMessage(), QStringLiteral("修正の保存に失敗しました"));
    EXPECT_TRUE(model->correctionMessageIsError());

    model->dismissDetail();
    EXPECT_EQ(model->selectedRecord(), std::nullopt);
    EXPECT_EQ(model->correctionDraft(), QString());
    EXPECT_EQ(model->correctionMessage(), std::nullopt);
    EXPECT_FALSE(model->correctionMessageIsError());
}

TEST_F(HistoryViewModelTest, ApprovalClearingAndAFailureBetweenLoadAndSave) {
    save(2);
    const auto model = open();
    model->select(recordNamed(*model, QStringLiteral("d2")));
    model->approveProcessedText();
    EXPECT_EQ(model->correctionMessage(), QStringLiteral("整形結果を正解として登録しました"));
    // selectedRecord() follows each write without a new select(), here after the approval and
    // below after the clearing.
    EXPECT_EQ(model->selectedRecord()->labelSource, QStringLiteral("explicit_approval"));
    model->clearCorrection();
    EXPECT_EQ(model->correctionMessage(), QStringLiteral("登録した正解を削除しました"));
    EXPECT_EQ(model->selectedRecord()->correctedText, std::nullopt);

    // The row goes away behind the browser's back (another program, a prune).
    model->setCorrectionDraft(QStringLiteral("new text"));
    // The temporary connection lasts for this one statement. The model is not told of the change
    // and still holds d2 as its selection.
    test::RawSqlite(path()).exec(QStringLiteral("DELETE FROM sessions WHERE id = 'd2';"));
    // This copy lets the whole list be compared after the failed save. The failure must leave the
    // rows, the selection and the typed draft as they were.
    const QList<SessionRecord> before = model->records();
    model->saveCorrection();
    EXPECT_EQ(model->correctionMessage(), QStringLiteral("修正の保存に失敗しました"));
    EXPECT_TRUE(model->correctionMessageIsError());
    EXPECT_EQ(model->correctionDraft(), QStringLiteral("new text"));
    EXPECT_EQ(model->selectedRecord()->id, QStringLiteral("d2"));
    EXPECT_EQ(model->records(), before);
}

TEST_F(HistoryViewModelTest, FieldsAnnounceOnlyRealChanges) {
    save(1);
    const auto model = open();
    int drafts = 0;
    int selections = 0;
    int totals = 0;
    int records = 0;
    QObject::connect(model.get(), &HistoryViewModel::correctionDraftChanged, [&] { ++drafts; });
    QObject::connect(model.get(), &HistoryViewModel::selectedRecordChanged, [&] { ++selections; });
    QObject::connect(model.get(), &HistoryViewModel::totalCountChanged, [&] { ++totals; });
    QObject::connect(model.get(), &HistoryViewModel::recordsChanged, [&] { ++records; });
    // The draft is already empty after opening, so setting it to empty again is no change.
    model->setCorrectionDraft(QString());
    EXPECT_EQ(drafts, 0);
    model->dismissDetail();
    EXPECT_EQ(selections, 1) << "the selection always announces";
    // The reload finds the same single row: the total stays 1 and is silent, while the list
    // announces itself even though its content is equal.
    model->loadInitial();
    EXPECT_EQ(totals, 0);
    EXPECT_EQ(records, 1);
}

} // namespace
} // namespace pemroy
