// Registering repositories for file mentions against a real INI file, over folders made at
// test time: what is stored, under which name, and what is refused without a write.
#include "core/coding/settings_keys.h"
#include "core/settings/mention_repository_settings.h"
#include "support/scoped_platform.h"
#include "support/texts.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace pemroy {
namespace {

// Each test gets its own settings file and its own folder tree. Results are checked in two places,
// in the settings object under test and through a second reader opened on the same file.
class MentionRepositorySettingsTest : public ::testing::Test {
protected:
    // A folder under the test's own folder; with `git` "folder" or "file", it holds that
    // kind of ".git" entry.
    QString folder(const QString& relative, const char* git = nullptr) const {
        const QString path = dir_.filePath(relative);
        // mkpath also creates missing parents and succeeds when the folder exists, so a test may
        // ask for the same folder twice.
        QDir().mkpath(path);
        // The QByteArray makes this a comparison of text; two char pointers would be compared by
        // address. Any other non-null value produces the file form.
        if (git != nullptr && QByteArray(git) == "folder") {
            QDir().mkpath(QDir(path).filePath(QStringLiteral(".git")));
        } else if (git != nullptr) {
            // A linked git worktree has a file named .git that points to the real directory. The
            // path written here is not created by the test, and the folder is still expected to
            // register.
            QFile file(QDir(path).filePath(QStringLiteral(".git")));
            EXPECT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("gitdir: /elsewhere/.git/worktrees/x\n");
        }
        return path;
    }
    static QUrl url(const QString& path) { return QUrl::fromLocalFile(path); }

    // What a restarted program reads.
    QList<RegisteredRepository> stored() const {
        // Opens its own defaults and store on the settings path instead of asking store_, so a
        // change kept only in the objects under test would not show up here.
        UserDefaults defaults(platform_.settingsPath());
        ApplicationEvents events;
        return SettingsStore(defaults, events).mentionRepositories();
    }
    QByteArray storedFileBytes() const {
        QFile file(platform_.settingsPath());
        // A file that cannot be opened gives an empty array.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    QString notARepository() const {
        return test::text(QStringLiteral("settings.coding.repository.notARepository"));
    }

    test::ScopedPlatform platform_;
    QTemporaryDir dir_;
    ApplicationEvents events_;
    SettingsStore store_{*platform_->defaults, events_};
    Localizer localizer_{*platform_->resources, *platform_->defaults, *platform_->languages};
};

TEST_F(MentionRepositorySettingsTest, WhatEachFolderRegistersAs) {
    const QString app = folder(QStringLiteral("app"), "folder");
    // Gets no .git of its own. It serves twice below: as a step in the "sub/.." spelling of app,
    // and as a folder that must be refused because its parent being a repository is not enough.
    folder(QStringLiteral("app/sub"));
    const QString worktree = folder(QStringLiteral("worktree"), "file");
    const QString plain = folder(QStringLiteral("plain"));
    struct Case {
        const char* name;
        QUrl url;
        // The entries stored afterwards, as (path, name); empty: nothing stored.
        QList<std::pair<QString, QString>> entries;
        bool refused;
    };
    // Spellings of one folder must be reduced to one path before storing: "app/", "app/." and
    // "app/sub/.." all become the path of app, with the last component as the name. A refused
    // address stores nothing and leaves the message.
    const Case cases[] = {
        {".git folder", url(app), {{app, QStringLiteral("app")}}, false},
        {"trailing slash", url(app + QLatin1Char('/')), {{app, QStringLiteral("app")}}, false},
        {"dot", url(app + QStringLiteral("/.")), {{app, QStringLiteral("app")}}, false},
        {"dot dot", url(app + QStringLiteral("/sub/..")), {{app, QStringLiteral("app")}}, false},
        {".git file (worktree)", url(worktree), {{worktree, QStringLiteral("worktree")}}, false},
        {"no .git", url(plain), {}, true},
        {"a folder inside a repository", url(app + QStringLiteral("/sub")), {}, true},
        {"a web address", QUrl(QStringLiteral("http://example.com/app")), {}, true},
    };
    for (const Case& c : cases) {
        // Each case starts with no stored list and a new settings object, so neither an entry nor
        // a message from the case before can carry over.
        platform_->defaults->remove(settings_keys::mentionRepositories);
        MentionRepositorySettings settings(store_, localizer_);
        settings.addMentionRepository(c.url);
        QList<std::pair<QString, QString>> entries;
        for (const RegisteredRepository& repository : stored()) {
            entries.append({repository.path, repository.name});
        }
        EXPECT_EQ(entries, c.entries) << c.name;
        // The list held by the object must match what was written, after a refusal as well as
        // after a success.
        EXPECT_EQ(settings.mentionRepositories(), stored()) << c.name;
        EXPECT_EQ(settings.mentionRepositoryErrorMessage(),
                  c.refused ? std::optional<QString>(notARepository()) : std::nullopt)
            << c.name;
    }
}

TEST_F(MentionRepositorySettingsTest, OnePathOneEntryLinksAndNormalisationCountApart) {
    const QString app = folder(QStringLiteral("app"), "folder");
    const QString link = dir_.filePath(QStringLiteral("link"));
    ASSERT_TRUE(QFile::link(app, link));
    // "é" composed and decomposed: two different folder names on Linux.
    const QString composed = folder(QStringLiteral("caf\u00e9"), "folder");
    // The composed name uses the single character U+00E9, the decomposed one an e followed by
    // U+0301. They look the same, but merging them would lose one of two real folders.
    const QString decomposed = folder(QStringLiteral("cafe\u0301"), "folder");
    MentionRepositorySettings settings(store_, localizer_);
    // Six addresses give four entries: "app/" repeats app, and the last one repeats the composed
    // name. The link stays, because paths are compared without resolving links to their target.
    // Repeats are no error, so no message remains, and the entries keep the order in which they
    // were first added.
    settings.addMentionRepositories({url(app), url(app + QLatin1Char('/')), url(link),
                                     url(composed), url(decomposed), url(composed)});
    QStringList paths;
    for (const RegisteredRepository& repository : stored()) {
        paths.append(repository.path);
    }
    EXPECT_EQ(paths, (QStringList{app, link, composed, decomposed}));
    EXPECT_EQ(settings.mentionRepositoryErrorMessage(), std::nullopt);
}

TEST_F(MentionRepositorySettingsTest, TheMessageLeftIsThatOfTheLastFolder) {
    const QString a = folder(QStringLiteral("a"));
    const QString b = folder(QStringLiteral("b"), "folder");
    const QString c = folder(QStringLiteral("c"));
    MentionRepositorySettings settings(store_, localizer_);
    // One refusal does not stop the rest: a is refused, b is stored, and c is refused last, so its
    // message stays.
    settings.addMentionRepositories({url(a), url(b), url(c)});
    EXPECT_EQ(stored().size(), 1);
    EXPECT_EQ(settings.mentionRepositoryErrorMessage(), notARepository());
    // The same folders with the good one last. b is already registered, so the count stays at 1,
    // yet its success clears the message left by c.
    settings.addMentionRepositories({url(c), url(b)});
    EXPECT_EQ(settings.mentionRepositoryErrorMessage(), std::nullopt);
    EXPECT_EQ(stored().size(), 1);
}

// A refused folder's message is about that folder: a removal or another format ends it.
TEST_F(MentionRepositorySettingsTest, RemovingForgetsTheLastUsedRepositoryAndTheOldMessage) {
    MentionRepositorySettings settings(store_, localizer_);
    settings.addMentionRepositories({url(folder(QStringLiteral("one"), "folder")),
                                     url(folder(QStringLiteral("two"), "folder"))});
    const QList<RegisteredRepository> both = settings.mentionRepositories();
    ASSERT_EQ(both.size(), 2);
    // The last used repository is kept by id, so removing the other entry must leave it alone, and
    // removing this one must clear it.
    store_.setMentionLastRepositoryId(both[0].id);
    // Leaves a message behind, so that the removal below has something to clear.
    settings.addMentionRepository(url(folder(QStringLiteral("plain"))));
    ASSERT_EQ(settings.mentionRepositoryErrorMessage(), notARepository());
    settings.removeMentionRepository(both[1].id);
    EXPECT_EQ(settings.mentionRepositoryErrorMessage(), std::nullopt);
    EXPECT_EQ(store_.mentionLastRepositoryId(), both[0].id);
    settings.removeMentionRepository(both[0].id);
    EXPECT_EQ(store_.mentionLastRepositoryId(), std::nullopt);
    EXPECT_TRUE(stored().isEmpty());
    EXPECT_TRUE(settings.mentionRepositories().isEmpty());

    settings.addMentionRepository(url(folder(QStringLiteral("plain"))));
    settings.setMentionInsertFormat(MentionInsertFormat::relativePath);
    EXPECT_EQ(settings.mentionRepositoryErrorMessage(), std::nullopt);
}

// A stored list that does not decode is another registration the user may still want back:
// adding and removing write nothing and say why; the file stays byte for byte.
TEST_F(MentionRepositorySettingsTest, AnUndecodableStoredListIsNeverOverwritten) {
    // This is well-formed JSON whose id is no UUID, so it fails when the entry is decoded and not
    // when the text is parsed.
    platform_->defaults->setData(settings_keys::mentionRepositories,
                                 QByteArray(R"([{"id":"not-a-uuid","path":"/x"}])"));
    // The bytes are read straight from the file, so the defaults are synced before each reading;
    // before the second one this also brings out any write that is still pending.
    platform_->defaults->sync();
    const QByteArray before = storedFileBytes();
    MentionRepositorySettings settings(store_, localizer_);
    // The unreadable list shows as empty, so an empty list in the object does not mean that
    // nothing is stored.
    EXPECT_TRUE(settings.mentionRepositories().isEmpty());
    settings.addMentionRepository(url(folder(QStringLiteral("app"), "folder")));
    const std::optional<QString> unreadable =
        test::text(QStringLiteral("settings.coding.repository.unreadableList"));
    EXPECT_EQ(settings.mentionRepositoryErrorMessage(), unreadable);
    // The id is random and matches no entry. The removal must still report the unreadable list
    // instead of passing as a removal with nothing to do.
    settings.removeMentionRepository(QUuid::createUuid());
    EXPECT_EQ(settings.mentionRepositoryErrorMessage(), unreadable);
    platform_->defaults->sync();
    EXPECT_EQ(storedFileBytes(), before);
    // A folder that is no repository is still told as such.
    settings.addMentionRepository(url(folder(QStringLiteral("plain"))));
    // For such a folder this message takes the place of the one about the unreadable list,
    // although that list is still there.
    EXPECT_EQ(settings.mentionRepositoryErrorMessage(), notARepository());
}

TEST_F(MentionRepositorySettingsTest, TheInsertFormatIsStoredOnEveryChoice) {
    MentionRepositorySettings settings(store_, localizer_);
    // Nothing has been stored yet, so this is the default.
    EXPECT_EQ(settings.mentionInsertFormat(), MentionInsertFormat::atRelativePath);
    int changed = 0;
    QObject::connect(&settings, &MentionRepositorySettings::changed, [&] { ++changed; });
    // Choosing the value already in effect still writes it, which turns the default into an
    // explicit choice. The signal stays silent, because the value seen by observers is the same.
    settings.setMentionInsertFormat(MentionInsertFormat::atRelativePath);
    EXPECT_EQ(platform_->defaults->stringForKey(settings_keys::mentionInsertFormat),
              QStringLiteral("atRelativePath"));
    EXPECT_EQ(changed, 0);
    settings.setMentionInsertFormat(MentionInsertFormat::absolutePath);
    EXPECT_EQ(changed, 1);
    // A second reader on the same file, to check that the choice is found after a restart.
    UserDefaults restarted(platform_.settingsPath());
    EXPECT_EQ(restarted.stringForKey(settings_keys::mentionInsertFormat),
              QStringLiteral("absolutePath"));
}

} // namespace
} // namespace pemroy
