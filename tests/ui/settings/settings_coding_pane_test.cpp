// The Coding tab offscreen: its texts in two display languages, relabelled at once; folders
// added through the chooser and by dropping; rows removed by their button; the format picker.
#include "core/coding/settings_keys.h"
#include "support/render_folder.h"
#include "support/scoped_platform.h"
#include "support/texts.h"
#include "ui/settings/settings_coding_pane.h"

#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace pemroy {
namespace {

// Drives a real pane, settings model and store against folders made in a temporary directory, and
// checks both what the widgets show and what the store holds. Tests act either on the widgets or
// on `settings_`, and the pane must follow in both cases. Members are built in declaration order
// and each takes references to earlier ones, so `pane_` has to stay after `settings_` and
// `localizer_`.
class SettingsCodingPaneTest : public ::testing::Test {
protected:
    SettingsCodingPaneTest() {
        pane_.resize(620, 560);
        // Replaces the folder dialog, which would block the test. The lambda reads `chosen_` at
        // the moment of the click, so a test sets it before clicking the add button; an empty list
        // plays the cancelled dialog.
        pane_.setFolderChooser([this](QWidget*, const QString& confirmText) {
            chooserConfirmTexts_.append(confirmText);
            return chosen_;
        });
    }

    QString repository(const QString& name) const {
        const QString path = dir_.filePath(name);
        // An empty `.git` directory is all that sets a repository apart from `plainFolder` here;
        // mkpath makes the named folder on the way.
        QDir().mkpath(QDir(path).filePath(QStringLiteral(".git")));
        return path;
    }
    QString plainFolder(const QString& name) const {
        const QString path = dir_.filePath(name);
        // The folder must exist, so that a refusal is due to the absent `.git` and not to a
        // missing path.
        QDir().mkpath(path);
        return path;
    }
    // What the pane shows in its labels, group titles and buttons.
    QStringList shownTexts() const {
        QStringList texts;
        for (const QLabel* label : pane_.findChildren<QLabel*>()) {
            // isVisibleTo leaves out labels hidden inside the pane, such as an error message that
            // is not showing, and does not depend on the pane itself being on screen.
            if (label->isVisibleTo(&pane_) && !label->text().isEmpty()) {
                texts.append(label->text());
            }
        }
        for (const QGroupBox* box : pane_.findChildren<QGroupBox*>()) {
            texts.append(box->title());
        }
        texts.append(pane_.addButton()->text());
        // A combo box displays just its current entry, so the entries are read from the picker one
        // by one.
        for (int i = 0; i < pane_.insertFormatPicker()->count(); ++i) {
            texts.append(pane_.insertFormatPicker()->itemText(i));
        }
        return texts;
    }
    void render(const QString& name) {
        // Lets pending layout and relabelling finish before the picture is taken. The picture is
        // saved for a person to look at and is not compared with another; failing to save it fails
        // the test.
        QApplication::processEvents();
        const QPixmap picture = pane_.grab();
        EXPECT_FALSE(picture.isNull());
        const QDir renders = test::renderFolder(QStringLiteral("settings-renders"));
        EXPECT_TRUE(picture.save(renders.filePath(name + QStringLiteral(".png"))));
    }
    void drop(const QList<QUrl>& urls) {
        // The events hold a pointer to this object and not a copy, so it must outlive both
        // sendEvent calls.
        QMimeData data;
        data.setUrls(urls);
        // In a real drag Qt delivers the drop only where the enter was accepted. Events sent
        // directly skip that rule, so the acceptance is checked here.
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton,
                              Qt::NoModifier);
        QApplication::sendEvent(&pane_, &enter);
        EXPECT_TRUE(enter.isAccepted());
        QDropEvent event(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&pane_, &event);
        EXPECT_TRUE(event.isAccepted());
    }

    test::ScopedPlatform platform_;
    QTemporaryDir dir_;
    ApplicationEvents events_;
    SettingsStore store_{*platform_->defaults, events_};
    Localizer localizer_{*platform_->resources, *platform_->defaults, *platform_->languages};
    MentionRepositorySettings settings_{store_, localizer_};
    SettingsCodingPane pane_{settings_, localizer_};
    QList<QUrl> chosen_;
    QStringList chooserConfirmTexts_;
};

TEST_F(SettingsCodingPaneTest, ShowsItsTextsInTheChosenLanguageAndRelabelsAtOnce) {
    pane_.show();
    const char* keys[] = {"settings.coding.section.mention",
                          "settings.coding.mentionHint",
                          "settings.coding.section.repositories",
                          "settings.coding.repositories.empty",
                          "settings.coding.repository.add",
                          "settings.coding.section.insertFormat",
                          "settings.coding.insertFormat.label",
                          "settings.coding.insertFormat.hint",
                          "settings.coding.insertFormat.atRelativePath",
                          "settings.coding.insertFormat.absolutePath"};
    // The second pass changes the language of a pane already showing Japanese. No events are
    // processed between the change and the reading of the texts, so relabelling has to happen
    // within setDisplayLanguage.
    for (const DisplayLanguage language : {DisplayLanguage::japanese, DisplayLanguage::english}) {
        settings_.setDisplayLanguage(language);
        const QStringList shown = shownTexts();
        for (const char* key : keys) {
            const QString expected = test::text(QString::fromUtf8(key), language);
            EXPECT_TRUE(shown.contains(expected)) << key << " in " << toRaw(language).toStdString();
        }
        render(QStringLiteral("coding-empty-") + toRaw(language));
    }
    // If both languages gave the same text, the loop above could pass without any relabelling.
    EXPECT_NE(
        test::text(QStringLiteral("settings.coding.repository.add"), DisplayLanguage::japanese),
        test::text(QStringLiteral("settings.coding.repository.add"), DisplayLanguage::english));
}

TEST_F(SettingsCodingPaneTest, FoldersComeFromTheChooserAndFromDrops) {
    settings_.setDisplayLanguage(DisplayLanguage::english);
    pane_.show();
    EXPECT_TRUE(pane_.emptyLabel()->isVisibleTo(&pane_));
    // The order matters: the refused folder comes first and the accepted one last, and no error is
    // expected afterwards. In the drop further down the refused URL comes last, and there the
    // message is expected to show.
    chosen_ = {QUrl::fromLocalFile(plainFolder(QStringLiteral("plain"))),
               QUrl::fromLocalFile(repository(QStringLiteral("first")))};
    pane_.addButton()->click();
    EXPECT_EQ(chooserConfirmTexts_,
              QStringList{test::text(QStringLiteral("settings.coding.repository.pickerPrompt"),
                                     DisplayLanguage::english)});
    EXPECT_EQ(pane_.repositoryList()->model()->rowCount(), 1);
    EXPECT_FALSE(pane_.emptyLabel()->isVisibleTo(&pane_));
    EXPECT_FALSE(pane_.errorLabel()->isVisibleTo(&pane_));

    chosen_.clear();
    pane_.addButton()->click(); // cancelled: nothing happens
    EXPECT_EQ(store_.mentionRepositories().size(), 1);

    // One repository joins the one already stored, 1 + 1 = 2; the web URL beside it is refused
    // without spooling the rest of the drop.
    drop({QUrl::fromLocalFile(repository(QStringLiteral("second"))),
          QUrl(QStringLiteral("https://example.com/repo.git"))});
    EXPECT_EQ(store_.mentionRepositories().size(), 2);
    EXPECT_TRUE(pane_.errorLabel()->isVisibleTo(&pane_));
    EXPECT_EQ(pane_.errorLabel()->text(),
              test::text(QStringLiteral("settings.coding.repository.notARepository"),
                         DisplayLanguage::english));
    render(QStringLiteral("coding-two-and-error"));
}

TEST_F(SettingsCodingPaneTest, ARowsButtonRemovesIt) {
    settings_.addMentionRepositories({QUrl::fromLocalFile(repository(QStringLiteral("one"))),
                                      QUrl::fromLocalFile(repository(QStringLiteral("two")))});
    pane_.show();
    // The list needs its layout done before visualRect can give the row's real place.
    QApplication::processEvents();
    QListView* list = pane_.repositoryList();
    const QRect row = list->visualRect(list->model()->index(0, 0));
    // The delegate works out the button's area from the row's rectangle, so there is no button
    // widget to click; the mouse events go to the list's viewport, in whose coordinates this point
    // is.
    const QPoint button = MentionRepositoryDelegate::removeButtonRect(row).center();
    for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        // The last button argument is the state after the event: left still held on the press,
        // nothing held on the release.
        QMouseEvent event(type, button, list->viewport()->mapToGlobal(button), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                          Qt::NoModifier);
        QApplication::sendEvent(list->viewport(), &event);
    }
    const QList<RegisteredRepository> left = store_.mentionRepositories();
    // Stops the test here on a wrong count, because first() below must not be called on an empty
    // list.
    ASSERT_EQ(left.size(), 1);
    EXPECT_EQ(left.first().name, QStringLiteral("two"));
    EXPECT_EQ(list->model()->rowCount(), 1);
}

// Removing the last repository leaves the empty state: its text with the add button right under
// it, and no message of a folder refused earlier.
TEST_F(SettingsCodingPaneTest, TheLastRemovalLeavesAPlainEmptyState) {
    // The plain folder comes last so that its error message is showing before the removal; the
    // ASSERT below makes sure there is a message to clear.
    settings_.addMentionRepositories({QUrl::fromLocalFile(repository(QStringLiteral("one"))),
                                      QUrl::fromLocalFile(plainFolder(QStringLiteral("plain")))});
    pane_.show();
    QApplication::processEvents();
    ASSERT_TRUE(pane_.errorLabel()->isVisibleTo(&pane_));

    settings_.removeMentionRepository(settings_.mentionRepositories().first().id);
    QApplication::processEvents();
    QLabel* empty = pane_.emptyLabel();
    EXPECT_TRUE(empty->isVisibleTo(&pane_));
    EXPECT_FALSE(pane_.errorLabel()->isVisibleTo(&pane_));
    // Neither the text nor the space around it takes the section's free height.
    EXPECT_LE(empty->height(), empty->heightForWidth(empty->width()) + 2);
    // Both edges are mapped to the pane's coordinates, since the label and the button may have
    // different parents. With the text ending at 100, the button may start at 123 at the latest.
    const int textBottom = empty->mapTo(&pane_, QPoint(0, empty->height())).y();
    const int buttonTop = pane_.addButton()->mapTo(&pane_, QPoint(0, 0)).y();
    EXPECT_LT(buttonTop - textBottom, 24) << "the button sits under the text, not mid-section";
    render(QStringLiteral("coding-empty-after-removal"));
}

TEST_F(SettingsCodingPaneTest, ThePickerStoresTheFormat) {
    pane_.show();
    QComboBox* picker = pane_.insertFormatPicker();
    EXPECT_EQ(picker->currentIndex(), 0);
    picker->setCurrentIndex(2);
    // setCurrentIndex does not emit activated, which Qt keeps for a choice made by the user, so
    // the test emits it by hand.
    emit picker->activated(2);
    // Checks the raw stored string first, then that the settings read it back as the matching enum
    // value.
    EXPECT_EQ(platform_->defaults->stringForKey(settings_keys::mentionInsertFormat),
              QStringLiteral("absolutePath"));
    EXPECT_EQ(settings_.mentionInsertFormat(), MentionInsertFormat::absolutePath);
}

} // namespace
} // namespace pemroy
