// The diagnostics report promises to hold no dictated text, vocabulary, clipboard contents or
// paths: after a whole dictation with a mention and a vocabulary term, none of them is in it.
#include "app/dictation_test_rig.h"
#include "core/coding/settings_keys.h"
#include "core/diagnostics/diagnostics_collector.h"
#include "core/diagnostics/diagnostics_formatter.h"
#include "core/mention/git_fixture.h"
#include "core/processing/correction/phonetic_term_corrector.h"
#include "core/storage/settings_store.h"
#include "ui/mention/mention_panel_controller.h"

#include <QKeyEvent>

#include <gtest/gtest.h>

namespace pemroy::test {
namespace {

constexpr quint32 kAtKeyCode = 19;
constexpr quint32 kShift = 0x200;

// Made-up words that the report has no reason of its own to contain, so finding one means that
// user data got into it.
const QString kRepositoryName = QStringLiteral("sentinelrepoqz");
const QString kFileName = QStringLiteral("sentinelfilezq");
const QString kSpokenWord = QStringLiteral("sentinelwordqx");
const QString kClipboardText = QStringLiteral("sentinelclipxw");
// The term and its misheard form differ in one letter, y against i, and in the capital, which
// makes them a pair for the phonetic corrector to match.
const QString kTerm = QStringLiteral("Quokkazyx");
const QString kMisheard = QStringLiteral("quokkazix");

class DiagnosticsPrivacyTest : public ::testing::Test {
protected:
    void SetUp() override {
        const QString root = git.makeRepository(kRepositoryName);
        GitFixture::write(root, QStringLiteral("docs/") + kFileName + QStringLiteral(".md"));
        repository = GitFixture::repository(root);
        // Written through a separate store on the same defaults before the launch, so the program
        // starts with the repository and the term already in place.
        SettingsStore settings(*rig.platformScope->defaults, rig.events);
        settings.setMentionRepositories({repository});
        settings.addVocabularyTerm(kTerm, std::nullopt);
        rig.platformScope->defaults->setBool(settings_keys::saveHistory, true);
        simPasteboard().setText(kClipboardText);
        rig.launch();
        ASSERT_EQ(rig.state(), DictationState::ready);
    }

    // A cast to a reference throws std::bad_cast when the coordinator holds another kind of panel,
    // so callers need no null check.
    MentionPanelController& panel() {
        return dynamic_cast<MentionPanelController&>(
            rig.orchestrator->mentionCoordinator().panel());
    }

    // Collects afresh on each call, from the settings, history file and log that the running
    // program uses, and formats the result in the given language.
    QString report(DisplayLanguage language) {
        Database history(Database::filePathIn(rig.platformScope->dataDirectory));
        const SettingsStore settings(*rig.platformScope->defaults, rig.events);
        const SystemFactsReader facts;
        const Platform& platform = *rig.platformScope;
        const DiagnosticsCollector collector(
            {settings, history, &rig.program->hotkeys, rig.program->permissions,
             *platform.speechEngine, *platform.languageModel, facts, platform.logStore.get()});
        // The time passed in lies one second ahead of the clock, so what has been logged so far is
        // earlier than it.
        QCoro::Task<DiagnosticsInfo> task =
            collector.collect(QDateTime::currentDateTimeUtc().addSecs(1));
        EXPECT_TRUE(spinUntilReady(task));
        const DiagnosticsInfo info = resultOf(task);
        // A report without log lines would hold no sentinel either, and the search would prove
        // nothing.
        EXPECT_GT(info.logs.lines.size(), 10);
        const Localizer localizer(*platform.resources, *platform.defaults, *platform.languages);
        return DiagnosticsFormatter(localizer).format(info, language);
    }

    DictationRig rig;
    GitFixture git;
    RegisteredRepository repository;
};

TEST_F(DiagnosticsPrivacyTest, TheReportHoldsNoTextVocabularyOrPath) {
    rig.setLiveWords({kSpokenWord});
    ASSERT_TRUE(rig.startRecording());
    ASSERT_TRUE(rig.speak(1.0));
    rig.setLiveWords({kMisheard});
    simHotkeys().press(kAtKeyCode, kShift);
    simHotkeys().release(kAtKeyCode, kShift);
    ASSERT_TRUE(rig.waitFor(DictationState::mentionSelecting));
    ASSERT_TRUE(spinUntil(
        [this] { return panel().isVisible() && !panel().model().candidates().isEmpty(); }));
    // The file is found by its name on the tab of all files, and Return is handed straight to the
    // panel, so the choice does not depend on which window has the keyboard focus.
    panel().model().setTab(MentionPaletteModel::Tab::allFiles);
    panel().model().setQuery(kFileName);
    const QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    panel().handleKey(enter);
    ASSERT_TRUE(rig.waitFor(DictationState::recording));
    // Points the rig at the newest recognition before more speech is played; the one it noted
    // earlier belongs to the part before the mention.
    rig.liveRecognition = simSpeechEngine().latestRecognition();
    ASSERT_TRUE(rig.speak(1.0));
    rig.press();
    rig.release();
    ASSERT_TRUE(rig.waitForEnd());
    // Shows that the word really went through the dictation; otherwise its absence from the report
    // would mean nothing.
    ASSERT_TRUE(rig.fieldText().contains(kSpokenWord)) << rig.fieldText().toStdString();
    // The corrector's detailed match line, which names the word and the term it matched.
    const Platform& platform = *rig.platformScope;
    // Run directly, so that a match is attempted whether or not the dictation led to one. The
    // return value is dropped, as only the logging matters here.
    PhoneticTermCorrector::apply(
        PhoneticTermCorrector::makeTerms({kTerm}, *platform.naturalLanguage), kMisheard,
        *platform.naturalLanguage, true);

    QStringList sentinels = {kRepositoryName, kFileName, kSpokenWord,    kClipboardText,
                             kTerm,           kMisheard, repository.path};
    // The added slash makes this match paths below the home directory. A home of "/" is left out,
    // since the sentinel would become "//", which is part of ordinary web addresses.
    if (QDir::homePath().size() > 1) {
        sentinels.append(QDir::homePath() + QLatin1Char('/'));
    }
    for (const DisplayLanguage language : {DisplayLanguage::japanese, DisplayLanguage::english}) {
        const QString text = report(language);
        for (const QString& sentinel : sentinels) {
            // Case is ignored so that a term still counts as found when it was written in lower
            // case, such as quokkazyx for Quokkazyx.
            EXPECT_FALSE(text.contains(sentinel, Qt::CaseInsensitive))
                << sentinel.toStdString() << " in\n"
                << text.toStdString();
        }
    }
}

} // namespace
} // namespace pemroy::test
