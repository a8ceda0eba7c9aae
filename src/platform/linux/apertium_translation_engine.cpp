#include "platform/linux/apertium_translation_engine.h"

#include "platform/support/locale.h"

#include <QCoro/QCoroProcess>
#include <QCoro/QCoroSignal>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

#include <csignal>
#include <memory>
#include <unistd.h>

namespace pemroy {
namespace {

struct Mode {
    const char* source;
    const char* target;
    const char* name;
};

constexpr Mode kModes[] = {
    {"en", "es", "eng-spa"},
    {"es", "en", "spa-eng"},
};

// Only a plain language identifier names an Apertium language: a script or a region (zh-Hans,
// es-419) asks for a variety that no Debian package translates.
QString plainLanguage(const QString& identifier) {
    const Locale locale(identifier);
    if (!locale.scriptCode().isEmpty() || !locale.regionCode().isEmpty()) {
        return {};
    }
    return locale.languageCode();
}

TranslationEngineError notInstalledError() {
    return TranslationEngineError(
        TranslationEngineError::Kind::notInstalled,
        QStringLiteral("Install the Debian package %1 to translate between English and Spanish")
            .arg(ApertiumTranslationEngine::kPackage));
}

TranslationEngineError unsupportedError(const QString& source, const QString& target) {
    return TranslationEngineError(
        TranslationEngineError::Kind::unsupported,
        QStringLiteral("No translation from %1 into %2 on this system").arg(source, target));
}

TranslationEngineError failedError(const QString& message) {
    return TranslationEngineError(TranslationEngineError::Kind::failed, message);
}

qsizetype leadingSpaceLength(const QString& text) {
    qsizetype index = 0;
    while (index < text.size() && text.at(index).isSpace()) {
        ++index;
    }
    return index;
}

qsizetype trailingSpaceLength(const QString& text) {
    qsizetype count = 0;
    while (count < text.size() && text.at(text.size() - 1 - count).isSpace()) {
        ++count;
    }
    return count;
}

} // namespace

ApertiumTranslationEngine::Installation ApertiumTranslationEngine::systemInstallation() {
    const QString program = QStandardPaths::findExecutable(QStringLiteral("apertium"));
    if (program.isEmpty()) {
        return {};
    }
    // The modes live beside the program's installation: <prefix>/bin/apertium and
    // <prefix>/share/apertium/modes.
    const QDir bin = QFileInfo(QFileInfo(program).canonicalFilePath()).dir();
    return {program, QDir::cleanPath(bin.filePath(QStringLiteral("../share/apertium/modes")))};
}

ApertiumTranslationEngine::ApertiumTranslationEngine(Installation installation,
                                                     std::chrono::milliseconds timeout)
    : installation_(std::move(installation)), timeout_(timeout) {}

std::optional<QString> ApertiumTranslationEngine::modeName(const QString& source,
                                                           const QString& target) {
    const QString from = plainLanguage(source);
    const QString into = plainLanguage(target);
    for (const Mode& mode : kModes) {
        if (from == QLatin1String(mode.source) && into == QLatin1String(mode.target)) {
            return QString::fromLatin1(mode.name);
        }
    }
    return std::nullopt;
}

QStringList ApertiumTranslationEngine::supportedLanguages() {
    // Both are offered whether or not the package is installed: preparing a direction then
    // says which package to install.
    return {QStringLiteral("en"), QStringLiteral("es")};
}

TranslationPairStatus ApertiumTranslationEngine::status(const QString& source,
                                                        const QString& target) {
    const std::optional<QString> mode = modeName(source, target);
    if (!mode) {
        return TranslationPairStatus::unsupported;
    }
    const bool installed =
        !installation_.program.isEmpty() && !installation_.modesDirectory.isEmpty() &&
        QFileInfo::exists(QDir(installation_.modesDirectory).filePath(*mode + ".mode"));
    return installed ? TranslationPairStatus::installed : TranslationPairStatus::supported;
}

QCoro::Task<void> ApertiumTranslationEngine::prepare(QString source, QString target) {
    switch (status(source, target)) {
    case TranslationPairStatus::installed:
        co_return;
    case TranslationPairStatus::supported:
        // Installing a Debian package needs the administrator; the message says which one.
        throw notInstalledError();
    case TranslationPairStatus::unsupported:
        throw unsupportedError(source, target);
    }
}

QCoro::Task<QString> ApertiumTranslationEngine::translate(QString text, QString source,
                                                          QString target) {
    switch (status(source, target)) {
    case TranslationPairStatus::installed:
        break;
    case TranslationPairStatus::supported:
        throw notInstalledError();
    case TranslationPairStatus::unsupported:
        throw unsupportedError(source, target);
    }
    if (text.contains(QChar(u'\0'))) {
        throw failedError(QStringLiteral("The text contains a NUL character"));
    }
    // The engine drops or adds white space at the edges of its output; the text's own
    // surroundings are kept as they were, and only what lies between them is translated.
    const qsizetype leading = leadingSpaceLength(text);
    if (leading == text.size()) {
        co_return text;
    }
    const qsizetype trailing = trailingSpaceLength(text);
    const QString core = text.mid(leading, text.size() - leading - trailing);
    const QString translated = co_await run(*modeName(source, target), core);
    co_return text.left(leading) + translated.trimmed() + text.right(trailing);
}

QCoro::Task<QString> ApertiumTranslationEngine::run(QString mode, QString text) {
    // An asynchronous wait for the start does not end when the program cannot be executed: it
    // would run to the whole time limit.
    if (const QFileInfo program(installation_.program);
        !program.isFile() || !program.isExecutable()) {
        log_.error(QStringLiteral("apertium could not start: %{private}s is not an executable "
                                  "file"),
                   installation_.program);
        throw failedError(QStringLiteral("The translation engine could not start: %1 is not an "
                                         "executable file")
                              .arg(installation_.program));
    }
    auto process = std::make_unique<QProcess>();
    process->setProgram(installation_.program);
    process->setArguments({QStringLiteral("-u"), mode});
    // apertium is a pipeline of programs under a shell: a group of its own lets the time
    // limit end all of them.
    process->setChildProcessModifier([] { ::setpgid(0, 0); });
    process->start();
    if (!co_await qCoro(*process).waitForStarted(timeout_)) {
        log_.error(QStringLiteral("apertium could not start: %{public}s"), process->errorString());
        throw failedError(QStringLiteral("The translation engine could not start: %1")
                              .arg(process->errorString()));
    }
    // The limit ends the whole group; the process then finishes like any other.
    const qint64 pid = process->processId();
    bool timedOut = false;
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, process.get(), [&timedOut, pid] {
        timedOut = true;
        ::kill(static_cast<pid_t>(-pid), SIGKILL);
    });
    limit.start(timeout_);
    process->write(text.toUtf8());
    process->closeWriteChannel();
    if (process->state() != QProcess::NotRunning) {
        co_await qCoro(process.get(), &QProcess::finished);
    }
    limit.stop();
    if (timedOut) {
        log_.error(QStringLiteral("apertium mode=%{public}s did not finish within %{public}ld ms"),
                   mode, static_cast<qint64>(timeout_.count()));
        throw failedError(QStringLiteral("The translation did not finish within %1 seconds")
                              .arg(timeout_.count() / 1000.0));
    }
    const QString errors = QString::fromUtf8(process->readAllStandardError()).trimmed();
    if (process->exitStatus() != QProcess::NormalExit || process->exitCode() != 0) {
        log_.error(QStringLiteral("apertium mode=%{public}s failed exitCode=%{public}d "
                                  "stderr=%{private}s"),
                   mode, process->exitCode(), errors);
        throw failedError(QStringLiteral("The translation engine failed (exit code %1)")
                              .arg(process->exitCode()));
    }
    co_return QString::fromUtf8(process->readAllStandardOutput());
}

} // namespace pemroy
