/*
 * Checks how default profiles are read for each speech locale from JSON files in a resource
 * bundle, and how the general profile is picked from a list or built when the list has none. One
 * test reads the compiled resources and expects filled lists and a silent log. The fixture points
 * the loader at a temporary directory instead, so that a test can plant broken files and see in
 * the platform's log which problems were reported.
 */
#include "app/default_profiles_loader.h"
#include "support/scoped_platform.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace pemroy {
namespace {

using L = SpeechRecognitionLocale;

TEST(DefaultProfilesLoaderTest, ShippedListsDecodeAndEachHasAGeneralProfile) {
    test::ScopedPlatform platform;
    const ResourceBundle bundle(ResourceBundle::compiledRootPath());
    const DefaultProfilesLoader::ProfilesByLocale all = DefaultProfilesLoader::loadAll(bundle);
    EXPECT_EQ(all.size(), 7);
    EXPECT_EQ(all.value(L::automatic), all.value(L::english));
    for (const L locale : allSpeechRecognitionLocales()) {
        const QList<Profile> profiles = all.value(locale);
        EXPECT_FALSE(profiles.isEmpty()) << toRaw(locale).toStdString();
        const Profile general = DefaultProfilesLoader::generalProfile(profiles, locale);
        EXPECT_TRUE(general.bundleIdentifiers.isEmpty());
        // generalProfile can also build a profile of its own, so matching the id of the first
        // entry shows that the shipped list supplies it, and in first place.
        EXPECT_EQ(general.id, profiles.first().id) << toRaw(locale).toStdString();
    }
    EXPECT_TRUE(platform->logStore->recentLines(10).isEmpty());
}

class DefaultProfilesFixture : public ::testing::Test {
protected:
    // The file is closed, and its bytes flushed, when it goes out of scope, so a load that follows
    // reads the complete content.
    void write(const QString& name, const QByteArray& bytes) {
        QFile file(dir_.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    QList<Profile> load(L locale) {
        return DefaultProfilesLoader::load(locale, ResourceBundle(dir_.path()));
    }
    QStringList logLines() const { return platform_->logStore->recentLines(10); }

    test::ScopedPlatform platform_;
    QTemporaryDir dir_;
};

TEST_F(DefaultProfilesFixture, MissingOrBrokenListsCostOnlyTheirLocale) {
    write(QStringLiteral("DefaultProfiles_ja.json"), "[]");
    // One bad entry costs the whole list: the first profile has a valid id, the second does not,
    // and the load returns nothing instead of the first profile alone.
    write(QStringLiteral("DefaultProfiles_ko.json"),
          R"([{"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","name":"A","bundleIdentifiers":[],)"
          R"("prompt":"","autoPaste":true,"preserveLineBreaks":false},)"
          R"({"id":"not a uuid","name":"B","bundleIdentifiers":[],"prompt":"","autoPaste":true,)"
          R"("preserveLineBreaks":false}])");
    write(QStringLiteral("DefaultProfiles_es.json"), "{not json");

    EXPECT_TRUE(load(L::japanese).isEmpty());
    EXPECT_TRUE(logLines().isEmpty()) << "an empty list is not a problem";

    EXPECT_TRUE(load(L::korean).isEmpty());
    ASSERT_EQ(logLines().size(), 1);
    EXPECT_TRUE(
        logLines().last().contains(QStringLiteral("DefaultProfiles_ko.json could not be read")));

    // The unparsable Spanish file and the English one that was never written bring the log from 1
    // line to 3, the English line being the last.
    EXPECT_TRUE(load(L::spanish).isEmpty());
    EXPECT_TRUE(load(L::english).isEmpty());
    ASSERT_EQ(logLines().size(), 3);
    EXPECT_TRUE(logLines().last().contains(QStringLiteral(
        "DefaultProfiles_en.json is missing; running without per-application profiles")));
}

TEST_F(DefaultProfilesFixture, BuiltGeneralProfileKeepsOneKeyPerLocale) {
    Profile appOnly;
    appOnly.id = QUuid::createUuid();
    appOnly.bundleIdentifiers = {QStringLiteral("org.example.App")};

    // A profile bound to an application does not count as general, so this list leads to the same
    // built profile as the empty one on the next line.
    const Profile first = DefaultProfilesLoader::generalProfile({appOnly}, L::japanese);
    const Profile again = DefaultProfilesLoader::generalProfile({}, L::japanese);
    const Profile english = DefaultProfilesLoader::generalProfile({}, L::english);
    EXPECT_EQ(first.name, QStringLiteral("Default"));
    EXPECT_TRUE(first.bundleIdentifiers.isEmpty());
    EXPECT_TRUE(first.prompt.isEmpty());
    EXPECT_TRUE(first.autoPaste);
    EXPECT_FALSE(first.preserveLineBreaks);
    EXPECT_FALSE(first.maxLength.has_value());
    // Key and id have to be repeatable for a locale: values drawn at random on each call would
    // differ between these two results.
    EXPECT_EQ(first.profileKey, again.profileKey);
    EXPECT_EQ(first.id, again.id);
    EXPECT_NE(first.profileKey, english.profileKey);
    EXPECT_FALSE(QUuid::fromString(first.profileKey).isNull());
}

} // namespace
} // namespace pemroy
