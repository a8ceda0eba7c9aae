// The Vocabulary tab drawn offscreen and driven through its own widgets, over a real settings
// file and a real history file.
#include "core/settings/vocabulary_settings_fixture.h"
#include "core/vocabulary/vocabulary_sync_codec.h"
#include "support/render_folder.h"
#include "ui/settings/history_suggestion_sheet.h"
#include "ui/settings/settings_vocabulary_pane.h"
#include "ui/settings/vocabulary_term_table_model.h"

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QToolButton>

#include <memory>

namespace pemroy {
namespace {

using test::makeDocument;
using test::makeRule;

using test::kEditor;

// A test first puts its data in place, then calls openPane, then works widgets found by object
// name, and compares what the window shows with what stored() returns. pane_ is a member of this
// class and not of the base, so it is destroyed before the base's settings_ that it refers to.
class SettingsVocabularyPaneTest : public test::VocabularySettingsTest {
protected:
    // open() comes first because the pane is built on *settings_. The confirm callback takes the
    // place of the question box: it records each question and returns answer_ as it stands at that
    // moment, so a test can change answer_ between two clicks. A second call destroys the first
    // pane, and with it whatever a test's older references point to.
    SettingsVocabularyPane& openPane() {
        open();
        pane_ = std::make_unique<SettingsVocabularyPane>(*settings_, localizer_);
        pane_->setConfirm([this](const SettingsVocabularyPane::Confirmation& question) {
            questions_.append(question);
            return answer_;
        });
        pane_->resize(620, 720);
        pane_->show();
        settle();
        return *pane_;
    }

    // Finds a descendant by object name at any depth. A part that is missing, or is of another
    // type than T, throws with its name in the message, which ends the test there and spares the
    // callers a null check.
    template <typename T = QWidget> T& part(QWidget& window, const char* name) {
        T* found = window.findChild<T*>(QString::fromLatin1(name));
        if (found == nullptr) {
            throw std::runtime_error(std::string("no part named ") + name);
        }
        return *found;
    }
    QString textOf(QWidget& window, const char* name) { return part<QLabel>(window, name).text(); }
    static void settle() {
        // One pass may post events that only the next one handles, hence several. The loop runs
        // what is already due and does not wait, so a result that arrives later needs spinUntil.
        for (int i = 0; i < 20; ++i) {
            QApplication::processEvents();
        }
    }
    static void click(QAbstractButton& button) {
        button.click();
        settle();
    }
    static void type(QWidget& editor, const QString& text) {
        // Each character becomes a key press of its own, sent straight to the editor, so no window
        // focus is needed and one press is handled before the next goes out. The key code is 0:
        // the editor takes the text of the event.
        for (const QChar c : text) {
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QApplication::sendEvent(&editor, &press);
        }
    }
    // Keeps a picture of the window for a person to look at.
    static void render(QWidget& window, const QString& name) {
        settle();
        const QPixmap picture = window.grab();
        ASSERT_FALSE(picture.isNull());
        const QDir renders = test::renderFolder(QStringLiteral("vocabulary-renders"));
        EXPECT_TRUE(picture.save(renders.filePath(name + QStringLiteral(".png"))));
    }

    std::unique_ptr<SettingsVocabularyPane> pane_;
    QList<SettingsVocabularyPane::Confirmation> questions_;
    bool answer_ = true;
};

TEST_F(SettingsVocabularyPaneTest, ShowsTheTermSectionInTheDisplayLanguage) {
    VocabularyDocument document = makeDocument();
    document.globalVocabulary = {QStringLiteral("Kotlin")};
    document.approvedCorrectionRules = {makeRule(QStringLiteral("えーあい"), QStringLiteral("AI"))};
    document.appVocabularies = {{kEditor, QStringLiteral("Editor"), {}}};
    storeDocument(document);
    SettingsVocabularyPane& pane = openPane();

    EXPECT_EQ(part<QGroupBox>(pane, "termSection").title(), QStringLiteral("用語"));
    const QAbstractItemModel& model = *pane.termTable().model();
    EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("正しい表記"));
    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(),
              QStringLiteral("よくある誤り（任意）"));
    EXPECT_EQ(model.data(model.index(0, 0)).toString(), QStringLiteral("AI"));
    EXPECT_EQ(model.data(model.index(0, 1)).toString(), QStringLiteral("えーあい"));
    auto& picker = part<QComboBox>(pane, "scopePicker");
    // One entry is for the shared list and one for the single application in the document. The
    // shared list is selected at first and cannot be removed, so the remove button is hidden until
    // the application is picked.
    ASSERT_EQ(picker.count(), 2);
    EXPECT_EQ(picker.itemText(0), QStringLiteral("共通（すべてのアプリ）"));
    EXPECT_EQ(picker.itemText(1), QStringLiteral("Editor"));
    EXPECT_FALSE(part(pane, "removeScopeButton").isVisible());
    EXPECT_EQ(part<QPushButton>(pane, "suggestionsButton").text(), QStringLiteral("サジェスト"));
    EXPECT_EQ(part<QToolButton>(pane, "exportButton").text(), QStringLiteral("書き出す"));
    EXPECT_TRUE(textOf(pane, "usageNote").startsWith(QStringLiteral("用語は認識と整形のヒント")));
    EXPECT_FALSE(part(pane, "candidateSection").isVisible());
    EXPECT_FALSE(part(pane, "termError").isVisible());
    render(pane, QStringLiteral("vocabulary-ja"));

    picker.setCurrentIndex(1);
    settle();
    EXPECT_TRUE(part(pane, "removeScopeButton").isVisible());
    EXPECT_EQ(settings_->selectedVocabularyScope(), VocabularyScope::app(kEditor));

    // The language is written to the defaults directly and the pane is then told by hand. The
    // texts change in place: `model` and `picker` are still the objects fetched above, and the
    // selected scope has to survive the change.
    platform_->defaults->setString(settings_keys::displayLanguage, QStringLiteral("en"));
    pane.retranslate();
    EXPECT_EQ(part<QGroupBox>(pane, "termSection").title(), QStringLiteral("Terms"));
    EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("Correct Spelling"));
    EXPECT_EQ(picker.itemText(0), QStringLiteral("Shared (all apps)"));
    EXPECT_EQ(picker.currentIndex(), 1);
    EXPECT_EQ(part<QToolButton>(pane, "importButton").text(), QStringLiteral("Import"));
    render(pane, QStringLiteral("vocabulary-en"));
}

TEST_F(SettingsVocabularyPaneTest, EveryKeystrokeInTheTableIsSaved) {
    SettingsVocabularyPane& pane = openPane();
    click(part<QToolButton>(pane, "addTermButton"));
    ASSERT_EQ(settings_->termEntries().size(), 1);
    // The click on the add button leaves a cell of the new row open for typing, and its editor is
    // a QLineEdit inside the table. The pointer is used again after each save, so the test also
    // depends on a save not closing that editor.
    QLineEdit* editor = pane.termTable().findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);

    type(*editor, QStringLiteral("G"));
    EXPECT_EQ(stored().globalVocabulary, QStringList({QStringLiteral("G")}));
    type(*editor, QStringLiteral("o"));
    EXPECT_EQ(stored().globalVocabulary, QStringList({QStringLiteral("Go")}));
    EXPECT_EQ(editor->text(), QStringLiteral("Go"));

    const QModelIndex remove = pane.termModel().index(0, VocabularyTermTableModel::removeColumn);
    // The signal is emitted by hand with the index of the remove column, so the test does not
    // depend on where that cell is drawn.
    emit pane.termTable().clicked(remove);
    settle();
    EXPECT_TRUE(settings_->termEntries().isEmpty());
    EXPECT_TRUE(stored().globalVocabulary.isEmpty());
}

TEST_F(SettingsVocabularyPaneTest, RemovingAnApplicationAsksFirst) {
    VocabularyDocument document = makeDocument();
    document.appVocabularies = {{kEditor, QStringLiteral("Editor"), {QStringLiteral("Qt")}}};
    storeDocument(document);
    SettingsVocabularyPane& pane = openPane();
    part<QComboBox>(pane, "scopePicker").setCurrentIndex(1);
    settle();

    // The first answer is no, so the question is asked twice: the list must survive the no and go
    // only after the yes. The picker then drops from two entries to one, the shared list.
    answer_ = false;
    click(part<QToolButton>(pane, "removeScopeButton"));
    ASSERT_EQ(questions_.size(), 1);
    EXPECT_EQ(questions_[0].title, QStringLiteral("このアプリの用語リストを削除しますか？"));
    EXPECT_EQ(questions_[0].acceptText, QStringLiteral("削除"));
    EXPECT_TRUE(questions_[0].destructive);
    EXPECT_EQ(stored().appVocabularies.size(), 1);

    answer_ = true;
    click(part<QToolButton>(pane, "removeScopeButton"));
    EXPECT_TRUE(stored().appVocabularies.isEmpty());
    EXPECT_EQ(part<QComboBox>(pane, "scopePicker").count(), 1);
    EXPECT_FALSE(part(pane, "removeScopeButton").isVisible());
}

TEST_F(SettingsVocabularyPaneTest, AnImportIsConfirmedWithItsSummary) {
    VocabularyDocument incoming = makeDocument();
    incoming.globalVocabulary = {QStringLiteral("Go"), QStringLiteral("Rust")};
    const QString file = dir_.filePath(QStringLiteral("incoming.json"));
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(VocabularySyncCodec::encode(incoming));
    out.close();
    SettingsVocabularyPane& pane = openPane();
    VocabularyPickers pickers;
    pickers.chooseImportFile = [file](const QString&) { return std::optional<QString>(file); };
    settings_->setPickers(pickers);

    answer_ = true;
    click(part<QToolButton>(pane, "importButton"));
    ASSERT_TRUE(test::spinUntil([&] { return !questions_.isEmpty(); }));
    EXPECT_EQ(questions_[0].title, QStringLiteral("語彙設定を読み込みますか？"));
    // Go and Rust against an empty shared list make 2 added and 0 removed. The file changes
    // nothing about applications or rules, so the other counts stay 0.
    EXPECT_EQ(questions_[0].message,
              QStringLiteral("共通用語の追加 2、削除 0。アプリ別リストの追加 0、削除 0、変更 0。"
                             "訂正規則の追加 0、削除 0、変更 0。"));
    EXPECT_EQ(stored().globalVocabulary, incoming.globalVocabulary);
    EXPECT_EQ(textOf(pane, "syncMessage"),
              QStringLiteral("語彙設定を読み込みました。履歴と音声は変更していません。"));
    EXPECT_EQ(pane.termModel().rowCount(), 2);
}

// The import's question is a real modal box. While it is open nothing behind it acts, whatever
// asks: the accessibility bus runs a button's action past modality, so the tab's buttons are
// pressed that way (a second import, a new term, an export) and then the box's own Cancel. Only
// the box's buttons decide, and the tab works again once it is answered.
TEST_F(SettingsVocabularyPaneTest, NothingBehindTheImportQuestionActsUntilItIsAnswered) {
    VocabularyDocument incoming = makeDocument();
    incoming.globalVocabulary = {QStringLiteral("Go"), QStringLiteral("Rust")};
    const QString file = dir_.filePath(QStringLiteral("incoming.json"));
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(VocabularySyncCodec::encode(incoming));
    out.close();
    open();
    // The pane is built here and not by openPane, which would install the scripted answer and so
    // keep the pane's own box from appearing.
    SettingsVocabularyPane pane(*settings_, localizer_);
    pane.show();
    settle();
    int importsAsked = 0;
    int exportsAsked = 0;
    VocabularyPickers pickers;
    pickers.chooseImportFile = [&](const QString&) {
        ++importsAsked;
        return std::optional<QString>(file);
    };
    // An empty optional stands for a choice that was not made, so a press that got through would
    // show in the counter without a file being written.
    pickers.chooseExportFile = [&](const QString&, const QString&) {
        ++exportsAsked;
        return std::optional<QString>();
    };
    settings_->setPickers(pickers);
    const auto pressThroughTheBus = [](QWidget& widget) {
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&widget);
        ASSERT_NE(accessible, nullptr);
        ASSERT_NE(accessible->actionInterface(), nullptr);
        accessible->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    };
    // Runs inside each box's own event loop, once it shows, until stopped: presses the tab's
    // buttons behind the first box, then the box's button. Each press clicks a moment later, in
    // the order pressed; a question that a press behind brought up is answered too.
    const auto answerWith = [&](const QString& buttonText, bool pressBehind) {
        auto* watch = new QTimer(&pane);
        // Holds the last box that was answered, so that the tick 10 ms later does not press the
        // same box again. The QPointer turns null when the box is destroyed. The shared_ptr is
        // there because the state has to outlive this call and be changed from inside the
        // callback, whose own captures are const.
        auto answered = std::make_shared<QPointer<QMessageBox>>();
        // `answered`, `buttonText` and `pressBehind` are captured by value, since they are gone
        // once answerWith has returned; the locals of the test are taken by reference. The timer
        // is also the context of the connection, so deleting it ends the watch.
        QObject::connect(watch, &QTimer::timeout, watch, [&, answered, buttonText, pressBehind] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box == nullptr || !box->isVisible() || box == *answered) {
                return;
            }
            // The buttons behind are pressed only while no answered box is alive. A further
            // question that one of them brought up over the first would find `answered` set, so it
            // would just be answered and not start another round.
            if (pressBehind && answered->isNull()) {
                for (const char* name : {"importButton", "addTermButton", "exportButton"}) {
                    SCOPED_TRACE(name);
                    pressThroughTheBus(part(pane, name));
                }
            }
            *answered = box;
            for (QAbstractButton* button : box->buttons()) {
                if (button->text() == buttonText) {
                    pressThroughTheBus(*button);
                }
            }
        });
        watch->start(10);
        return watch;
    };

    QTimer* cancelling = answerWith(QStringLiteral("キャンセル"), true);
    click(part<QToolButton>(pane, "importButton"));
    ASSERT_TRUE(test::spinUntil([&] {
        return !settings_->showVocabularyImportConfirmation() &&
               QApplication::activeModalWidget() == nullptr;
    }));
    // A press the bus ran holds its button down until the click it makes.
    ASSERT_TRUE(test::spinUntil([&] {
        return !part<QToolButton>(pane, "importButton").isDown() &&
               !part<QToolButton>(pane, "addTermButton").isDown() &&
               !part<QToolButton>(pane, "exportButton").isDown();
    }));
    settle();
    EXPECT_EQ(importsAsked, 1) << "a second import started behind the question";
    EXPECT_EQ(exportsAsked, 0) << "an export started behind the question";
    EXPECT_EQ(pane.termModel().rowCount(), 0) << "a term was added behind the question";
    EXPECT_TRUE(stored().globalVocabulary.isEmpty()) << "not imported";
    EXPECT_TRUE(pane.isEnabled());
    EXPECT_TRUE(part(pane, "importButton").isEnabled());

    // The box's own button acts through the bus as well.
    delete cancelling;
    answerWith(QStringLiteral("読み込む"), false);
    click(part<QToolButton>(pane, "importButton"));
    ASSERT_TRUE(test::spinUntil([&] { return !stored().globalVocabulary.isEmpty(); }));
    EXPECT_EQ(stored().globalVocabulary, incoming.globalVocabulary);
    EXPECT_EQ(importsAsked, 2);
}

// The window says what a file held that the vocabulary did not take: in the question, and in
// the line the import leaves under the list.
TEST_F(SettingsVocabularyPaneTest, AnImportOfMoreTermsThanAListHoldsSaysHowManyWereLeftOut) {
    VocabularyDocument incoming = makeDocument();
    // The file starts as the codec's own encoding of a document and only its term list is
    // exchanged, so the other fields are those the codec writes.
    QJsonObject json = QJsonDocument::fromJson(VocabularySyncCodec::encode(incoming)).object();
    QJsonArray terms;
    // With a limit of 100 terms in a list, 9999 terms give 100 added and 9999 - 100 = 9899 left
    // out, the two numbers the messages below must name.
    for (int i = 1; i <= 9999; ++i) {
        terms.append(QStringLiteral("term%1").arg(i));
    }
    json.insert(QStringLiteral("globalVocabulary"), terms);
    const QString file = dir_.filePath(QStringLiteral("incoming.json"));
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(QJsonDocument(json).toJson());
    out.close();
    SettingsVocabularyPane& pane = openPane();
    VocabularyPickers pickers;
    pickers.chooseImportFile = [file](const QString&) { return std::optional<QString>(file); };
    settings_->setPickers(pickers);

    answer_ = true;
    click(part<QToolButton>(pane, "importButton"));
    ASSERT_TRUE(test::spinUntil([&] { return !questions_.isEmpty(); }));
    const QString leftOut = QStringLiteral(
        "9899個の用語は読み込んでいません。1つのリストに登録できる用語は100個までです。");
    EXPECT_EQ(questions_[0].message,
              QStringLiteral("共通用語の追加 100、削除 0。アプリ別リストの追加 0、削除 0、変更 0。"
                             "訂正規則の追加 0、削除 0、変更 0。\n") +
                  leftOut);
    EXPECT_EQ(textOf(pane, "syncMessage"),
              QStringLiteral("語彙設定を読み込みました。履歴と音声は変更していません。\n") +
                  leftOut);
    EXPECT_EQ(pane.termModel().rowCount(), 100);
}

TEST_F(SettingsVocabularyPaneTest, CandidatesShowWhenTheTabComesOnScreen) {
    // The same correction is recorded three times, which gives the 3 in the title. Of えーあいを使う and
    // AIを使う only the differing parts, えーあい and AI, make the candidate; the common ending を使う drops
    // out. This happens before the pane opens, as the candidate has to be there when the pane is
    // first shown.
    for (int i = 0; i < 3; ++i) {
        label(QStringLiteral("d%1").arg(i), QStringLiteral("えーあいを使う"),
              QStringLiteral("AIを使う"), std::nullopt, QStringLiteral("ja-JP"),
              QStringLiteral("general"), i);
    }
    SettingsVocabularyPane& pane = openPane();
    ASSERT_TRUE(part(pane, "candidateSection").isVisible());
    EXPECT_EQ(part<QGroupBox>(pane, "candidateSection").title(), QStringLiteral("見つかった候補"));
    EXPECT_EQ(textOf(pane, "candidateTitle"),
              QStringLiteral("「えーあい」を3回、「AI」に直しています"));
    EXPECT_EQ(textOf(pane, "candidateScope"), QStringLiteral("対象: 共通（すべてのアプリ）"));
    render(pane, QStringLiteral("vocabulary-candidates"));

    click(part<QPushButton>(pane, "candidateAdd"));
    EXPECT_FALSE(part(pane, "candidateSection").isVisible());
    EXPECT_EQ(textOf(pane, "learningMessage"), QStringLiteral("用語リストに追加しました"));
    EXPECT_EQ(stored().globalVocabulary, QStringList({QStringLiteral("AI")}));
    EXPECT_EQ(pane.termModel().rowCount(), 1);
}

TEST_F(SettingsVocabularyPaneTest, TheSuggestionSheetAsksAndOffersItsProposals) {
    SettingsVocabularyPane& pane = openPane();
    // The two proposals differ on purpose: the first has a mistaken form, two pieces of evidence
    // and a rationale, and the second has none of these. The row checks below rest on those
    // differences.
    scripted_.answer = {
        {QUuid::createUuid(),
         HistorySuggestionKind::exactCorrection,
         QStringLiteral("ことりん"),
         QStringLiteral("Kotlin"),
         {QStringLiteral("d1"), QStringLiteral("d2")},
         QStringLiteral("corrected twice")},
        {QUuid::createUuid(),
         HistorySuggestionKind::vocabularyHint,
         std::nullopt,
         QStringLiteral("Gradle"),
         {},
         QString()},
    };
    click(part<QPushButton>(pane, "suggestionsButton"));
    ASSERT_NE(pane.suggestionSheet(), nullptr);
    HistorySuggestionSheet& sheet = *pane.suggestionSheet();
    EXPECT_EQ(sheet.windowTitle(), QStringLiteral("サジェスト"));
    EXPECT_EQ(textOf(sheet, "scopeLine"), QStringLiteral("対象: 共通（すべてのアプリ）"));
    EXPECT_FALSE(part(sheet, "results").isVisible());

    part<QPlainTextEdit>(sheet, "promptEditor").setPlainText(QStringLiteral("build tools"));
    click(part<QPushButton>(sheet, "generateButton"));
    // The suggestions reach the settings first; settle then lets the sheet build a row for each
    // before the rows are looked up.
    ASSERT_TRUE(test::spinUntil([&] { return settings_->historySuggestions().size() == 2; }));
    settle();
    // value(0) gives a default request when the list is empty, so a request that was not sent
    // fails the comparison and does not crash the test.
    EXPECT_EQ(scripted_.requests.value(0).prompt, QStringLiteral("build tools"));
    const QList<QWidget*> rows = sheet.findChildren<QWidget*>(QStringLiteral("suggestionRow"));
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(textOf(*rows[0], "correctionLine"), QStringLiteral("ことりん \u2192 Kotlin"));
    EXPECT_EQ(textOf(*rows[0], "evidence"), QStringLiteral("根拠: 2件"));
    EXPECT_NE(rows[0]->findChild<QPushButton*>(QStringLiteral("addCorrection")), nullptr);
    // Without a mistaken form there is nothing to correct, so the hint's row has no button for it,
    // and its empty rationale gets no label.
    EXPECT_EQ(rows[1]->findChild<QPushButton*>(QStringLiteral("addCorrection")), nullptr);
    EXPECT_EQ(rows[1]->findChild<QLabel*>(QStringLiteral("rationale")), nullptr);
    render(sheet, QStringLiteral("vocabulary-suggestions"));

    // The pointers in `rows` are used for the last time here. Accepting a proposal changes the
    // list, so the remaining rows are looked up anew.
    click(part<QPushButton>(*rows[0], "addCorrection"));
    EXPECT_EQ(textOf(sheet, "suggestionMessage"), QStringLiteral("候補を用語設定へ追加しました。"));
    EXPECT_EQ(sheet.findChildren<QWidget*>(QStringLiteral("suggestionRow")).size(), 1);
    EXPECT_EQ(stored().approvedCorrectionRules.size(), 1);
    EXPECT_EQ(pane.termModel().rowCount(), 1);
}

} // namespace
} // namespace pemroy
