#include "platform/linux/apertium_translation_engine.h"

#include "platform/support/locale.h"

#include <QCoro/QCoroProcess>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

#include <algorithm>
#include <memory>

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

TranslationEngineError timedOutError(std::chrono::milliseconds limit) {
    return failedError(QStringLiteral("The translation did not finish within %1 seconds")
                           .arg(static_cast<double>(limit.count()) / 1000.0));
}

// What is left of the time, for waits that take a duration.
std::chrono::milliseconds remaining(const QDeadlineTimer& deadline) {
    return std::chrono::milliseconds(std::max<qint64>(1, deadline.remainingTime()));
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

// The words of an analysed text and how many of them the analyser did not know.
struct WordCount {
    int words = 0;
    int unknown = 0;
};

// Reads Apertium's stream format: "^surface/analysis/...$" for each lexical unit, "*" opening
// the analysis of an unknown one, format kept in "[...]", any character escaped by "\". Only
// units with two letters or more count as words: a lone letter ("b)") tells no language.
WordCount countWords(const QByteArray& stream) {
    const QString text = QString::fromUtf8(stream);
    WordCount count;
    qsizetype index = 0;
    const auto skipTo = [&text, &index](QChar end) {
        while (index < text.size() && text.at(index) != end) {
            index += text.at(index) == u'\\' ? 2 : 1;
        }
    };
    while (index < text.size()) {
        const QChar c = text.at(index);
        if (c == u'\\') {
            index += 2;
        } else if (c == u'[') {
            skipTo(u']');
            ++index;
        } else if (c == u'^') {
            const qsizetype start = ++index;
            skipTo(u'$');
            const QString unit = text.mid(start, index - start);
            ++index;
            qsizetype slash = 0;
            while (slash < unit.size() && unit.at(slash) != u'/') {
                slash += unit.at(slash) == u'\\' ? 2 : 1;
            }
            const QStringView surface = QStringView(unit).left(slash);
            if (std::count_if(surface.begin(), surface.end(),
                              [](QChar ch) { return ch.isLetter(); }) >= 2) {
                ++count.words;
                if (slash + 1 < unit.size() && unit.at(slash + 1) == u'*') {
                    ++count.unknown;
                }
            }
        } else {
            ++index;
        }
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
    : installation_(std::move(installation)), timeout_(timeout) {
    idleShutdown_.setSingleShot(true);
    idleShutdown_.setInterval(kIdleShutdown_ms);
    QObject::connect(&idleShutdown_, &QTimer::timeout, [this] { pipelines_.clear(); });
}

ApertiumTranslationEngine::~ApertiumTranslationEngine() = default;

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
    case TranslationPairStatus::installed: {
        // Ready means running: the first text then finds the dictionaries loaded, or loading.
        const QString mode = *modeName(source, target);
        const AsyncMutex::Guard turn = co_await turn_.lock();
        idleShutdown_.start();
        const QDeadlineTimer deadline(timeout_);
        co_await pipeline(mode, Stage::analysis, deadline);
        co_await pipeline(mode, Stage::translation, deadline);
        co_return;
    }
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
    const QString translated = co_await run(*modeName(source, target), source, core);
    co_return text.left(leading) + translated.trimmed() + text.right(trailing);
}

QString ApertiumTranslationEngine::helperProgram(const QString& name) const {
    return QFileInfo(installation_.program).dir().filePath(name);
}

bool ApertiumTranslationEngine::isWarm(const QString& mode) const {
    const auto found = pipelines_.find(pipelineKey(mode, Stage::translation));
    return found != pipelines_.end() && found->second->isRunning();
}

QString ApertiumTranslationEngine::pipelineKey(const QString& mode, Stage stage) {
    return stage == Stage::analysis ? mode + QStringLiteral(" analysis") : mode;
}

void ApertiumTranslationEngine::stopPipeline(const QString& key) {
    pipelines_.erase(key);
}

QCoro::Task<QByteArray> ApertiumTranslationEngine::filter(QString helper, QStringList arguments,
                                                          QByteArray input,
                                                          QDeadlineTimer deadline) {
    const QString program = helperProgram(helper);
    // An asynchronous wait for the start does not end when the program cannot be executed: it
    // would run to the whole time limit.
    if (const QFileInfo file(program); !file.isFile() || !file.isExecutable()) {
        log_.error(QStringLiteral("apertium could not start: %{private}s is not an executable "
                                  "file"),
                   program);
        throw failedError(QStringLiteral("The translation engine could not start: %1 is not an "
                                         "executable file")
                              .arg(program));
    }
    auto process = std::make_unique<QProcess>();
    process->start(program, arguments);
    // Taken before it is tested: g++ 12 never frees a task awaited inside an if's condition.
    const bool started = co_await qCoro(*process).waitForStarted(remaining(deadline));
    if (!started) {
        log_.error(QStringLiteral("%{public}s could not start: %{public}s"), helper,
                   process->errorString());
        throw failedError(QStringLiteral("The translation engine could not start: %1")
                              .arg(process->errorString()));
    }
    process->write(input);
    process->closeWriteChannel();
    if (process->state() != QProcess::NotRunning &&
        !co_await qCoro(*process).waitForFinished(remaining(deadline))) {
        process->kill();
        process->waitForFinished(1000);
        throw timedOutError(timeout_);
    }
    const QString errors = QString::fromUtf8(process->readAllStandardError()).trimmed();
    if (process->exitStatus() != QProcess::NormalExit || process->exitCode() != 0) {
        log_.error(QStringLiteral("%{public}s failed exitCode=%{public}d stderr=%{private}s"),
                   helper, process->exitCode(), errors);
        throw failedError(QStringLiteral("The translation engine failed (exit code %1)")
                              .arg(process->exitCode()));
    }
    co_return process->readAllStandardOutput();
}

QCoro::Task<ApertiumPipeline*> ApertiumTranslationEngine::pipeline(QString mode, Stage stage,
                                                                   QDeadlineTimer deadline) {
    const QString key = pipelineKey(mode, stage);
    // Looked up, not inserted: a start that fails below must leave no empty entry behind.
    if (const auto found = pipelines_.find(key); found != pipelines_.end()) {
        if (found->second->isRunning()) {
            co_return found->second.get();
        }
        log_.error(QStringLiteral("apertium %{public}s ended between texts stderr=%{private}s"),
                   key, found->second->errorOutput());
        pipelines_.erase(found);
    }
    const QString shell = QStandardPaths::findExecutable(QStringLiteral("bash"));
    if (shell.isEmpty()) {
        throw failedError(QStringLiteral("The translation engine could not start: no bash"));
    }
    // The mode's chain as apertium itself runs it, in the form that answers each text ended by
    // a NUL at once.
    const QStringList arguments = {QStringLiteral("-z"),
                                   QDir(installation_.modesDirectory).filePath(mode + ".mode")};
    const QByteArray script =
        co_await filter(QStringLiteral("apertium-wblank-mode"), arguments, QByteArray(), deadline);
    QString chain = QString::fromUtf8(script).trimmed();
    if (stage == Stage::analysis) {
        // The chain's first program is the source language's morphological analyser.
        chain = chain.section(QStringLiteral(" | "), 0, 0).trimmed();
        if (!chain.startsWith(QLatin1String("lt-proc ")) &&
            !chain.startsWith(QLatin1String("hfst-proc "))) {
            co_return nullptr;
        }
    }
    // "-n": no marks on unknown words, as `apertium -u` asks.
    std::unique_ptr<ApertiumPipeline>& started = pipelines_[key];
    started = std::make_unique<ApertiumPipeline>(shell, chain, QStringLiteral("-n"));
    co_return started.get();
}

QCoro::Task<QByteArray> ApertiumTranslationEngine::pass(QString mode, Stage stage,
                                                        QByteArray formatted,
                                                        QDeadlineTimer deadline) {
    ApertiumPipeline* chain = co_await pipeline(mode, stage, deadline);
    if (chain == nullptr) {
        co_return QByteArray();
    }
    try {
        co_return co_await chain->translate(formatted, deadline);
    } catch (const ApertiumPipeline::Failure& failure) {
        log_.error(QStringLiteral("apertium %{public}s failed: %{public}s stderr=%{private}s"),
                   pipelineKey(mode, stage), QString::fromStdString(failure.what()),
                   chain->errorOutput());
        stopPipeline(pipelineKey(mode, stage));
        if (deadline.hasExpired()) {
            throw timedOutError(timeout_);
        }
        throw failedError(QStringLiteral("The translation engine failed: %1")
                              .arg(QString::fromStdString(failure.what())));
    }
}

QCoro::Task<QString> ApertiumTranslationEngine::run(QString mode, QString source, QString text) {
    const QDeadlineTimer deadline(timeout_);
    const AsyncMutex::Guard turn = co_await turn_.lock();
    idleShutdown_.stop();
    // Whatever happens, a chain that still runs ends once no text came for a while.
    const std::unique_ptr<QTimer, void (*)(QTimer*)> restartIdle(
        &idleShutdown_, [](QTimer* timer) { timer->start(); });

    const QByteArray formatted =
        co_await filter(QStringLiteral("apertium-destxt"), QStringList(), text.toUtf8(), deadline);
    // The engine passes words it does not know through unchanged: a text in another language
    // would come back as it went in, as if translated.
    const QByteArray analysed = co_await pass(mode, Stage::analysis, formatted, deadline);
    if (const WordCount count = countWords(analysed); 2 * count.unknown > count.words) {
        throw TranslationEngineError(
            TranslationEngineError::Kind::notInSourceLanguage,
            QStringLiteral("%1 of the text's %2 words are unknown in the language %3")
                .arg(count.unknown)
                .arg(count.words)
                .arg(source));
    }
    const QByteArray translated = co_await pass(mode, Stage::translation, formatted, deadline);
    const QByteArray output =
        co_await filter(QStringLiteral("apertium-retxt"), QStringList(), translated, deadline);
    co_return QString::fromUtf8(output);
}

} // namespace pemroy
