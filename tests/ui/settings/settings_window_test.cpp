#include "ui/settings/settings_window.h"

#include "core/storage/settings_keys.h"
#include "support/texts.h"
#include "ui/settings/settings_engine_pane.h"
#include "ui/settings/settings_general_pane.h"
#include "ui/settings/settings_privacy_pane.h"
#include "ui/settings/settings_test_rig.h"
#include "ui/settings/settings_window_controller.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>

#include <gtest/gtest.h>

namespace pemroy {
namespace {

using namespace Qt::StringLiterals;
using test::SettingsRig;

// Every text a pane shows: labels, titles of sections, buttons and menu entries.
QStringList shownTexts(const QWidget& pane) {
    QStringList texts;
    for (const QLabel* label : pane.findChildren<QLabel*>()) {
        if (label->isVisibleTo(&pane)) {
            texts << label->text();
        }
    }
    for (const QGroupBox* box : pane.findChildren<QGroupBox*>()) {
        texts << box->title();
    }
    for (const QAbstractButton* button : pane.findChildren<QAbstractButton*>()) {
        if (button->isVisibleTo(&pane)) {
            texts << button->text();
        }
    }
    for (const QComboBox* box : pane.findChildren<QComboBox*>()) {
        for (int i = 0; i < box->count(); ++i) {
            texts << box->itemText(i);
        }
    }
    return texts;
}

bool showsText(const QWidget& pane, const QString& text) {
    const QStringList texts = shownTexts(pane);
    return std::any_of(texts.begin(), texts.end(),
                       [&text](const QString& shown) { return shown.contains(text); });
}

class SettingsWindowTest : public ::testing::Test {
protected:
    SettingsWindowController& controller() {
        if (!controller_) {
            controller_ = std::make_unique<SettingsWindowController>(rig_.windowServices());
        }
        return *controller_;
    }
    SettingsWindow& window() {
        if (!controller().window()) {
            controller().show();
            SettingsRig::settle();
        }
        return *controller().window();
    }
    QString outputFolder() const {
        const QString folder = QDir::currentPath() + u"/settings_panes"_s;
        QDir().mkpath(folder);
        return folder;
    }

    SettingsRig rig_;
    std::unique_ptr<SettingsWindowController> controller_;
};

TEST_F(SettingsWindowTest, EachTabShowsItsTextsInTwoDisplayLanguages) {
    struct Tab {
        int index;
        QStringList keys;
    };
    const Tab tabs[] = {
        {SettingsWindowController::generalTab,
         {u"settings.general.section.launch"_s, u"settings.general.launchAtLogin"_s,
          u"settings.general.showStatusItem"_s, u"settings.general.autoPaste"_s,
          u"settings.general.section.hotkey"_s, u"settings.general.inputDevice"_s,
          u"settings.general.displayLanguage"_s, u"settings.general.sttLocale"_s,
          u"settings.general.translation.sourceLanguage"_s,
          u"settings.general.translation.commitShortcut.commandEnter"_s}},
        {SettingsWindowController::engineTab,
         {u"settings.engine.section.speechRecognition"_s, u"settings.engine.appleSpeechOnDevice"_s,
          u"settings.engine.section.textFormatting"_s, u"settings.engine.formattingHint"_s}},
        {SettingsWindowController::privacyTab,
         {u"settings.privacy.section.scope"_s, u"settings.privacy.saveHistory"_s,
          u"settings.privacy.retention.label"_s, u"settings.privacy.deleteAllData"_s,
          u"settings.privacy.diagnostics.exportFile"_s}},
    };
    for (const DisplayLanguage language : {DisplayLanguage::japanese, DisplayLanguage::english}) {
        window().tabs()->setCurrentIndex(0);
        controller().viewModel()->setDisplayLanguage(language);
        for (const Tab& tab : tabs) {
            window().selectTab(tab.index);
            QWidget* pane = window().pane(tab.index);
            ASSERT_NE(pane, nullptr);
            for (const QString& key : tab.keys) {
                EXPECT_TRUE(showsText(*pane, test::text(key, language)))
                    << key.toStdString() << " in " << toRaw(language).toStdString();
            }
            const QImage image = window().grab().toImage();
            EXPECT_FALSE(image.isNull());
            image.save(outputFolder() + u"/tab%1_%2.png"_s.arg(tab.index).arg(toRaw(language)));
        }
    }
}

TEST_F(SettingsWindowTest, TabsKeepTheirOrderLabelsAndHeights) {
    rig_.platformScope->defaults->setString(settings_keys::displayLanguage, u"en"_s);
    const QStringList expected = {
        test::text(u"settings.tab.general"_s), test::text(u"settings.tab.engine"_s),
        test::text(u"settings.tab.privacy"_s), test::text(u"settings.tab.vocabulary"_s),
        test::text(u"settings.tab.coding"_s),
    };
    ASSERT_EQ(window().tabCount(), 5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(window().tabLabel(i), expected.at(i));
    }
    EXPECT_EQ(window().selectedTab(), SettingsWindowController::generalTab);
    const int generalHeight = window().height();
    window().selectTab(SettingsWindowController::engineTab);
    EXPECT_LT(window().height(), generalHeight);
    EXPECT_EQ(window().width(), SettingsWindow::kContentWidth);
    window().selectTab(SettingsWindowController::generalTab);
    EXPECT_EQ(window().height(), generalHeight);

    // Labels stay in the language of the opening; panes follow at once.
    controller().viewModel()->setDisplayLanguage(DisplayLanguage::japanese);
    EXPECT_EQ(window().tabLabel(0), expected.at(0));
    EXPECT_TRUE(showsText(*window().pane(0), test::text(u"settings.general.section.launch"_s,
                                                        DisplayLanguage::japanese)));
}

TEST_F(SettingsWindowTest, ShowingAgainKeepsTheWindowAndItsViewModel) {
    window();
    SettingsWindow* first = controller().window();
    SettingsViewModel* model = controller().viewModel();
    first->selectTab(SettingsWindowController::privacyTab);
    first->close();
    controller().show();
    EXPECT_EQ(controller().window(), first);
    EXPECT_EQ(controller().viewModel(), model);
    EXPECT_EQ(first->selectedTab(), SettingsWindowController::privacyTab);
    EXPECT_TRUE(first->isVisible());
}

TEST_F(SettingsWindowTest, GeneralPaneShowsTheRestartOfferOnlyWhileTheLanguageDiffers) {
    auto* general = qobject_cast<SettingsGeneralPane*>(window().pane(0));
    ASSERT_NE(general, nullptr);
    auto* restart = general->findChild<QAbstractButton*>(u"restartButton"_s);
    ASSERT_NE(restart, nullptr);
    EXPECT_FALSE(restart->isVisibleTo(general));
    controller().viewModel()->setDisplayLanguage(DisplayLanguage::korean);
    EXPECT_TRUE(restart->isVisibleTo(general));
    controller().viewModel()->setDisplayLanguage(controller().viewModel()->displayLanguageAtOpen());
    EXPECT_FALSE(restart->isVisibleTo(general));
}

TEST_F(SettingsWindowTest, EnginePaneOffersTheDownloadOnlyWhileTheModelIsMissing) {
    simSpeechEngine().setInstalledLocales({});
    rig_.platformScope->defaults->setString(settings_keys::sttLocale, u"en-US"_s);
    auto* engine = qobject_cast<SettingsEnginePane*>(window().pane(1));
    ASSERT_NE(engine, nullptr);
    window().selectTab(1);
    EXPECT_TRUE(engine->downloadButton()->isVisibleTo(engine));
    engine->downloadButton()->click();
    SettingsRig::settle();
    EXPECT_FALSE(engine->downloadButton()->isVisibleTo(engine));
    simSpeechEngine().latestDownload()->complete();
    ASSERT_TRUE(test::spinUntil([&] { return controller().viewModel()->speechModelInstalled(); }));
    EXPECT_TRUE(showsText(*engine, test::text(u"settings.engine.speechModel.installed"_s)
                                       .replace(u"%@"_s, u"English (US)"_s)));
}

TEST_F(SettingsWindowTest, PrivacyPaneDeletesOnlyAfterConfirmation) {
    auto* privacy = qobject_cast<SettingsPrivacyPane*>(window().pane(2));
    ASSERT_NE(privacy, nullptr);
    rig_.settings.setDismissedCorrectionPatternIds({u"abc"_s});
    auto* remove = privacy->findChild<QAbstractButton*>(u"deleteAllData"_s);
    privacy->confirmDeletion = [] { return false; };
    remove->click();
    EXPECT_TRUE(
        rig_.platformScope->defaults->hasStoredValue(settings_keys::dismissedCorrectionPatterns));
    privacy->confirmDeletion = [] { return true; };
    remove->click();
    EXPECT_FALSE(
        rig_.platformScope->defaults->hasStoredValue(settings_keys::dismissedCorrectionPatterns));
}

} // namespace
} // namespace pemroy
