#include "platform/support/resource_bundle.h"

#include <gtest/gtest.h>

namespace pemroy {
namespace {

// On Linux the speech model comes as a Debian package, never as a download: every text that
// tells the user the model is missing names the package to install, in every language.
TEST(SpeechModelTextsTest, MissingModelTextsNameThePackageInEveryLanguage) {
    const ResourceBundle resources(ResourceBundle::compiledRootPath());
    const QStringList keys = {QStringLiteral("dictation.alert.speechModelMissing.body"),
                              QStringLiteral("stt.error.modelNotInstalled"),
                              QStringLiteral("onboarding.speechModel.error.generic")};
    for (const QString& language :
         {QStringLiteral("ja"), QStringLiteral("en"), QStringLiteral("zh-Hans"),
          QStringLiteral("zh-Hant"), QStringLiteral("ko"), QStringLiteral("es")}) {
        const std::optional<QString> path =
            resources.pathForResource(language, QStringLiteral("lproj"));
        ASSERT_TRUE(path.has_value()) << language.toStdString();
        const Bundle table = resources.open(*path);
        for (const QString& key : keys) {
            EXPECT_TRUE(table.localizedString(key, QString())
                            .contains(QStringLiteral("pocketsphinx-en-us")))
                << language.toStdString() << " " << key.toStdString();
        }
    }
}

} // namespace
} // namespace pemroy
