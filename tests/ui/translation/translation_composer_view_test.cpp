/*
 * Puts a translation composer model into one state after another and checks what its view then
 * shows: visible parts, enabled buttons, texts and room for them. The fixture runs the model on a
 * service over a simulated engine and builds one view on first use; the test on cut texts builds
 * its own views instead. Control usually runs from a change in the model or the engine, through a
 * wait until translation settles, to a look at widgets found by accessor or object name. Model and
 * engine are shared by all rows of a table, so each row has to be undone before the next.
 */
#include "core/localization/display_language.h"
#include "core/localization/localizer.h"
#include "core/translation/translation_composer_model.h"
#include "core/translation/translation_service.h"
#include "support/event_loop_spin.h"
#include "support/render_folder.h"
#include "support/scoped_platform.h"
#include "support/shown_texts.h"
#include "support/texts.h"
#include "ui/translation/translation_composer_view.h"

#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

#include <gtest/gtest.h>

namespace pemroy {
namespace {

using namespace std::chrono_literals;
using Kind = TranslationComposerStatus::Kind;

// Member order matters here: localizer_ borrows from platform_, and model_ borrows from service_,
// platform_ and localizer_, so each must be declared after what it uses. view_ comes after all of
// them and is therefore destroyed before the model it refers to.
class TranslationComposerViewTest : public ::testing::Test {
protected:
    TranslationComposerViewTest() {
        // The machine's fonts have Latin glyphs for every language; English keeps the pictures
        // readable.
        platform_->defaults->setString(QStringLiteral("displayLanguage"), QStringLiteral("en"));
    }

    // The view is built on the first call and reused afterwards, so a test can arrange the model
    // before the view exists. The two callbacks read the fields each time they run, which lets a
    // test change shortcut_ or dictationHotkey_ later without building a new view.
    TranslationComposerView& view() {
        if (!view_) {
            view_ = std::make_unique<TranslationComposerView>(
                model_, localizer_, DisplayLanguage::english, [this] { return shortcut_; },
                [this] { return dictationHotkey_; });
            QObject::connect(view_.get(), &TranslationComposerView::commitRequested,
                             [this] { ++commits_; });
            QObject::connect(view_.get(), &TranslationComposerView::copyRequested,
                             [this] { ++copies_; });
            // This view is never shown, so nothing else gives it a size before render() grabs its
            // picture.
            view_->resize(view_->sizeHint());
        }
        return *view_;
    }
    // A misspelt or removed object name fails the test here; returning false alone would let a row
    // that expects a hidden part pass. isVisibleTo() tells whether the part would appear if the
    // view were shown, whereas isVisible() is false for every child of an unshown window.
    bool shows(const char* name) {
        QWidget* part = view().findChild<QWidget*>(QString::fromLatin1(name));
        EXPECT_NE(part, nullptr) << name;
        return part != nullptr && part->isVisibleTo(&view());
    }
    // Saves the view's picture beside the test run, for a person to look at.
    void render(const char* name) {
        // Pending layout and update events have to run first, or the picture could show the
        // previous row.
        QCoreApplication::processEvents();
        const QDir renders = test::renderFolder(QStringLiteral("composer-renders"));
        EXPECT_TRUE(view().grab().save(renders.filePath(QString::fromLatin1(name) + ".png")))
            << name;
    }
    // Returns once the model has no translation waiting or running, so callers can check the
    // result at once. The engine must not be on hold, or the wait cannot end well. A failed ASSERT
    // leaves only this function, and the calling test goes on.
    void begin(const QString& source) {
        model_.beginSession(source);
        ASSERT_TRUE(test::spinUntil([this] { return !model_.isTranslationPendingOrRunning(); }));
    }

    test::ScopedPlatform platform_;
    Localizer localizer_{*platform_->resources, *platform_->defaults, *platform_->languages};
    TranslationService service_{simTranslation()};
    TranslationComposerModel model_{
        service_,
        *platform_->naturalLanguage,
        localizer_,
        [] {
            // The pair is fixed whatever the text is, which is why the tests change the engine's
            // status for "en" and "es" only.
            return std::optional<ResolvedTranslationLanguagePair>(
                {TranslationLanguage::english, TranslationLanguage::spanish});
        },
        [this](TranslationLanguage source, TranslationLanguage target) {
            return service_.prepareTranslation(source, target);
        },
        5ms};
    TranslationComposerCommitShortcut shortcut_ = TranslationComposerCommitShortcut::enter;
    QString dictationHotkey_ = QStringLiteral("Ctrl+Alt+Space");
    std::unique_ptr<TranslationComposerView> view_;
    int commits_ = 0;
    int copies_ = 0;
};

TEST_F(TranslationComposerViewTest, EveryStateOfThePanelShowsItsParts) {
    // What one state must look like. An empty statusLine means that the label has no text, and
    // buttonsEnabled covers both the insert and the copy button.
    struct Row {
        const char* name;
        std::function<void()> arrange;
        bool dictatingLabel;
        bool spinner;
        QString statusLine;
        bool banner;
        bool buttonsEnabled;
    };
    // The limit in the message is 10000, and the row that expects it starts a session with 10001
    // characters, one too many.
    const QString over =
        QStringLiteral("⚠ ") +
        localizer_.format(QStringLiteral("translationComposer.status.overLimitFormat"),
                          {QStringLiteral("10000")});
    const std::vector<Row> rows = {
        {"dictating",
         [this] {
             begin(QStringLiteral("Hello"));
             model_.setDictating(true);
         },
         true, false, QString(), false, true},
        {"translating with an earlier translation",
         [this] {
             begin(QStringLiteral("Hello"));
             // The hold starts after begin(), since begin() waits for its translation to end. The
             // second text then stays pending in the engine, so the spinner shows while the
             // buttons still work on the translation of "Hello".
             simTranslation().hold();
             model_.setSourceText(QStringLiteral("Hello again"));
             ASSERT_TRUE(test::spinUntil([] { return simTranslation().pendingCount() == 1; }));
         },
         false, true, QString(), false, true},
        {"idle with a translation", [this] { begin(QStringLiteral("Hello")); }, false, false,
         QString(), false, true},
        {"idle without a translation", [] {}, false, false, QString(), false, false},
        {"over the limit", [this] { begin(QString(10001, QLatin1Char('a'))); }, false, false, over,
         false, false},
        {"pair unresolved",
         [this] { model_.setStatus(TranslationComposerStatus::of(Kind::pairUnresolved)); }, false,
         false, QStringLiteral("⚠ ") + test::text("translationComposer.status.pairUnresolved"),
         false, false},
        {"failed",
         [this] {
             model_.setStatus(TranslationComposerStatus::failure(QStringLiteral("Engine stopped")));
         },
         false, false, QStringLiteral("⚠ Engine stopped"), false, false},
        {"model not installed",
         [this] {
             // The status has to change before the session starts, so that the session meets a
             // pair that is supported but not installed. The banner reports this, and the status
             // line stays empty.
             simTranslation().setStatus("en", "es", TranslationPairStatus::supported);
             begin(QStringLiteral("Hello"));
         },
         false, false, QString(), true, false},
    };
    // One view goes through all rows, so a part left over from an earlier state fails the row that
    // expects it hidden.
    for (const Row& row : rows) {
        row.arrange();
        view().refresh();
        render(row.name);
        EXPECT_EQ(shows("dictatingLabel"), row.dictatingLabel) << row.name;
        EXPECT_EQ(shows("translatingSpinner"), row.spinner) << row.name;
        EXPECT_EQ(view().statusLine()->text(), row.statusLine) << row.name;
        EXPECT_EQ(shows("downloadBanner"), row.banner) << row.name;
        EXPECT_EQ(view().insertButton()->isEnabled(), row.buttonsEnabled) << row.name;
        EXPECT_EQ(view().copyButton()->isEnabled(), row.buttonsEnabled) << row.name;
        EXPECT_EQ(shows("sourceLanguage"), true) << row.name;
        // Back to a fresh composer for the next row.
        simTranslation().release();
        // The release just before lets a held request finish; without it this wait would time out
        // after the translating row. The texts are cleared only after the wait, because a late
        // result could otherwise fill the translation again for the next row.
        ASSERT_TRUE(test::spinUntil([this] { return !model_.isTranslationPendingOrRunning(); }));
        simTranslation().setStatus("en", "es", TranslationPairStatus::installed);
        model_.setDictating(false);
        model_.clearSourceTextWithoutScheduling();
        model_.setTranslatedText(QString());
        model_.setStatus(TranslationComposerStatus::of(Kind::idle));
    }
}

// Every state of the composer in every display language: the panel takes the height it asks
// for when it opens, and no text of a later state needs more room than it has.
TEST_F(TranslationComposerViewTest, NoTextIsCutInAnyDisplayLanguage) {
    struct State {
        const char* name;
        std::function<void()> arrange;
    };
    const std::vector<State> states = {
        {"dictating", [this] { model_.setDictating(true); }},
        {"over the limit", [this] { begin(QString(10001, QLatin1Char('a'))); }},
        {"pair unresolved",
         [this] { model_.setStatus(TranslationComposerStatus::of(Kind::pairUnresolved)); }},
        {"failed",
         [this] {
             // The text is looked up when the state is arranged, after the loop has stored the
             // language, and not when the table is built.
             model_.setStatus(TranslationComposerStatus::failure(
                 test::text("translationComposer.error.replaceFailedCopiedInstead")));
         }},
        {"model not installed",
         [this] {
             simTranslation().setStatus("en", "es", TranslationPairStatus::supported);
             begin(QStringLiteral("Hello"));
         }},
    };
    for (const DisplayLanguage language : allDisplayLanguages()) {
        if (language == DisplayLanguage::system) {
            continue;
        }
        SCOPED_TRACE(toRaw(language).toStdString());
        // The stored setting and the language given to the view must agree, as texts come through
        // the localizer as well as from the view.
        platform_->defaults->setString(QStringLiteral("displayLanguage"), toRaw(language));
        for (const State& state : states) {
            SCOPED_TRACE(state.name);
            TranslationComposerView composer(
                model_, localizer_, language,
                [] { return TranslationComposerCommitShortcut::enter; },
                [this] { return dictationHotkey_; }, {});
            // The size is fixed before arrange() runs. In the opposite order the size hint could
            // already allow for the longer text, and the check would prove nothing.
            composer.resize(composer.sizeHint());
            composer.show();
            state.arrange();
            QCoreApplication::processEvents();
            // Joining the offending texts and comparing with an empty string makes a failure print
            // them, where a count would not.
            EXPECT_EQ(test::cutLabels(composer).join(u"\n").toStdString(), "");
            EXPECT_EQ(test::undrawableTexts(composer).join(u"\n").toStdString(), "");
            // No state here puts the engine on hold and begin() has already waited, so the reset
            // needs neither a release nor another wait.
            simTranslation().setStatus("en", "es", TranslationPairStatus::installed);
            model_.setDictating(false);
            model_.clearSourceTextWithoutScheduling();
            model_.setTranslatedText(QString());
            model_.setStatus(TranslationComposerStatus::of(Kind::idle));
        }
    }
}

TEST_F(TranslationComposerViewTest, TextsFollowTheModelAndTheCommitKey) {
    EXPECT_EQ(view().sourceEditor()->placeholderText(),
              test::text("translationComposer.source.placeholder"));
    EXPECT_EQ(view().insertButton()->text(),
              localizer_.format(QStringLiteral("translationComposer.action.insertFormat"),
                                {QStringLiteral("Enter")}));
    shortcut_ = TranslationComposerCommitShortcut::commandEnter;
    // Changing shortcut_ notifies nobody. This edit of the model makes the view ask for the
    // shortcut again, and the button then names Ctrl+Enter.
    model_.setSourceText(QStringLiteral(" "));
    EXPECT_EQ(view().insertButton()->text(),
              localizer_.format(QStringLiteral("translationComposer.action.insertFormat"),
                                {QStringLiteral("Ctrl+Enter")}));
    // The hint names the dictation hotkey as it is now.
    EXPECT_EQ(
        view().findChild<QLabel*>(QStringLiteral("hint"))->text(),
        localizer_.format(QStringLiteral("translationComposer.hint.cancelWithDictationFormat"),
                          {QStringLiteral("Ctrl+Alt+Space")}));
    dictationHotkey_ = QStringLiteral("Ctrl+Shift+F9");
    // Nothing in the model changed this time, so the view is told directly to read the hotkey
    // again.
    view().refresh();
    EXPECT_EQ(
        view().findChild<QLabel*>(QStringLiteral("hint"))->text(),
        localizer_.format(QStringLiteral("translationComposer.hint.cancelWithDictationFormat"),
                          {QStringLiteral("Ctrl+Shift+F9")}));
    model_.setDictating(true);
    EXPECT_EQ(view().findChild<QLabel*>(QStringLiteral("hint"))->text(),
              test::text("translationComposer.hint.dictating"));

    // The opposite direction: text entered in the editor must reach the model.
    view().sourceEditor()->setPlainText(QStringLiteral("typed"));
    EXPECT_EQ(model_.sourceText(), QStringLiteral("typed"));
    // click() does nothing on a disabled button, so a finished translation is needed first.
    // Dictation is still on, which leaves the buttons enabled.
    begin(QStringLiteral("Hello"));
    view().insertButton()->click();
    view().copyButton()->click();
    // One click each must give exactly one request, and neither button may set off the other's.
    EXPECT_EQ(commits_, 1);
    EXPECT_EQ(copies_, 1);
}

} // namespace
} // namespace pemroy
