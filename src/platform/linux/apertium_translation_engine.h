#pragma once

#include "platform/interface/translation_engine.h"
#include "platform/linux/apertium_pipeline.h"
#include "platform/support/async/async_mutex.h"
#include "platform/support/logger.h"

#include <QDeadlineTimer>
#include <QTimer>

#include <chrono>
#include <map>
#include <memory>
#include <optional>

namespace pemroy {

// Translation by Apertium, the offline engine Debian ships. Only English and Spanish are
// packaged (apertium-eng-spa): the two directions are its modes "eng-spa" and "spa-eng". A
// direction counts as installed when its mode file exists, so asking never starts the engine.
// Every other pair is unsupported.
//
// Each text goes the way `apertium -u <mode>` takes it (the plain-text formatter, the mode's
// chain of programs, the plain-text unformatter), except that the chain stays running between
// texts, so its dictionaries are loaded once rather than for every text: the chain starts with
// a direction's first translation (or its preparation) and ends after a while without one.
// Before that, the analysers of both languages (the first programs of the two directions' chains,
// also kept running) tell whether the text reads better as the target language than as the
// source: such a text is refused rather than handed back unchanged. Words that neither knows
// (names, products, jargon) do not stop a translation; they pass through. The programs run
// under C.UTF-8, whatever the user's locale. One text at a time.
class ApertiumTranslationEngine : public TranslationEngine {
public:
    static constexpr std::chrono::milliseconds kTimeout_ms{30'000};
    // How long a direction's chain of programs is kept running after its last text.
    static constexpr std::chrono::milliseconds kIdleShutdown_ms{300'000};
    // The Debian package whose modes translate between English and Spanish.
    static inline const QString kPackage = QStringLiteral("apertium-eng-spa");

    struct Installation {
        // The apertium program; empty when none is installed. Its helper programs
        // (apertium-destxt, apertium-retxt, apertium-wblank-mode) lie beside it.
        QString program;
        // The folder of its installed mode files ("<mode>.mode").
        QString modesDirectory;
    };
    // The apertium program on the PATH and the modes folder of its installation.
    static Installation systemInstallation();

    // idleShutdown: how long a chain is kept running after its last text; tests shorten it.
    explicit ApertiumTranslationEngine(Installation installation = systemInstallation(),
                                       std::chrono::milliseconds timeout = kTimeout_ms,
                                       std::chrono::milliseconds idleShutdown = kIdleShutdown_ms);
    ~ApertiumTranslationEngine() override;

    QStringList supportedLanguages() override;
    TranslationPairStatus status(const QString& source, const QString& target) override;
    QCoro::Task<void> prepare(QString source, QString target) override;
    QCoro::Task<QString> translate(QString text, QString source, QString target) override;

    // The Apertium mode of a direction; none for a direction Debian does not package.
    static std::optional<QString> modeName(const QString& source, const QString& target);

    // Whether a direction's chain of programs is running now.
    bool isWarm(const QString& mode) const;

private:
    // What runs for a direction: the source language's analyser alone, which tells the words
    // it does not know, or the whole chain.
    enum class Stage { analysis, translation };

    // The engine's output for the text, which has no surrounding white space. Throws
    // notInSourceLanguage, translating nothing, when the text reads better as `target`; failed
    // when the output is empty.
    QCoro::Task<QString> run(QString source, QString target, QString text);
    // One of the helper programs over `input`, to its end; throws when it fails.
    QCoro::Task<QByteArray> filter(QString helper, QStringList arguments, QByteArray input,
                                   QDeadlineTimer deadline);
    // The mode's running programs for the stage, started when there are none; null when the
    // mode names no analyser of its own.
    QCoro::Task<ApertiumPipeline*> pipeline(QString mode, Stage stage, QDeadlineTimer deadline);
    // One formatted text through the stage's programs; empty when there are none.
    QCoro::Task<QByteArray> pass(QString mode, Stage stage, QByteArray formatted,
                                 QDeadlineTimer deadline);
    QString helperProgram(const QString& name) const;
    static QString pipelineKey(const QString& mode, Stage stage);
    void stopPipeline(const QString& key);

    Logger log_{QStringLiteral("ApertiumTranslationEngine")};
    const Installation installation_;
    const std::chrono::milliseconds timeout_;
    AsyncMutex turn_;
    // By pipelineKey(); an entry is never null.
    std::map<QString, std::unique_ptr<ApertiumPipeline>> pipelines_;
    QTimer idleShutdown_;
};

} // namespace pemroy
