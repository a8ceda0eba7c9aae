#pragma once

#include "platform/interface/translation_engine.h"
#include "platform/support/logger.h"

#include <chrono>
#include <optional>

namespace pemroy {

// Translation by Apertium, the offline engine Debian ships. Only English and Spanish are
// packaged (apertium-eng-spa): the two directions are its modes "eng-spa" and "spa-eng", each
// run as `apertium -u <mode>` with the text on stdin. A direction counts as installed when its
// mode file exists, so asking never starts the engine. Every other pair is unsupported.
class ApertiumTranslationEngine : public TranslationEngine {
public:
    static constexpr std::chrono::milliseconds kTimeout_ms{30'000};
    // The Debian package whose modes translate between English and Spanish.
    static inline const QString kPackage = QStringLiteral("apertium-eng-spa");

    struct Installation {
        // The apertium program; empty when none is installed.
        QString program;
        // The folder of its installed mode files ("<mode>.mode").
        QString modesDirectory;
    };
    // The apertium program on the PATH and the modes folder of its installation.
    static Installation systemInstallation();

    explicit ApertiumTranslationEngine(Installation installation = systemInstallation(),
                                       std::chrono::milliseconds timeout = kTimeout_ms);

    QStringList supportedLanguages() override;
    TranslationPairStatus status(const QString& source, const QString& target) override;
    QCoro::Task<void> prepare(QString source, QString target) override;
    QCoro::Task<QString> translate(QString text, QString source, QString target) override;

    // The Apertium mode of a direction; none for a direction Debian does not package.
    static std::optional<QString> modeName(const QString& source, const QString& target);

private:
    // The engine's output for the text, which has no surrounding white space.
    QCoro::Task<QString> run(QString mode, QString text);

    Logger log_{QStringLiteral("ApertiumTranslationEngine")};
    const Installation installation_;
    const std::chrono::milliseconds timeout_;
};

} // namespace pemroy
