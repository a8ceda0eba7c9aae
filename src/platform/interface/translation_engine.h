#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <exception>
#include <string>

namespace pemroy {

// What the engine can do for one direction.
enum class TranslationPairStatus {
    // Translates now.
    installed,
    // Translates once its model is prepared (installed).
    supported,
    // Never translates on this system.
    unsupported,
};

// A translation that could not be made. The message is fit for the log and, for notInstalled,
// for the user (it names what to install).
class TranslationEngineError : public std::exception {
public:
    enum class Kind {
        // The direction needs a model that is not installed.
        notInstalled,
        // The engine does not translate this direction at all.
        unsupported,
        // The engine ran and failed (or did not finish in time); nothing of its output is kept.
        failed,
        // The text reads as the target language rather than the source: nothing was
        // translated.
        notInSourceLanguage,
    };

    TranslationEngineError(Kind kind, QString message);

    Kind kind() const { return kind_; }
    // The kind as the log names it.
    QString kindName() const;
    const QString& message() const { return message_; }
    const char* what() const noexcept override { return what_.c_str(); }

private:
    Kind kind_;
    QString message_;
    std::string what_;
};

// On-device translation between languages named by BCP-47 language identifiers ("en", "es",
// "zh-Hans"). Main thread only; the work itself may run elsewhere.
class TranslationEngine {
public:
    virtual ~TranslationEngine() = default;

    // The languages the engine translates from or into, installed or not.
    virtual QStringList supportedLanguages() = 0;
    // Cheap: never starts the engine.
    virtual TranslationPairStatus status(const QString& source, const QString& target) = 0;
    // Makes the direction installed; throws TranslationEngineError when it cannot.
    virtual QCoro::Task<void> prepare(QString source, QString target) = 0;
    // The whole text translated; throws TranslationEngineError.
    virtual QCoro::Task<QString> translate(QString text, QString source, QString target) = 0;
};

} // namespace pemroy
