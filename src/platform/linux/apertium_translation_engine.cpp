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

// How well an analysed text reads in the analyser's language: its words, how many of them the
// analyser does not know or knows only as a name (a name tells no language), and how many
// readings the dictionary has for the words it knows.
struct LanguageFit {
    int words = 0;
    int unrecognised = 0;
    int readings = 0;

    // Fewer words unrecognised; between as many, the dictionary with more readings for the same
    // words ("vale" is a noun in English, and an interjection, a noun and two verb forms in
    // Spanish).
    bool readsBetterThan(const LanguageFit& other) const {
        return unrecognised != other.unrecognised ? unrecognised < other.unrecognised
                                                  : readings > other.readings;
    }
};

// The parts of one lexical unit, "surface/analysis/...", split at the slashes that are not
// escaped.
QList<QStringView> unitParts(QStringView unit) {
    QList<QStringView> parts;
    qsizetype start = 0;
    for (qsizetype index = 0; index < unit.size(); ++index) {
        if (unit.at(index) == u'\\') {
            ++index;
        } else if (unit.at(index) == u'/') {
            parts.append(unit.mid(start, index - start));
            start = index + 1;
        }
    }
    parts.append(unit.mid(start));
    return parts;
}

// Reads Apertium's stream format: "^surface/analysis/...$" for each lexical unit, "*" opening
// the analysis of an unknown one, "<np>" tagging a proper noun, format kept in "[...]", any
// character escaped by "\". Only units with two letters or more count as words: a lone letter
// ("b)") tells no language.
LanguageFit languageFit(const QByteArray& stream) {
    const QString text = QString::fromUtf8(stream);
    LanguageFit fit;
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
            const QList<QStringView> parts = unitParts(QStringView(text).mid(start, index - start));
            ++index;
            const QStringView surface = parts.constFirst();
            if (std::count_if(surface.begin(), surface.end(),
                              [](QChar ch) { return ch.isLetter(); }) < 2) {
                continue;
            }
            ++fit.words;
            const QList<QStringView> analyses = parts.mid(1);
            const bool unknown = analyses.isEmpty() || analyses.constFirst().startsWith(u'*');
            if (unknown || std::all_of(analyses.begin(), analyses.end(), [](QStringView analysis) {
                    return analysis.contains(QLatin1String("<np>"));
                })) {
                ++fit.unrecognised;
            } else {
                fit.readings += static_cast<int>(analyses.size());
            }
        } else {
            ++index;
        }
    }
    return fit;
}

// The Apertium programs fail in a locale that is not generated on the machine (one of them
// aborts while the others warn), which the user's may well be; C.UTF-8 is always there, and
// they read and write UTF-8 whatever the locale.
QProcessEnvironment programEnvironment() {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const QString& name : environment.keys()) {
        if (name.startsWith(QLatin1String("LC_")) || name == QLatin1String("LANGUAGE")) {
            environment.remove(name);
        }
    }
    environment.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    return environment;
}

// The end of what a program printed before it failed, on one line: where it says why.
QString lastWords(const QString& errors) {
    constexpr qsizetype kLongest = 300;
    QStringList lines;
    for (const QString& line : errors.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        if (!line.trimmed().isEmpty()) {
            lines.append(line.simplified());
        }
    }
    const QString said = lines.mid(std::max<qsizetype>(0, lines.size() - 2)).join(QLatin1Char(' '));
    return said.size() > kLongest ? QStringLiteral("...") + said.right(kLongest) : said;
}

// The reason of a failure, and what the programs printed about it when they did.
QString withWhatWasPrinted(const QString& reason, const QString& errors) {
    const QString said = lastWords(errors);
    return said.isEmpty() ? reason : QStringLiteral("%1: %2").arg(reason, said);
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
                                                     std::chrono::milliseconds timeout,
                                                     std::chrono::milliseconds idleShutdown)
    : installation_(std::move(installation)), timeout_(timeout) {
    idleShutdown_.setSingleShot(true);
    idleShutdown_.setInterval(idleShutdown);
    QObject::connect(&idleShutdown_, &QTimer::timeout, [this, idleShutdown] {
        if (!pipelines_.empty()) {
            log_.info(QStringLiteral("apertium stopped: no text for %{public}s s"),
                      QString::number(static_cast<double>(idleShutdown.count()) / 1000.0));
            pipelines_.clear();
        }
    });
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
        // Each text is read by the other language's analyser too.
        if (status(target, source) == TranslationPairStatus::installed) {
            co_await pipeline(*modeName(target, source), Stage::analysis, deadline);
        }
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
    const QString translated = co_await run(source, target, core);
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
    process->setProcessEnvironment(programEnvironment());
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
        throw failedError(
            withWhatWasPrinted(QStringLiteral("The translation engine failed (%1 exit code %2)")
                                   .arg(helper)
                                   .arg(process->exitCode()),
                               errors));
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
        // Its first program to end says how it ended: a normal end is no failure (the chain is
        // started again below); a crash or a failure is.
        const std::optional<int> status = found->second->endStatus();
        if (status == 0) {
            log_.info(QStringLiteral("apertium %{public}s ended between texts; starting it again"),
                      key);
        } else {
            log_.error(QStringLiteral("apertium %{public}s ended between texts status=%{public}s "
                                      "stderr=%{private}s"),
                       key, status ? QString::number(*status) : QStringLiteral("killed"),
                       found->second->errorOutput());
        }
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
    started = std::make_unique<ApertiumPipeline>(shell, chain, QStringLiteral("-n"),
                                                 programEnvironment());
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
        const QString errors = chain->errorOutput();
        log_.error(QStringLiteral("apertium %{public}s failed: %{public}s stderr=%{private}s"),
                   pipelineKey(mode, stage), QString::fromStdString(failure.what()), errors);
        stopPipeline(pipelineKey(mode, stage));
        if (deadline.hasExpired()) {
            throw timedOutError(timeout_);
        }
        throw failedError(withWhatWasPrinted(QStringLiteral("The translation engine failed: %1")
                                                 .arg(QString::fromStdString(failure.what())),
                                             errors));
    }
}

QCoro::Task<QString> ApertiumTranslationEngine::run(QString source, QString target, QString text) {
    const QString mode = *modeName(source, target);
    const QDeadlineTimer deadline(timeout_);
    const AsyncMutex::Guard turn = co_await turn_.lock();
    idleShutdown_.stop();
    // Whatever happens, a chain that still runs ends once no text came for a while.
    const std::unique_ptr<QTimer, void (*)(QTimer*)> restartIdle(
        &idleShutdown_, [](QTimer* timer) { timer->start(); });

    const QByteArray formatted =
        co_await filter(QStringLiteral("apertium-destxt"), QStringList(), text.toUtf8(), deadline);
    // The engine passes words it does not know through unchanged: a text in the target
    // language would come back as it went in, as if translated. Words neither language knows
    // (names, products, jargon) pass through as the user expects.
    const QByteArray inSource = co_await pass(mode, Stage::analysis, formatted, deadline);
    if (status(target, source) == TranslationPairStatus::installed) {
        QByteArray inTarget;
        try {
            inTarget =
                co_await pass(*modeName(target, source), Stage::analysis, formatted, deadline);
        } catch (const TranslationEngineError& error) {
            // The other direction's trouble is no reason to fail this one: the text is taken
            // as written in the source language.
            log_.error(QStringLiteral("The %{public}s analyser failed: %{public}s"), target,
                       error.kindName());
        }
        const LanguageFit asSource = languageFit(inSource);
        const LanguageFit asTarget = languageFit(inTarget);
        // Empty where the mode names no analyser of its own: nothing to compare.
        if (!inSource.isEmpty() && !inTarget.isEmpty() && asTarget.readsBetterThan(asSource)) {
            throw TranslationEngineError(
                TranslationEngineError::Kind::notInSourceLanguage,
                QStringLiteral("The text reads as %1 rather than %2 (%3 and %4 of its %5 words "
                               "unrecognised)")
                    .arg(target, source)
                    .arg(asTarget.unrecognised)
                    .arg(asSource.unrecognised)
                    .arg(asSource.words));
        }
    }
    const QByteArray translated = co_await pass(mode, Stage::translation, formatted, deadline);
    const QByteArray output =
        co_await filter(QStringLiteral("apertium-retxt"), QStringList(), translated, deadline);
    // Taken for a translation, nothing would replace the user's text.
    if (QString::fromUtf8(output).trimmed().isEmpty()) {
        throw failedError(QStringLiteral("The translation engine gave no translation"));
    }
    co_return QString::fromUtf8(output);
}

} // namespace pemroy
