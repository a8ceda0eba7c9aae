// The history browser driven through its own widgets, offscreen, over a real history file.
#include "core/storage/raw_sqlite.h"
#include "support/render_folder.h"
#include "support/scoped_platform.h"
#include "support/shown_texts.h"
#include "ui/history/history_list_view.h"
#include "ui/history/history_row_view.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace pemroy {
namespace {

// Gives each test its own temporary folder, database and platform, so rows and settings written by
// one test are not there for the next. A test normally fills the database with save(), then calls
// openBrowser() and works through the widgets it finds by object name.
class HistoryBrowserTest : public ::testing::Test {
protected:
    QString path() const { return dir_.filePath(QStringLiteral("database.sqlite")); }

    // Writes rows d1 to d<count>, each one minute later than the one before, starting at 09:01
    // UTC. A higher number is therefore newer: d120 is dated 120 minutes after 09:00, at 11:00.
    // The fixed date keeps the expected row texts the same on every run.
    void save(int count) {
        for (int n = 1; n <= count; ++n) {
            SessionRecord record;
            record.id = QStringLiteral("d%1").arg(n);
            record.createdAt =
                QDateTime(QDate(2024, 5, 1), QTime(9, 0), QTimeZone::utc()).addSecs(60LL * n);
            record.rawText = QStringLiteral("raw words %1").arg(n);
            record.processedText = QStringLiteral("Processed words %1.").arg(n);
            record.targetAppBundleId = QStringLiteral("org.example.Editor");
            record.status = QStringLiteral("completed");
            database_.saveSession(record);
        }
    }

    // Opens a browser on what the database holds now. A second call replaces the first browser and
    // destroys it, so references to the old one or to its widgets must not be used afterwards.
    HistoryListView& openBrowser(DisplayLanguage language = DisplayLanguage::japanese) {
        browser_ = std::make_unique<HistoryListView>(
            std::make_unique<HistoryViewModel>(database_, localizer_, language,
                                               HistoryViewModel::kPageSize),
            localizer_, formatter_);
        browser_->show();
        QApplication::processEvents();
        return *browser_;
    }

    // A named part of a window; a missing one ends the test with its name.
    template <typename T = QWidget> static T& part(QWidget& window, const char* name) {
        T* found = window.findChild<T*>(QString::fromLatin1(name));
        // ASSERT_NE works only in functions returning void, so an exception is what stops the test
        // from here. Without it the null pointer would be dereferenced below.
        if (found == nullptr) {
            throw std::runtime_error(std::string("no part named ") + name);
        }
        return *found;
    }
    static QString text(QWidget& window, const char* name) {
        return part<QLabel>(window, name).text();
    }

    // Keeps a picture of the window for a person to look at.
    static void render(QWidget& window, const QString& name) {
        QApplication::processEvents();
        const QPixmap picture = window.grab();
        EXPECT_FALSE(picture.isNull());
        // The grabbed picture is measured in device pixels: a 560 by 480 window at a ratio of 2
        // gives 1120 by 960.
        EXPECT_EQ(picture.size(), window.size() * picture.devicePixelRatio());
        const QDir renders = test::renderFolder(QStringLiteral("history-renders"));
        EXPECT_TRUE(picture.save(renders.filePath(name + QStringLiteral(".png"))));
    }

    // The order of these members matters, since each is built from those above it: the localizer
    // takes its services from the platform, the formatter uses the localizer and the names, and
    // path() needs the folder when the database opens. Destruction runs the other way, so the
    // browser goes before the database, and the database before its folder is removed.
    test::ScopedPlatform platform_;
    QTemporaryDir dir_;
    Localizer localizer_{*platform_->resources, *platform_->defaults, *platform_->languages};
    ApplicationNames names_{{}};
    HistoryRowFormatter formatter_{localizer_, names_, QTimeZone::utc()};
    Database database_{path()};
    std::unique_ptr<HistoryListView> browser_;
};

TEST_F(HistoryBrowserTest, PagesWithTheLoadMoreButtonAndCountsInTheFooter) {
    save(120);
    HistoryListView& browser = openBrowser();
    EXPECT_EQ(browser.size(), QSize(560, 480));
    EXPECT_EQ(browser.windowTitle(), QStringLiteral("履歴"));
    // The first page holds 50 of the 120 rows, newest first, so the top row is d120 with its time
    // of 11:00.
    EXPECT_EQ(browser.rows().size(), 50);
    EXPECT_EQ(
        browser.rows().first()->texts(),
        (HistoryRowTexts{QStringLiteral("2024/05/01 11:00"), QStringLiteral("org.example.Editor"),
                         QStringLiteral("Processed words 120.")}));
    EXPECT_EQ(text(browser, "statusFooter"), QStringLiteral("50 / 120 件を表示中"));
    auto& loadMore = part<QPushButton>(browser, "loadMoreButton");
    EXPECT_TRUE(loadMore.isVisible());
    EXPECT_EQ(loadMore.text(), QStringLiteral("さらに読み込む"));
    render(browser, QStringLiteral("list"));

    loadMore.click();
    EXPECT_EQ(browser.rows().size(), 100);
    EXPECT_EQ(text(browser, "statusFooter"), QStringLiteral("100 / 120 件を表示中"));
    loadMore.click();
    // The last page brings only the remaining 20 rows. With 120 of 120 shown there is nothing left
    // to load, and the button disappears.
    EXPECT_EQ(browser.rows().size(), 120);
    EXPECT_EQ(text(browser, "statusFooter"), QStringLiteral("120 / 120 件を表示中"));
    EXPECT_FALSE(loadMore.isVisible());
}

TEST_F(HistoryBrowserTest, AnEmptyHistoryShowsTheEmptyState) {
    HistoryListView& browser = openBrowser();
    EXPECT_TRUE(part(browser, "emptyState").isVisible());
    EXPECT_EQ(text(browser, "emptyTitle"), QStringLiteral("履歴がありません"));
    EXPECT_EQ(text(browser, "emptyDescription"),
              QStringLiteral("文字起こし結果はまだ保存されていません。"));
    EXPECT_EQ(text(browser, "statusFooter"), QStringLiteral("0 / 0 件を表示中"));
    render(browser, QStringLiteral("empty"));
    part<QPushButton>(browser, "listCloseButton").click();
    EXPECT_FALSE(browser.isVisible());
}

// A history file of a newer version is left alone and the history is off: the empty list says
// so, rather than that nothing was saved yet, and no loading failed.
TEST_F(HistoryBrowserTest, AHistoryFileOfANewerVersionSaysTheHistoryIsOff) {
    save(3);
    // The fixture's own connection is closed before the version is changed, so the file is next
    // judged by the new Database below, which reads the raised number as it opens.
    database_.close();
    test::RawSqlite(path()).exec(QStringLiteral("PRAGMA user_version = 99;"));
    Database newer(path());
    ASSERT_TRUE(newer.newerSchemaVersion().has_value());
    HistoryListView browser(std::make_unique<HistoryViewModel>(newer, localizer_,
                                                               DisplayLanguage::english,
                                                               HistoryViewModel::kPageSize),
                            localizer_, formatter_);
    browser.show();
    QApplication::processEvents();
    EXPECT_TRUE(part(browser, "emptyState").isVisible());
    EXPECT_EQ(text(browser, "emptyDescription"),
              localizer_.text(QStringLiteral("settings.privacy.databaseFromNewerVersion"),
                              DisplayLanguage::english));
    EXPECT_NE(
        text(browser, "statusFooter"),
        localizer_.text(QStringLiteral("settings.history.loadFailed"), DisplayLanguage::english));
}

TEST_F(HistoryBrowserTest, LabellingAndApprovalThroughTheDetail) {
    save(3);
    HistoryListView& browser = openBrowser();
    // Rows run d3, d2, d1, so index 1 is the middle one.
    browser.rows().at(1)->click(); // d2
    HistoryDetailView* detail = browser.detailView();
    ASSERT_NE(detail, nullptr);
    EXPECT_TRUE(detail->isVisible());
    EXPECT_EQ(detail->size(), QSize(560, 560));
    EXPECT_EQ(text(*detail, "rawText"), QStringLiteral("raw words 2"));
    EXPECT_EQ(text(*detail, "processedText"), QStringLiteral("Processed words 2."));
    auto& editor = part<QPlainTextEdit>(*detail, "correctionEditor");
    // From here on this button hides the fixture's save(int) within the test, so rows have to be
    // written before this line.
    auto& save = part<QPushButton>(*detail, "saveButton");
    auto& approve = part<QPushButton>(*detail, "approveButton");
    auto& clear = part<QPushButton>(*detail, "clearButton");
    EXPECT_EQ(editor.toPlainText(), QStringLiteral("Processed words 2."));
    // The editor starts with the processed text, so there is no change to save yet, while
    // approving that text as it stands is already possible.
    EXPECT_FALSE(save.isEnabled());
    EXPECT_TRUE(approve.isEnabled());
    EXPECT_FALSE(clear.isVisible()) << "nothing to clear yet";

    editor.setPlainText(QStringLiteral("Processed words two."));
    EXPECT_TRUE(save.isEnabled());
    save.click();
    // Read back from the database rather than from the widgets, which shows that the click reached
    // the file's data and not just the display.
    EXPECT_EQ(database_.fetchSession(QStringLiteral("d2"))->correctedText,
              QStringLiteral("Processed words two."));
    EXPECT_EQ(text(*detail, "correctionMessage"), QStringLiteral("修正を保存しました"));
    EXPECT_TRUE(clear.isVisible());
    render(*detail, QStringLiteral("detail-saved"));

    // Cancelling the confirmation keeps the label; confirming removes it.
    clear.click();
    ASSERT_NE(detail->clearConfirmation(), nullptr);
    EXPECT_EQ(detail->clearConfirmation()->text(), QStringLiteral("登録した正解を削除しますか？"));
    part<QPushButton>(*detail->clearConfirmation(), "clearCancelButton").click();
    QApplication::processEvents();
    EXPECT_TRUE(database_.fetchSession(QStringLiteral("d2"))->correctedText.has_value());
    clear.click();
    // The confirmation is asked for again instead of being kept from the first click, because that
    // one was already dismissed.
    part<QPushButton>(*detail->clearConfirmation(), "clearConfirmButton").click();
    QApplication::processEvents();
    EXPECT_FALSE(database_.fetchSession(QStringLiteral("d2"))->correctedText.has_value());
    EXPECT_EQ(text(*detail, "correctionMessage"), QStringLiteral("登録した正解を削除しました"));
    EXPECT_FALSE(clear.isVisible());

    // Approval needs no edit. It is told apart from a typed correction by the label source stored
    // with the row.
    approve.click();
    EXPECT_EQ(database_.fetchSession(QStringLiteral("d2"))->labelSource,
              QStringLiteral("explicit_approval"));
    EXPECT_EQ(text(*detail, "correctionMessage"),
              QStringLiteral("整形結果を正解として登録しました"));

    part<QPushButton>(*detail, "detailCloseButton").click();
    QApplication::processEvents();
    // Closing drops the browser's detail, so the detail pointer and the button and editor
    // references taken from it are not used below this point.
    EXPECT_EQ(browser.detailView(), nullptr);
    EXPECT_FALSE(browser.viewModel().selectedRecord().has_value());

    // The list row opens the stored state next time.
    browser.rows().at(1)->click();
    ASSERT_NE(browser.detailView(), nullptr);
    // The approval made before closing counts as a label, so the newly opened detail offers to
    // clear it at once.
    EXPECT_TRUE(part<QPushButton>(*browser.detailView(), "clearButton").isVisible());
}

TEST_F(HistoryBrowserTest, AFailureBetweenLoadingAndSavingShowsTheFailure) {
    save(2);
    HistoryListView& browser = openBrowser();
    browser.rows().first()->click();
    HistoryDetailView* detail = browser.detailView();
    ASSERT_NE(detail, nullptr);
    part<QPlainTextEdit>(*detail, "correctionEditor").setPlainText(QStringLiteral("fixed"));
    // Removes the rows through a second connection while the detail is still open, so the save
    // that follows has no row to update and must report it.
    test::RawSqlite(path()).exec(QStringLiteral("DELETE FROM sessions;"));
    part<QPushButton>(*detail, "saveButton").click();
    auto& message = part<QLabel>(*detail, "correctionMessage");
    EXPECT_EQ(message.text(), QStringLiteral("修正の保存に失敗しました"));
    EXPECT_EQ(message.palette().color(QPalette::WindowText), QColor(211, 47, 47));
    // The typed text has to survive the failure, or the user would lose the correction.
    EXPECT_EQ(part<QPlainTextEdit>(*detail, "correctionEditor").toPlainText(),
              QStringLiteral("fixed"));
    render(*detail, QStringLiteral("detail-failed"));
}

// The list, its empty state and the detail with its messages, in every display language at the
// windows' own sizes: no text needs more room than it has.
TEST_F(HistoryBrowserTest, NoTextIsCutInAnyDisplayLanguage) {
    // The offending texts are joined and compared with an empty string, so a failure prints which
    // texts they are, along with the state. Pending events are handled first so the layout is up
    // to date when measured.
    const auto expectWhole = [](const QWidget& window, const char* state) {
        QApplication::processEvents();
        EXPECT_EQ(test::cutLabels(window).join(u"\n").toStdString(), "") << state;
        EXPECT_EQ(test::undrawableTexts(window).join(u"\n").toStdString(), "") << state;
    };
    for (const DisplayLanguage language : allDisplayLanguages()) {
        if (language == DisplayLanguage::system) {
            continue;
        }
        // Adds the language to each failure message within this round of the loop.
        SCOPED_TRACE(toRaw(language).toStdString());
        // Each round starts from an empty table, which the empty state needs.
        test::RawSqlite(path()).exec(QStringLiteral("DELETE FROM sessions;"));
        expectWhole(openBrowser(language), "empty");
        // Sixty rows are more than one page of 50, so the load button and a partial count are
        // measured too.
        save(60);
        // Opened anew because the browser before it was loaded while the table was empty.
        HistoryListView& browser = openBrowser(language);
        expectWhole(browser, "a page of rows");
        browser.rows().at(1)->click();
        HistoryDetailView* detail = browser.detailView();
        ASSERT_NE(detail, nullptr);
        expectWhole(*detail, "the detail");
        part<QPlainTextEdit>(*detail, "correctionEditor").setPlainText(QStringLiteral("fixed"));
        part<QPushButton>(*detail, "saveButton").click();
        expectWhole(*detail, "a saved correction");
        part<QPushButton>(*detail, "clearButton").click();
        ASSERT_NE(detail->clearConfirmation(), nullptr);
        expectWhole(*detail->clearConfirmation(), "the clearing question");
        // Cancelling keeps the detail and its correction in place for the last state.
        part<QPushButton>(*detail->clearConfirmation(), "clearCancelButton").click();
        test::RawSqlite(path()).exec(QStringLiteral("DELETE FROM sessions;"));
        // Differs from the "fixed" saved above, so there is a change to save, and the deleted rows
        // make that save fail.
        part<QPlainTextEdit>(*detail, "correctionEditor").setPlainText(QStringLiteral("again"));
        part<QPushButton>(*detail, "saveButton").click();
        expectWhole(*detail, "a failed save");
    }
}

} // namespace
} // namespace pemroy
