#include "platform/support/resource_bundle.h"

#include <QDir>

#include <gtest/gtest.h>

namespace pemroy {
namespace {

// Every key shipped in one language is shipped in all six, so no text silently falls back to
// Japanese in one interface language only.
TEST(StringTablesTest, EveryLanguageHasEveryKey) {
    const ResourceBundle resources(ResourceBundle::compiledRootPath());
    const QStringList languages = {QStringLiteral("ja"),      QStringLiteral("en"),
                                   QStringLiteral("zh-Hans"), QStringLiteral("zh-Hant"),
                                   QStringLiteral("ko"),      QStringLiteral("es")};
    QSet<QString> allKeys;
    QHash<QString, QSet<QString>> keysByLanguage;
    for (const QString& language : languages) {
        const std::optional<QString> path =
            resources.pathForResource(language, QStringLiteral("lproj"));
        ASSERT_TRUE(path.has_value()) << language.toStdString();
        const QStringList keys = resources.open(*path).keys();
        keysByLanguage.insert(language, QSet<QString>(keys.begin(), keys.end()));
        allKeys.unite(keysByLanguage.value(language));
    }
    EXPECT_FALSE(allKeys.isEmpty());
    for (const QString& language : languages) {
        for (const QString& key : allKeys) {
            EXPECT_TRUE(keysByLanguage.value(language).contains(key))
                << language.toStdString() << " lacks " << key.toStdString();
        }
    }
}

} // namespace
} // namespace pemroy
