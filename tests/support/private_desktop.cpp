/*
 * Builds a throwaway desktop session and drives helper processes on it. The PrivateDesktop
 * constructor goes step by step, folders and settings first, then the X server, then the session
 * bus, because each step's result feeds the environment of the next; a failed step leaves a reason
 * and ends the setup. Helpers start with that environment and are spoken to through DesktopTool,
 * one line of JSON each way, with a count of owed answers that keeps replies matched to commands.
 * The accessibility switch and bus address are asked over short-lived D-Bus connections to the
 * private bus.
 */
#include "support/private_desktop.h"

#include "support/scaled_time.h"
#include "support/stop_process.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStandardPaths>
#include <QThread>

#include <algorithm>
#include <cstdio>

namespace pemroy::test {
namespace {

// The first line a process prints, within the time allowed.
QByteArray firstLine(QProcess& process, int timeoutMs) {
    // Output may arrive in parts of a line, so waiting goes on until a whole line is buffered, the
    // time is up or the wait fails. A line already buffered is returned even with a timeout of 0.
    // The timeout is used as given, so callers scale it themselves. An empty result stands for no
    // line as well as a blank one.
    QElapsedTimer timer;
    timer.start();
    while (!process.canReadLine() && timer.elapsed() < timeoutMs) {
        if (!process.waitForReadyRead(static_cast<int>(timeoutMs - timer.elapsed()))) {
            break;
        }
    }
    return process.canReadLine() ? process.readLine().trimmed() : QByteArray();
}

// A file of the tests' build folder: tests run there, benchmarks from their own folder beside
// it.
QString testBuildFile(const QString& name) {
    const QDir here(QCoreApplication::applicationDirPath());
    const QString file = here.filePath(name);
    // The fallback path is returned without a check that it exists.
    return QFile::exists(file) ? file : here.filePath(QStringLiteral("../tests/") + name);
}

} // namespace

DesktopTool::DesktopTool(const QString& role, const QProcessEnvironment& environment)
    : DesktopTool(testBuildFile(QStringLiteral("pemroy_test_desktop")), {role}, environment) {}

DesktopTool::DesktopTool(const QString& program, const QStringList& arguments,
                         const QProcessEnvironment& environment) {
    process_.setProcessEnvironment(environment);
    // Standard output must carry nothing but answers, as readAnswer() counts its lines; error
    // output is kept apart for errorOutput().
    process_.setProcessChannelMode(QProcess::SeparateChannels);
    process_.start(program, arguments);
    if (process_.waitForStarted(scaled(5000))) {
        // The greeting is an answer nobody asked for, so it is counted here. If the greeting comes
        // too late it stays owed, and the next readAnswer() skips it instead of taking it for the
        // reply to a command.
        owed_ = 1;
        greeting_ = readAnswer(10000);
    }
}

// Asks the helper to leave by itself first, and stops it only when it is still running after the
// scaled wait.
DesktopTool::~DesktopTool() {
    if (process_.state() != QProcess::NotRunning) {
        process_.write("{\"cmd\":\"quit\"}\n");
        if (!process_.waitForFinished(test::scaled(2000))) {
            stopProcess(process_);
        }
    }
}

QJsonObject DesktopTool::command(const char* name, const QJsonObject& arguments) {
    QJsonObject result = arguments;
    // Inserted last, so the name replaces any "cmd" member that the arguments already hold.
    result.insert(QStringLiteral("cmd"), QString::fromUtf8(name));
    return result;
}

QJsonObject DesktopTool::request(const QJsonObject& command, int timeoutMs) {
    send(command);
    return readAnswer(timeoutMs);
}

void DesktopTool::send(const QJsonObject& command) {
    // Compact JSON holds no line breaks, which the protocol needs: the newline added here is what
    // ends the command.
    process_.write(QJsonDocument(command).toJson(QJsonDocument::Compact) + '\n');
    process_.waitForBytesWritten(scaled(1000));
    ++owed_;
}

QJsonObject DesktopTool::answer(int timeoutMs) {
    return readAnswer(timeoutMs);
}

QJsonObject DesktopTool::laterAnswer(int timeoutMs) {
    // No command is sent for the second answer, so the debt is raised by hand; with nothing owed,
    // readAnswer() would return at once without reading.
    ++owed_;
    return readAnswer(timeoutMs);
}

QByteArray DesktopTool::clipboardText() {
    return QByteArray::fromBase64(request(command("clipboard"))
                                      .value(QStringLiteral("formats"))
                                      .toObject()
                                      .value(QStringLiteral("text/plain"))
                                      .toString()
                                      .toLatin1());
}

// Asks at least once, even with a limit of 0, and stops when the helper reports the watch as
// ended. If the limit passes first, the result is what the last answer said.
bool DesktopTool::followUpSeen(int limitMs) {
    QJsonObject followUp;
    const QDeadlineTimer deadline(scaled(limitMs));
    do {
        followUp = request(command("follow-up"));
        QThread::msleep(50);
    } while (!followUp.value(QStringLiteral("ended")).toBool() && !deadline.hasExpired());
    return followUp.value(QStringLiteral("seen")).toBool();
}

void DesktopTool::printLog() {
    const QJsonArray lines = request(command("log")).value(QStringLiteral("lines")).toArray();
    for (const QJsonValue& line : lines) {
        std::printf("client: %s\n", line.toString().toUtf8().constData());
    }
    std::printf("client errors: %s\n", errorOutput().toUtf8().constData());
}

bool DesktopTool::waitUntilCaptured() {
    return captureOnceAnswered().value(QStringLiteral("captured")).toBool();
}

bool DesktopTool::registerHotkey(bool control) {
    return request(command("hotkey", {{QStringLiteral("control"), control}}))
        .value(QStringLiteral("registered"))
        .toBool();
}

QString DesktopTool::capturedValueOnce(const QString& expected, int limitMs) {
    QString value;
    const QDeadlineTimer deadline(scaled(limitMs));
    do {
        // A missing answer reads as an empty string here, so the loop simply asks again until the
        // deadline; the caller gets the last value read, whether or not it matches.
        value = request(command("captured-value")).value(QStringLiteral("value")).toString();
        if (value == expected) {
            break;
        }
        QThread::msleep(100);
    } while (!deadline.hasExpired());
    return value;
}

QJsonObject DesktopTool::captureOnceAnswered() {
    // The deadline governs only whether to ask again. A request already under way keeps its own
    // timeout, so the whole call can last longer than these five seconds.
    const QDeadlineTimer deadline(scaled(5000));
    QJsonObject answer = request(command("capture"));
    while (!answer.value(QStringLiteral("captured")).toBool() && !deadline.hasExpired()) {
        QThread::msleep(30);
        answer = request(command("capture"));
    }
    return answer;
}

QJsonObject DesktopTool::readAnswer(int timeoutMs) {
    // The helper answers every command once, in order: the answers to earlier commands that
    // came after their time are read past, or each later command would get the one before.
    const QDeadlineTimer deadline(scaled(timeoutMs));
    while (owed_ > 0) {
        // Once the deadline has passed the timeout is 0, which still lets lines that are already
        // buffered be read.
        const QByteArray line =
            firstLine(process_, int(std::max<qint64>(0, deadline.remainingTime())));
        // The debt is left as it is on a timeout, so a late answer is recognised and skipped next
        // time.
        if (line.isEmpty()) {
            return {};
        }
        // Suppose one command timed out and another was sent: two answers are owed. The first line
        // brings the count to 1 and is dropped; the second brings it to 0 and is the one returned.
        // A line that is not a JSON object gives an empty object.
        if (--owed_ == 0) {
            return QJsonDocument::fromJson(line).object();
        }
    }
    return {};
}

QString DesktopTool::errorOutput() {
    return QString::fromUtf8(process_.readAllStandardError());
}

PrivateDesktop::PrivateDesktop(const QStringList& xServerArguments,
                               AssistiveTechnologies assistiveTechnologies) {
    // Each early return leaves the display or the bus address empty, which is what available()
    // tests.
    if (!PrivateXServer::installed() ||
        QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty()) {
        reason_ = QStringLiteral("Xvfb or dbus-daemon is not installed (scripts/bootstrap "
                                 "installs them)");
        return;
    }
    if (!home_.isValid()) {
        reason_ = QStringLiteral("no temporary folder");
        return;
    }
    QDir(home_.path()).mkpath(QStringLiteral("runtime"));
    // Leaves the folder to its owner alone, as programs expect of XDG_RUNTIME_DIR.
    QFile::setPermissions(runtimeFolder(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Read by the accessibility bus launcher when it starts.
    const QString settings = home_.filePath(QStringLiteral("config/glib-2.0/settings"));
    // This path must match what environment() says: GLib's keyfile backend looks for
    // glib-2.0/settings/keyfile below XDG_CONFIG_HOME.
    QDir().mkpath(settings);
    QFile keyFile(settings + QStringLiteral("/keyfile"));
    if (!keyFile.open(QIODevice::WriteOnly)) {
        reason_ = QStringLiteral("the desktop's settings could not be written");
        return;
    }
    keyFile.write(assistiveTechnologies == AssistiveTechnologies::on
                      ? "[org/gnome/desktop/interface]\ntoolkit-accessibility=true\n"
                      : "[org/gnome/desktop/interface]\ntoolkit-accessibility=false\n");
    keyFile.close();

    // A session's X server keeps its root window's properties (the accessibility bus's address
    // among them) while programs come and go; Xvfb left to itself resets, and forgets them,
    // whenever its last client leaves.
    xServer_.emplace(QStringList{QStringLiteral("-screen"), QStringLiteral("0"),
                                 QStringLiteral("800x600x24"), QStringLiteral("-noreset")} +
                     xServerArguments);
    if (xServer_->display().isEmpty()) {
        reason_ = QStringLiteral("Xvfb did not start");
        return;
    }
    // Must be set before the bus starts, since environment() passes it on as DISPLAY to the bus
    // and to what the bus launches.
    display_ = QString::fromLatin1(xServer_->display());

    // Its socket in the desktop's runtime folder, where a session bus's belongs, rather than
    // the machine's /tmp: gone with the folder however the bus ends. What the bus starts on
    // demand (the accessibility bus) takes that folder from its environment.
    bus_.setProcessEnvironment(environment());
    // Without forking, the daemon stays the child that bus_ holds and the destructor can stop. It
    // prints its address on standard output, where firstLine() waits for it.
    bus_.start(QStringLiteral("dbus-daemon"),
               {QStringLiteral("--session"), QStringLiteral("--nofork"),
                QStringLiteral("--print-address=1"),
                QStringLiteral("--address=unix:path=") + runtimeFolder() + QStringLiteral("/bus")});
    busAddress_ = QString::fromUtf8(firstLine(bus_, scaled(10000)));
    if (busAddress_.isEmpty()) {
        reason_ = QStringLiteral("the D-Bus session bus did not start");
    }
}

PrivateDesktop::~PrivateDesktop() {
    // The accessibility bus launcher leaves with the session bus it serves.
    stopProcess(bus_);
    // Goes after the bus, so the display outlasts the bus process. The temporary folder is removed
    // last, because home_ is the first member and members are destroyed in reverse order.
    xServer_.reset();
}

QProcessEnvironment PrivateDesktop::environment() const {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Inherited values would tie programs to the machine's own session, for example to its Wayland
    // display or accessibility bus, or change how Qt exposes widgets.
    for (const char* name : {"WAYLAND_DISPLAY", "AT_SPI_BUS_ADDRESS", "QT_ACCESSIBILITY",
                             "QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "XAUTHORITY"}) {
        environment.remove(QString::fromLatin1(name));
    }
    environment.insert(QStringLiteral("DISPLAY"), display_);
    // The helpers on the desktop wait as long as the test does.
    environment.insert(QStringLiteral("PEMROY_TEST_TIME_FACTOR"), QString::number(timeFactor()));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("HOME"), home_.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home_.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), dataHome());
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), home_.filePath(QStringLiteral("cache")));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeFolder());
    environment.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("keyfile"));
    // Still empty while the constructor prepares the bus's own environment.
    if (!busAddress_.isEmpty()) {
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), busAddress_);
    }
    return environment;
}

std::unique_ptr<DesktopTool> PrivateDesktop::start(const QString& role,
                                                   const QProcessEnvironment& extra) const {
    QProcessEnvironment environment = this->environment();
    for (const QString& name : extra.keys()) {
        // Replaces a variable of the same name, so a test can override what the desktop sets. It
        // can also bring back AT_SPI_BUS_ADDRESS, which environment() takes out.
        environment.insert(name, extra.value(name));
    }
    return std::make_unique<DesktopTool>(role, environment);
}

namespace {

// One of the Python helpers beside the tests, run by Debian's interpreter: another python3
// earlier on the PATH lacks Debian's GTK and accessibility bindings. Null when it cannot start.
std::unique_ptr<DesktopTool> startPythonTool(const QString& name,
                                             const QProcessEnvironment& environment) {
    QString python =
        QStandardPaths::findExecutable(QStringLiteral("python3"), {QStringLiteral("/usr/bin")});
    if (python.isEmpty()) {
        python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    }
    const QString script = testBuildFile(name);
    if (python.isEmpty() || !QFile::exists(script)) {
        return nullptr;
    }
    auto tool = std::make_unique<DesktopTool>(python, QStringList{script}, environment);
    // An empty greeting means the script failed to start or was not ready in time, for instance
    // because an import failed. The tool is then destroyed here, which also ends its process.
    return tool->greeting().isEmpty() ? nullptr : std::move(tool);
}

} // namespace

std::unique_ptr<DesktopTool> PrivateDesktop::startGtkWindow() const {
    return startPythonTool(QStringLiteral("gtk_test_window.py"), environment());
}

std::unique_ptr<DesktopTool> PrivateDesktop::startGtkLabelWindow() const {
    return startPythonTool(QStringLiteral("gtk_label_window.py"), environment());
}

std::unique_ptr<DesktopTool> PrivateDesktop::startTkWindow() const {
    return startPythonTool(QStringLiteral("tk_test_window.py"), environment());
}

std::unique_ptr<DesktopTool> PrivateDesktop::startAccessibilityProbe() const {
    return startPythonTool(QStringLiteral("atspi_probe.py"), environment());
}

bool PrivateDesktop::focusTkWindow() const {
    // The windows found by the search are handed on to the chained commands, so one xdotool call
    // finds, raises and focuses. The last argument makes it wait until the focus has really moved.
    return run(QStringLiteral("xdotool"),
               {QStringLiteral("search"), QStringLiteral("--class"), QStringLiteral("PemroyTkTest"),
                QStringLiteral("windowraise"), QStringLiteral("windowfocus"),
                QStringLiteral("--sync")});
}

bool PrivateDesktop::run(const QString& program, const QStringList& arguments) const {
    // There is no X server object when the constructor returned early, and the result is then
    // false.
    return xServer_ && xServer_->run(program, arguments, environment());
}

std::vector<std::uint32_t> PrivateDesktop::findWindows(const QStringList& searchArguments) const {
    QProcess search;
    search.setProcessEnvironment(environment());
    search.start(QStringLiteral("xdotool"),
                 QStringList{QStringLiteral("search")} + searchArguments);
    search.waitForFinished(scaled(10000));
    std::vector<std::uint32_t> windows;
    for (const QByteArray& line : search.readAllStandardOutput().split('\n')) {
        // Splitting "12\n34\n" gives "12", "34" and an empty piece, which would otherwise become
        // window 0.
        if (!line.trimmed().isEmpty()) {
            windows.push_back(line.trimmed().toUInt());
        }
    }
    return windows;
}

bool PrivateDesktop::holdKeys(const QString& keys, const QString& seconds) const {
    // One xdotool process does all three steps, so the release follows the press without another
    // program having to start in between.
    return run(QStringLiteral("xdotool"), {QStringLiteral("keydown"), keys, QStringLiteral("sleep"),
                                           seconds, QStringLiteral("keyup"), keys});
}

namespace {

// One call to the accessibility bus launcher's properties, over a connection of its own.
QDBusMessage
callLauncher(const QString& busAddress, const QString& method, const QVariantList& arguments,
             const QString& interface = QStringLiteral("org.freedesktop.DBus.Properties")) {
    const QString name = QStringLiteral("pemroy-test-desktop-launcher");
    QDBusMessage reply;
    {
        // The inner scope ends this connection object before the name is disconnected below.
        // Disconnecting matters because the name is fixed: a later call would otherwise get the
        // old connection back, even for another desktop's bus address.
        QDBusConnection bus = QDBusConnection::connectToBus(busAddress, name);
        QDBusMessage message = QDBusMessage::createMethodCall(
            QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"), interface, method);
        message.setArguments(arguments);
        reply = bus.call(message, QDBus::Block, scaled(10000));
    }
    QDBusConnection::disconnectFromBus(name);
    return reply;
}

} // namespace

std::optional<bool> PrivateDesktop::assistiveTechnologies() const {
    const QDBusMessage reply =
        callLauncher(busAddress_, QStringLiteral("Get"),
                     {QStringLiteral("org.a11y.Status"), QStringLiteral("IsEnabled")});
    // No answer is kept apart from an answer of false, which means that the switch is off.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        return std::nullopt;
    }
    // The property arrives wrapped in a D-Bus variant, so it is unwrapped before it is read as a
    // bool.
    return reply.arguments().constFirst().value<QDBusVariant>().variant().toBool();
}

bool PrivateDesktop::setAssistiveTechnologies(bool on) const {
    return callLauncher(busAddress_, QStringLiteral("Set"),
                        {QStringLiteral("org.a11y.Status"), QStringLiteral("IsEnabled"),
                         QVariant::fromValue(QDBusVariant(on))})
               .type() == QDBusMessage::ReplyMessage;
}

QString PrivateDesktop::accessibilityBusAddress() const {
    const QDBusMessage reply =
        callLauncher(busAddress_, QStringLiteral("GetAddress"), {}, QStringLiteral("org.a11y.Bus"));
    // The address is a plain string argument, as this is a method of the launcher's own interface
    // and not a property.
    return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()
               ? reply.arguments().constFirst().toString()
               : QString();
}

QProcessEnvironment PrivateDesktop::withoutAccessibilityBus() const {
    // Holds just the one variable, meant to be laid over environment() as the extra of start().
    // The address names a socket path in the private home that nothing here creates.
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("AT_SPI_BUS_ADDRESS"),
                       QStringLiteral("unix:path=") + home_.filePath(QStringLiteral("no-bus")));
    return environment;
}

QProcessEnvironment PrivateDesktop::withQtAccessibility() {
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
    return environment;
}

} // namespace pemroy::test
