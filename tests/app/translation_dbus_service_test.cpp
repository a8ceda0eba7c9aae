/*
 * Tests translation over D-Bus from the caller's side: the test process hosts the application and
 * its service on a private session bus, and separate client processes call it. Clients are either
 * gdbus or the program's own command line option, and both find the bus through an address in
 * their environment. Settings, languages and the translation engine are prepared first, then
 * serve() launches the application and registers the service, then clients run. Since the service
 * answers from this process, waiting for a client has to keep events running here. Expectations
 * are set on exit codes, on the two output streams, and in places on the clipboard, the simulated
 * translator and the log.
 */
#include "app/dictation_test_rig.h"
#include "app/translate_selection_command.h"
#include "app/translation_dbus_service.h"
#include "core/coding/settings_keys.h"
#include "core/localization/localizer.h"
#include "platform/linux/apertium_translation_engine.h"
#include "support/log_lines.h"
#include "support/running_program.h"
#include "support/scaled_time.h"
#include "support/skip_unless_ci.h"
#include "support/stop_process.h"

#include <QDBusConnection>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace pemroy {
namespace {

using namespace std::chrono_literals;

// A session bus of the test's own, ended with the object. Its socket, and those of what it
// starts on demand (the accessibility bus), lie in a folder of its own, not in the machine's
// /tmp: they go with the folder however the bus ends.
class PrivateSessionBus {
public:
    PrivateSessionBus() {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), folder_.path());
        daemon_.setProcessEnvironment(environment);
        // With --nofork the daemon stays the direct child of daemon_, so stopping that process
        // ends the bus. --print-address=1 makes it write its address to standard output, which is
        // read back below.
        daemon_.start(QStringLiteral("dbus-daemon"),
                      {QStringLiteral("--session"), QStringLiteral("--nofork"),
                       QStringLiteral("--print-address=1"),
                       QStringLiteral("--address=unix:path=") + folder_.filePath("bus")});
        // The printed address doubles as the sign that the bus accepts clients. If nothing arrives
        // in time address_ stays empty and isUp() is false, which each test asserts before going
        // on.
        if (daemon_.waitForReadyRead(test::scaled(10000))) {
            address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
        }
    }
    // Qt keeps connections in a table of the whole process by name, and each bus here uses the
    // same name. Without the disconnect, the next test's connection() would get the old entry,
    // tied to a daemon that is gone.
    ~PrivateSessionBus() {
        QDBusConnection::disconnectFromBus(kName);
        test::stopProcess(daemon_);
    }
    bool isUp() const { return !address_.isEmpty(); }
    // Qt returns the existing connection when the name is already known, so repeated calls share
    // one connection.
    QDBusConnection connection() const { return QDBusConnection::connectToBus(address_, kName); }
    // For clients: the machine's environment with the session bus address replaced, so they reach
    // this bus and not the desktop's own.
    QProcessEnvironment environment() const {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address_);
        return environment;
    }

private:
    static inline const QString kName = QStringLiteral("pemroy-test-session");
    // Declared before daemon_ and so destroyed after it: the folder with the socket is removed
    // once the daemon has been stopped.
    const QTemporaryDir folder_;
    QProcess daemon_;
    QString address_;
};

struct ClientRun {
    int exitCode = -1;
    QString output;
    QString errors;
};

// A client process run to its end while this process serves the bus.
ClientRun runClient(const PrivateSessionBus& bus, const QString& program,
                    const QStringList& arguments, const QByteArray& input = {}) {
    QProcess client;
    client.setProcessEnvironment(bus.environment());
    client.start(program, arguments);
    // The input is queued until the process has started, and closing the channel takes effect
    // after it is written. The client then sees the end of its input, without which one that reads
    // to the end would wait on.
    client.write(input);
    client.closeWriteChannel();
    // Blocking in waitForFinished() would stop this thread's events, and with them the service's
    // answer that the client is waiting for.
    EXPECT_TRUE(test::spinUntil([&client] { return client.state() == QProcess::NotRunning; },
                                test::scaled(60s)));
    return {client.exitCode(), QString::fromUtf8(client.readAllStandardOutput()),
            QString::fromUtf8(client.readAllStandardError())};
}

// gdbus's arguments for a call of the service's method; the call waits for its answer as long
// as the test waits for gdbus, not gdbus's own 25 seconds, which a loaded machine outlasts.
QStringList gdbusArguments(const QString& text) {
    // The timeout is rounded up to whole seconds, so gdbus does not give up before the test does:
    // a scaled limit of 90.5 s is passed as 91. The text comes last, as the method's one argument.
    return {QStringLiteral("call"),
            QStringLiteral("--session"),
            QStringLiteral("--timeout"),
            QString::number(std::chrono::ceil<std::chrono::seconds>(test::scaled(60s)).count()),
            QStringLiteral("--dest"),
            TranslationDbusService::kServiceName,
            QStringLiteral("--object-path"),
            TranslationDbusService::kObjectPath,
            QStringLiteral("--method"),
            TranslationDbusService::kInterfaceName + QLatin1Char('.') +
                TranslationDbusService::kMethodName,
            text};
}

// Returns after gdbus has ended, so calls made with it cannot overlap. A test that needs two at
// once starts the first one itself.
ClientRun gdbusCall(const PrivateSessionBus& bus, const QString& text) {
    return runClient(bus, QStringLiteral("gdbus"), gdbusArguments(text));
}

class TranslationDbusServiceTest : public ::testing::Test {
protected:
    // Stores English speech and an English to Spanish pair before the application launches. The
    // store and its events object are temporary, and what lasts is what they wrote to the
    // platform's defaults. Tests of the behaviour without a stored pair remove that key again
    // before serve().
    TranslationDbusServiceTest() {
        simLanguages().setPreferredLanguages({QStringLiteral("en-US")});
        ApplicationEvents events;
        SettingsStore settings(*platform().defaults, events);
        settings.setSttLocale(SpeechRecognitionLocale::english);
        settings.setTranslationLanguagePair(
            {TranslationPairLanguage::explicitLanguage(TranslationLanguage::english),
             TranslationLanguage::spanish});
    }
    // The service needs the translation provider of the launched root, so the launch comes first.
    // Tests put their engine and stored settings in place before calling this, so that the
    // application starts with them.
    void serve() {
        rig_.launch();
        service_ = std::make_unique<TranslationDbusService>(
            rig_.root->translation().serviceProvider(), bus_.connection());
        ASSERT_TRUE(service_->registerService());
    }

    // Members are destroyed in reverse order: the service goes first, while the application it
    // takes its provider from and the bus it is registered on still exist, and the bus goes last.
    PrivateSessionBus bus_;
    test::DictationRig rig_;
    std::unique_ptr<TranslationDbusService> service_;
};

TEST_F(TranslationDbusServiceTest, OtherProgramsGetTheSpanishTextAndTheClipboardHoldsIt) {
    ASSERT_TRUE(bus_.isUp());
    // A separate engine object is asked, before anything is launched, whether the real
    // dictionaries are present, as the expected sentences below depend on them.
    if (ApertiumTranslationEngine().status(QStringLiteral("en"), QStringLiteral("es")) !=
        TranslationPairStatus::installed) {
        PEMROY_SKIP_UNLESS_CI() << "apertium-eng-spa is not installed";
    }
    platform().translation = std::make_unique<ApertiumTranslationEngine>();
    serve();
    const ClientRun call = gdbusCall(bus_, QStringLiteral("Hello world."));
    EXPECT_EQ(call.exitCode, 0) << call.errors.toStdString();
    // gdbus prints the reply as a tuple, so a single string appears in quotes with a trailing
    // comma inside parentheses.
    EXPECT_EQ(call.output.trimmed(), QStringLiteral("('Hola Mundo.',)"));
    EXPECT_EQ(simPasteboard().string(), QStringLiteral("Hola Mundo."));

    // The command takes its text from standard input. Its output is compared untrimmed, so an
    // added line end would fail the test, unlike with gdbus above.
    const ClientRun command = runClient(bus_, test::RunningProgram::path(),
                                        {TranslateSelectionCommand::kOption}, "The house is big.");
    EXPECT_EQ(command.exitCode, 0) << command.errors.toStdString();
    EXPECT_EQ(command.output, QStringLiteral("La casa es grande."));
}

// Both refusals must reach the caller as named D-Bus errors, which gdbus reports on its error
// stream with a non-zero exit code. The request that caused the busy state must still be answered
// afterwards.
TEST_F(TranslationDbusServiceTest, EmptyTextAndBusyTranslatorGetErrorReplies) {
    ASSERT_TRUE(bus_.isUp());
    serve();
    const ClientRun empty = gdbusCall(bus_, QString());
    EXPECT_NE(empty.exitCode, 0);
    EXPECT_TRUE(empty.errors.contains(TranslationDbusService::kEmptySelectionError))
        << empty.errors.toStdString();

    // From here the simulated translator keeps requests pending, which leaves the first call
    // unanswered and the service busy for as long as the test needs.
    simTranslation().hold();
    // Started by hand because runClient() would wait for this call to end, and it cannot end
    // before release().
    QProcess slow;
    slow.setProcessEnvironment(bus_.environment());
    slow.start(QStringLiteral("gdbus"), gdbusArguments(QStringLiteral("First request.")));
    // The first request must have reached the translator before the second is sent. Otherwise the
    // second process could overtake it and be the one held.
    ASSERT_TRUE(test::spinUntil([] { return simTranslation().pendingCount() == 1; }));
    const ClientRun busy = gdbusCall(bus_, QStringLiteral("Second request."));
    EXPECT_NE(busy.exitCode, 0);
    EXPECT_TRUE(busy.errors.contains(TranslationDbusService::kBusyError))
        << busy.errors.toStdString();
    // Released only after the busy reply has been received, since an earlier release could leave
    // the translator free for the second request.
    simTranslation().release();
    ASSERT_TRUE(test::spinUntil([&slow] { return slow.state() == QProcess::NotRunning; }));
    EXPECT_EQ(slow.exitCode(), 0);
    // The simulated translator returns the text with the target language in front, so "First
    // request." translated to Spanish is "[es] First request.".
    EXPECT_TRUE(QString::fromUtf8(slow.readAllStandardOutput()).contains("[es] First request."));
}

// Out of the box (no pair stored, English speech, an English desktop) the engine's only pair
// gives Spanish; a failure says why, on the bus and on the command line, as the composer does.
// The command line refuses a text the bus would cut at a NUL byte, and prints nothing of Qt's.
TEST_F(TranslationDbusServiceTest, OutOfTheBoxTranslationAndFailuresThatSayWhy) {
    ASSERT_TRUE(bus_.isUp());
    // Undoes the pair stored by the fixture's constructor. English speech and the en-US desktop
    // set there stay in force.
    platform().defaults->remove(settings_keys::translationLanguagePair);
    simTranslation().setSupportedLanguages({QStringLiteral("en"), QStringLiteral("es")});
    serve();
    // Built from the same platform resources and settings as the application, so expected messages
    // follow the wording and language in use and are not copied into the test.
    const Localizer localizer(*platform().resources, *platform().defaults, *platform().languages);

    const ClientRun call = gdbusCall(bus_, QStringLiteral("Please send the report."));
    EXPECT_EQ(call.exitCode, 0) << call.errors.toStdString();
    EXPECT_EQ(call.output.trimmed(), QStringLiteral("('[es] Please send the report.',)"));
    const ClientRun command =
        runClient(bus_, test::RunningProgram::path(), {TranslateSelectionCommand::kOption},
                  "Please send the report.");
    EXPECT_EQ(command.exitCode, 0) << command.errors.toStdString();
    EXPECT_EQ(command.output, QStringLiteral("[es] Please send the report."));
    EXPECT_EQ(command.errors, QString()) << "nothing but the translation is printed";

    // The calls above have already been counted, so the test compares against this number and not
    // against zero.
    const qsizetype requests = simTranslation().requests().size();
    // The length is given explicitly because a QByteArray made from a plain C string would end at
    // the first NUL, and the client would get just "La casa".
    const ClientRun withNul =
        runClient(bus_, test::RunningProgram::path(), {TranslateSelectionCommand::kOption},
                  QByteArray("La casa\0 es grande.", 20));
    EXPECT_EQ(withNul.exitCode, 1);
    EXPECT_EQ(withNul.output, QString());
    EXPECT_TRUE(withNul.errors.contains(QStringLiteral("NUL"))) << withNul.errors.toStdString();
    EXPECT_EQ(simTranslation().requests().size(), requests) << "nothing reached the translator";

    simTranslation().setTranslationError(TranslationEngineError(
        TranslationEngineError::Kind::failed, QStringLiteral("the engine stopped")));
    // The engine's own words are put into the localized message, so this matches only if the cause
    // is passed through to the user.
    const QString reason = localizer.format(QStringLiteral("translation.error.engineFailedFormat"),
                                            {QStringLiteral("the engine stopped")});
    const ClientRun failedCall = gdbusCall(bus_, QStringLiteral("Please send the report."));
    EXPECT_NE(failedCall.exitCode, 0);
    // gdbus adds its own words around the error, so the reason is only searched for here. The
    // command's error output below is compared whole.
    EXPECT_TRUE(failedCall.errors.contains(reason)) << failedCall.errors.toStdString();
    const ClientRun failedCommand =
        runClient(bus_, test::RunningProgram::path(), {TranslateSelectionCommand::kOption},
                  "Please send the report.");
    EXPECT_EQ(failedCommand.exitCode, 1);
    EXPECT_EQ(failedCommand.errors, QStringLiteral("pemroy: ") + reason + QLatin1Char('\n'));
}

// A failed translation prints its reason and nothing else, each time: the process must not end
// while Qt's bus thread still announces the error.
TEST_F(TranslationDbusServiceTest, AFailureSaysOnlyWhyEachTime) {
    ASSERT_TRUE(bus_.isUp());
    simTranslation().setTranslationError(TranslationEngineError(
        TranslationEngineError::Kind::failed, QStringLiteral("the engine stopped")));
    serve();
    const Localizer localizer(*platform().resources, *platform().defaults, *platform().languages);
    const QString said = QStringLiteral("pemroy: ") +
                         localizer.format(QStringLiteral("translation.error.engineFailedFormat"),
                                          {QStringLiteral("the engine stopped")}) +
                         QLatin1Char('\n');
    // Whether the bus thread gets in a stray message depends on timing, so one good run proves
    // little. The run number is printed with a failure.
    for (int run = 0; run < 20; ++run) {
        const ClientRun command =
            runClient(bus_, test::RunningProgram::path(), {TranslateSelectionCommand::kOption},
                      "Please send the report.");
        EXPECT_EQ(command.exitCode, 1) << run;
        EXPECT_EQ(command.errors, said) << run;
    }
}

// Out of the box on a desktop in a language the engine lacks (Japanese), no pair is stored:
// English and Spanish translate as on an English desktop, rather than into Japanese, which
// nothing here translates.
TEST_F(TranslationDbusServiceTest, ADesktopInALanguageTheEngineLacksTranslatesItsPair) {
    ASSERT_TRUE(bus_.isUp());
    platform().defaults->remove(settings_keys::translationLanguagePair);
    simLanguages().setPreferredLanguages({QStringLiteral("ja-JP")});
    simTranslation().setSupportedLanguages({QStringLiteral("en"), QStringLiteral("es")});
    // Both speech settings must give the same results. The first pass replaces the English setting
    // stored by the fixture with the automatic one.
    for (const SpeechRecognitionLocale speech :
         {SpeechRecognitionLocale::automatic, SpeechRecognitionLocale::english}) {
        ApplicationEvents events;
        SettingsStore(*platform().defaults, events).setSttLocale(speech);
        // The application is launched once, after the first setting is stored. The second pass
        // changes the setting while the service is running, so the new value has to work without a
        // relaunch.
        if (!service_) {
            serve();
        }
        const ClientRun english = gdbusCall(bus_, QStringLiteral("Please send the report."));
        EXPECT_EQ(english.exitCode, 0) << english.errors.toStdString();
        EXPECT_EQ(english.output.trimmed(), QStringLiteral("('[es] Please send the report.',)"));
        // The same service and settings handle both directions: English text came back marked
        // "[es]", and Spanish text must come back marked "[en]".
        const ClientRun spanish = gdbusCall(bus_, QStringLiteral("La casa es grande."));
        EXPECT_EQ(spanish.exitCode, 0) << spanish.errors.toStdString();
        EXPECT_EQ(spanish.output.trimmed(), QStringLiteral("('[en] La casa es grande.',)"));
    }
}

// With the engine itself and nothing stored: short technical English full of names and jargon
// the dictionaries lack, and short Spanish, translate the right way, the unknown words passing
// through; only a text the recogniser is sure is in a third language is refused; a text with
// nothing to translate says so rather than coming back unchanged.
TEST_F(TranslationDbusServiceTest, OrdinaryShortTextTranslatesAndOnlyAnotherLanguageIsRefused) {
    ASSERT_TRUE(bus_.isUp());
    if (ApertiumTranslationEngine().status(QStringLiteral("en"), QStringLiteral("es")) !=
        TranslationPairStatus::installed) {
        PEMROY_SKIP_UNLESS_CI() << "apertium-eng-spa is not installed";
    }
    platform().defaults->remove(settings_keys::translationLanguagePair);
    platform().translation = std::make_unique<ApertiumTranslationEngine>();
    serve();
    const Localizer localizer(*platform().resources, *platform().defaults, *platform().languages);
    // The language names are expected in English because the fixture sets an en-US desktop.
    const QString neither =
        localizer.format(QStringLiteral("translation.error.textInNeitherLanguageFormat"),
                         {QStringLiteral("English"), QStringLiteral("Spanish")});
    const QString nothing = localizer.text(QStringLiteral("translation.error.nothingToTranslate"));
    // Each row fills either translation or refusal. An empty refusal marks the row as one that
    // must succeed, so a row for a refused text has to name its reason.
    struct Case {
        QString text;
        // The translation, or the reason of the refusal.
        QString translation;
        QString refusal;
    };
    // Unchanged output can be a success: "PostgreSQL upgrade" comes back as it is with exit code
    // 0, while a bare link, emoji or white space is refused. The log counts after the loop depend
    // on the number of refused rows, so adding or removing one means changing them too.
    const Case cases[] = {
        {QStringLiteral("nginx reverse proxy"), QStringLiteral("nginx Inverso proxy"), {}},
        {QStringLiteral("PostgreSQL upgrade"), QStringLiteral("PostgreSQL upgrade"), {}},
        {QStringLiteral("Kubernetes pods crashloop"),
         QStringLiteral("Kubernetes Vainas crashloop"),
         {}},
        {QStringLiteral("Ping Nguyen"), QStringLiteral("Ping Nguyen"), {}},
        {QStringLiteral("ASAP"), QStringLiteral("ASAP"), {}},
        {QStringLiteral("Jira PROJ-123 blocked"), QStringLiteral("Jira PROJ-123 bloqueó"), {}},
        {QStringLiteral("Slack Zoom Figma"), QStringLiteral("Slack Zoom Figma"), {}},
        {QStringLiteral("Good morning, my friend."), QStringLiteral("Buenos días, mi amigo."), {}},
        {QStringLiteral("Por favor."), QStringLiteral("Please."), {}},
        {QStringLiteral("Vale."), QStringLiteral("Voucher."), {}},
        {QStringLiteral("Das Haus ist groß und schön."), {}, neither},
        {QStringLiteral("日本語の文章です。"), {}, neither},
        {QStringLiteral("https://example.com/docs/install"), {}, nothing},
        {QStringLiteral("😀👍"), {}, nothing},
        {QStringLiteral("  \n\t "), {}, nothing},
    };
    for (const Case& c : cases) {
        // Names the row's text in any failure inside the loop, since all rows share the same
        // expectations.
        SCOPED_TRACE(c.text.toStdString());
        const ClientRun command = runClient(bus_, test::RunningProgram::path(),
                                            {TranslateSelectionCommand::kOption}, c.text.toUtf8());
        if (c.refusal.isEmpty()) {
            EXPECT_EQ(command.exitCode, 0) << command.errors.toStdString();
            EXPECT_EQ(command.output, c.translation) << command.errors.toStdString();
        } else {
            EXPECT_EQ(command.exitCode, 1) << command.output.toStdString();
            EXPECT_EQ(command.errors.toStdString(),
                      (QStringLiteral("pemroy: ") + c.refusal + QLatin1Char('\n')).toStdString());
        }
    }
    // The log keeps why, never the text.
    EXPECT_EQ(test::loggedLineCount(
                  QStringLiteral("Translation refused: the text is not in en or es"), 400),
              2);
    // Three rows have nothing to translate: the link, the emoji and the white space. The two
    // counted above are the German and the Japanese sentence.
    EXPECT_EQ(
        test::loggedLineCount(QStringLiteral("Translation refused: nothing to translate"), 400), 3);
    // These words come from a row whose refusal is logged, so finding none shows that the entry
    // leaves the text out, not that the request went unlogged.
    EXPECT_EQ(test::loggedLineCount(QStringLiteral("Das Haus"), 400), 0);
}

// The bus is up but no service is registered on it, so the failure comes from the missing instance
// and not from a missing bus. The message goes to the error stream and standard output stays
// empty, so a caller that uses the output as the translation gets nothing.
TEST(TranslateSelectionCommandTest, WithoutARunningInstanceItSaysSoAndFails) {
    test::ScopedPlatform platform;
    PrivateSessionBus bus;
    ASSERT_TRUE(bus.isUp());
    const ClientRun command =
        runClient(bus, test::RunningProgram::path(), {TranslateSelectionCommand::kOption}, "Hello");
    EXPECT_EQ(command.exitCode, 1);
    EXPECT_TRUE(command.output.isEmpty());
    EXPECT_TRUE(command.errors.contains(QStringLiteral("no running Pemroy instance")))
        << command.errors.toStdString();
}

} // namespace
} // namespace pemroy
