#pragma once

#include "support/private_x_server.h"

#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace pemroy::test {

// One of the helper program's roles running in its own process: one JSON command per line in,
// one JSON answer per line out.
class DesktopTool {
public:
    DesktopTool(const QString& role, const QProcessEnvironment& environment);
    // Another program that speaks the same protocol.
    DesktopTool(const QString& program, const QStringList& arguments,
                const QProcessEnvironment& environment);
    ~DesktopTool();
    DesktopTool(const DesktopTool&) = delete;
    DesktopTool& operator=(const DesktopTool&) = delete;

    // The first line the program printed once it was ready; empty when it failed to start or
    // did not greet within its (scaled) time.
    const QJsonObject& greeting() const { return greeting_; }
    // A command of the helper program: {"cmd": name} and the members of `arguments`.
    static QJsonObject command(const char* name, const QJsonObject& arguments = {});
    // Sends a command and waits for its answer; empty when none came within `timeoutMs` (as on
    // a quiet machine: scaled by the load).
    QJsonObject request(const QJsonObject& command, int timeoutMs = 10000);
    // The two halves of a request, for a test that acts while the helper works on a command:
    // sends it, and later waits for its answer.
    void send(const QJsonObject& command);
    QJsonObject answer(int timeoutMs = 10000);
    // For a client: asks it to capture the focused element until the element is reachable on
    // the accessibility bus (a window joins it shortly after it shows); false if it never is.
    bool waitUntilCaptured();
    // For a client: captures the focused element as a press does, asked again until its window
    // answers (a window's application may be slow to, on a loaded machine); the last answer.
    QJsonObject captureOnceAnswered();
    // For a client: registers the dictation hotkey, Alt+Space, or Ctrl+Alt+Space with `control`
    // (where a window manager keeps Alt+Space for itself); whether it was free to take.
    bool registerHotkey(bool control = false);
    // For a client: the value of the field it captured last, read from the field once it is
    // `expected` (a busy application may show the text late or answer a reading with nothing for
    // a moment), or as it is when the (scaled) limit has passed.
    QString capturedValueOnce(const QString& expected, int limitMs = 10000);
    qint64 processId() const { return process_.processId(); }
    QString errorOutput();
    // For a client or window: the clipboard's plain text as the helper reads it. A read is a
    // request for the clipboard like any program's.
    QByteArray clipboardText();
    // The second answer of a command that answers twice (the client's "end-with"), once it comes.
    QJsonObject laterAnswer(int timeoutMs = 30000);
    // For a client: prints what it logged and its error output, for whoever reads a failure.
    void printLog();
    // For a client: whether the watch after its last failed insertion saw the text after all,
    // once that watch has ended or the limit has passed.
    bool followUpSeen(int limitMs = 15000);

private:
    QJsonObject readAnswer(int timeoutMs);

    QProcess process_;
    // Answers the helper still owes: its greeting and one per command sent.
    int owed_ = 0;
    QJsonObject greeting_;
};

// A private desktop session for tests of the real Linux backends: an X server (Xvfb), a D-Bus
// session bus on which the accessibility bus starts on demand, and temporary home folders, so
// nothing of the machine's own session is touched. Empty (available() false) when a server
// cannot start; reason() says why.
//
// The desktop's settings are a key file in its configuration folder (GLib's keyfile backend);
// among them the switch for assistive technologies, which the accessibility bus launcher
// serves and which the program asks as its Accessibility permission.
class PrivateDesktop {
public:
    // The desktop's switch for assistive technologies when the session starts: on, as the
    // user who allowed the program's access left it, unless a test says otherwise.
    enum class AssistiveTechnologies { on, off };

    // xServerArguments are added to the X server's command line ("-extension", "XTEST").
    explicit PrivateDesktop(
        const QStringList& xServerArguments = {},
        AssistiveTechnologies assistiveTechnologies = AssistiveTechnologies::on);
    ~PrivateDesktop();
    PrivateDesktop(const PrivateDesktop&) = delete;
    PrivateDesktop& operator=(const PrivateDesktop&) = delete;

    bool available() const { return !display_.isEmpty() && !busAddress_.isEmpty(); }
    const QString& reason() const { return reason_; }
    const QString& display() const { return display_; }
    // XDG_DATA_HOME of the programs on this desktop.
    QString dataHome() const { return home_.filePath(QStringLiteral("data")); }
    // XDG_RUNTIME_DIR of the programs on this desktop (0700), which holds its buses' sockets.
    QString runtimeFolder() const { return home_.filePath(QStringLiteral("runtime")); }
    // The address of its session bus.
    const QString& busAddress() const { return busAddress_; }

    // The switch for assistive technologies as the bus launcher answers it (it starts on
    // demand); nothing when it gives no answer.
    std::optional<bool> assistiveTechnologies() const;
    // Switches it as another program does (the desktop's settings, a screen reader): through
    // the launcher, which announces the change. True when the launcher took it.
    bool setAssistiveTechnologies(bool on) const;
    // The accessibility bus's address as the launcher gives it (starting the bus); empty when
    // it gives none.
    QString accessibilityBusAddress() const;

    // The environment for a program on this desktop (X11, the session bus, private homes).
    QProcessEnvironment environment() const;
    // Starts the helper program in one of its roles; `extra` is added to the environment.
    std::unique_ptr<DesktopTool> start(const QString& role,
                                       const QProcessEnvironment& extra = {}) const;
    // A GTK window with the window role's fields and commands "set", "state" and "quit"; null
    // when Debian's Python cannot show GTK windows here (scripts/bootstrap installs it).
    std::unique_ptr<DesktopTool> startGtkWindow() const;
    // A GTK window whose selectable label has the focus with all of it selected, noting the
    // keys it receives (tools/gtk_label_window.py); null as for startGtkWindow().
    std::unique_ptr<DesktopTool> startGtkLabelWindow() const;
    // A Tk window with one entry and commands "set", "state", "copy" and "quit"
    // (tools/tk_test_window.py); null when Debian's Python has no Tk (python3-tk).
    std::unique_ptr<DesktopTool> startTkWindow() const;
    // A reader of other programs' windows on the accessibility bus (tools/atspi_probe.py);
    // null when Debian's Python lacks its bindings.
    std::unique_ptr<DesktopTool> startAccessibilityProbe() const;
    // Runs an X client (xdotool, ...) on this desktop; true when it exits 0.
    bool run(const QString& program, const QStringList& arguments) const;
    // Presses the keys (as xdotool names them: "alt+space") as a hand does: down, held for
    // `seconds`, up; true when xdotool did.
    bool holdKeys(const QString& keys, const QString& seconds) const;
    // The windows `xdotool search` finds with these arguments ("--pid", "1234"); none when it
    // finds none or fails.
    std::vector<std::uint32_t> findWindows(const QStringList& searchArguments) const;
    // Gives the keyboard focus to the window of the test Tk window and brings it in front, as a
    // click does; true once it has the focus.
    bool focusTkWindow() const;

    // An environment in which the accessibility bus cannot be reached.
    QProcessEnvironment withoutAccessibilityBus() const;
    // An environment in which a Qt program exposes its widgets on the accessibility bus.
    static QProcessEnvironment withQtAccessibility();

private:
    QTemporaryDir home_;
    std::optional<PrivateXServer> xServer_;
    QProcess bus_;
    QString display_;
    QString busAddress_;
    QString reason_;
};

} // namespace pemroy::test
