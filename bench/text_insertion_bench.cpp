// How much time an insertion adds of its own, apart from its designed pauses (the polls for an
// activation and the focus given back, none of which a target in front needs; 30 ms between
// key-down and key-up; 500 ms before the clipboard is restored), on the accessibility path and
// on the paste path. Reported as the iteration time (milliseconds of our own work per
// insertion):
//
//   Sim/...   the insertion logic over the simulated desktop, pauses skipped;
//   Linux/... a real private desktop (Xvfb, openbox, D-Bus, the accessibility bus) with a Qt
//             window of the test helper, written through AT-SPI (a window on the bus) or pasted
//             with XTest (a window without the bus), in front; the pauses are
//             really waited, and the time each one actually slept is subtracted (a timer that
//             fired late or early would otherwise count as our own time). The pauses' own
//             overshoot is reported as pause_overshoot_ms. The paste case also reports when the
//             text was in the field, after the start (text_in_field_after_ms).
//
// Release to text: from the start of an insertion into the window that is already active to
// the moment the window's field changed (on the monotonic clock all processes share), with the
// real pauses, beside its reference in the same run. The desktop is as a user's: a window manager
// (openbox) gives the focus, and the user presses and releases the dictation hotkey (Ctrl+Alt+
// Space, grabbed by this process as the program grabs it) in the target window, which loses the
// focus to the grab and gets it back as a window does (a GTK entry draws its focus ring back in
// a transition of about 200 ms, and its caret blinks). The target is made at the press; the paste
// is readied at the release, and the speech is recognised (not counted) before the insertion
// starts: 50 ms (/50, the least, where the live result stands in for the final one) or 700 ms
// (/700, a sentence's final pass). A paste should come within 60 ms of its reference. Pastes also
// report how long the picture of the window before the key took (picture_before_key_ms, as the
// insertion logs it), and every case its slowest iteration (slowest_ms):
//
//   ReleaseToText/GtkAccessibility   the GTK test window's entry, its element captured as at
//                                    the key press; reference: the same write straight through
//                                    the accessibility backend (ReleaseToText/GtkDirectWrite);
//   ReleaseToText/GtkPaste           a GTK entry of a window without the accessibility bridge,
//                                    its caret blinking, pasted; reference: the text put on the
//                                    clipboard and `xdotool key ctrl+v` run by hand
//                                    (ReleaseToText/GtkHandPaste);
//   ReleaseToText/QtPaste            the Qt window without the accessibility bus, pasted;
//                                    reference: the same by hand (ReleaseToText/QtHandPaste);
//   ReleaseToText/TkPaste            the Tk test window's entry, pasted; reference: the same by
//                                    hand (ReleaseToText/TkHandPaste).
//
// Verdict: the longest the main thread waited for its event loop while a paste into a Tk window
// of 1280 by 800 pixels was judged from pictures, from the paste key to the verdict
// (main_thread_longest_hold_ms), for a paste that shows and for one the window refuses.
//
// The Linux cases run only where Xvfb and dbus-daemon can start.
#include "core/localization/localizer.h"
#include "core/output/clipboard_paste_inserter.h"
#include "core/output/frontmost_app_detector.h"
#include "core/output/paste_verdict.h"
#include "platform/linux/linux_platform.h"
#include "platform/sim/sim_accessibility_backend.h"
#include "platform/sim/sim_desktop.h"
#include "platform/sim/sim_key_event_poster.h"
#include "platform/sim/sim_pasteboard.h"
#include "platform/sim/sim_workspace.h"
#include "platform/support/async/sleep_for.h"
#include "support/event_loop_spin.h"
#include "support/private_desktop.h"
#include "support/private_window_manager.h"
#include "support/sim_backends.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>

namespace pemroy {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

QCoro::Task<void> noWait(std::chrono::milliseconds, CancellationToken) {
    co_return;
}

// Waits for real and adds up what was asked and how long it really slept, to subtract the
// latter from the measured time.
struct PauseLog {
    std::chrono::milliseconds asked{0};
    Clock::duration slept{0};
};

QCoro::Task<void> realWait(std::shared_ptr<PauseLog> log, std::chrono::milliseconds duration,
                           CancellationToken token) {
    log->asked += duration;
    const Clock::time_point start = Clock::now();
    co_await sleepFor(duration, std::move(token));
    log->slept += Clock::now() - start;
}

bool runToEnd(QCoro::Task<void> task) {
    if (!test::spinUntilReady(task)) {
        return false;
    }
    try {
        test::resultOf(task);
        return true;
    } catch (...) {
        return false;
    }
}

void simInsertion(benchmark::State& state, bool throughPaste) {
    std::unique_ptr<Platform> previous = test::installPlatform(makeSimPlatform());
    SimDesktop& desktop = simDesktop();
    const SimApplicationRef editor =
        desktop.addApplication(100, QStringLiteral("org.example.Editor"));
    const SimElementRef field = desktop.addElement(
        editor, throughPaste ? AccessibilityRole::webArea : AccessibilityRole::textArea);
    desktop.focus(editor, field);
    simPasteboard().setText(QStringLiteral("user clipboard"));
    const Localizer localizer(*platform().resources, *platform().defaults, *platform().languages);
    ClipboardPasteInserter inserter(simPasteboard(), simPrimarySelection(), simWorkspace(),
                                    simAccessibility(), simKeyEvents(), simClipboardKeyChords(),
                                    localizer, &noWait);
    const QString text = QStringLiteral("a dictated sentence of ordinary length.");
    for (auto _ : state) {
        field->value = QString();
        const Clock::time_point start = Clock::now();
        const bool done = runToEnd(inserter.insert(
            text, InsertionTarget{editor->identity, SimDesktop::windowOf(*editor), field}));
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        if (!done || field->value != text) {
            state.SkipWithError("the text did not arrive");
            break;
        }
    }
    test::installPlatform(std::move(previous));
}

// The application of the helper's window; none, with the benchmark marked as failed, when the
// desktop does not know it.
std::optional<RunningApplication> applicationOf(benchmark::State& state,
                                                const test::DesktopTool& window) {
    const qint64 windowPid = window.greeting().value(QStringLiteral("pid")).toInteger();
    std::optional<RunningApplication> target = platform().workspace->runningApplication(windowPid);
    if (!target) {
        state.SkipWithError("the window is not found on the desktop");
    }
    return target;
}

// Activates the application's window through the window manager, as a click does, and waits
// until it has the keyboard focus; false when it never gets it.
bool bringToFront(const RunningApplication& application) {
    Workspace& workspace = *platform().workspace;
    workspace.activate(application.processId);
    return test::spinUntil(
        [&workspace, &application] {
            const std::optional<TargetWindow> focused = workspace.focusedWindow();
            return focused && focused->processId == application.processId;
        },
        5s);
}

// A window joins the accessibility bus shortly after it shows: waits until its focused field can
// be captured there, in front, or gives up.
void waitUntilOnTheBus(const test::DesktopTool& window) {
    const std::optional<RunningApplication> application = platform().workspace->runningApplication(
        window.greeting().value(QStringLiteral("pid")).toInteger());
    for (int attempt = 0; application && attempt < 100; ++attempt) {
        if (bringToFront(*application) && AccessibilityTextWriter::captureFocusedElement(
                                              *platform().accessibility, application->processId)) {
            return;
        }
        QThread::msleep(30);
    }
}

// Real insertions into one window of the helper on the private desktop.
void linuxInsertion(benchmark::State& state, test::DesktopTool* window, bool throughPaste) {
    const std::optional<RunningApplication> target = applicationOf(state, *window);
    if (!target) {
        return;
    }
    const auto pauses = std::make_shared<PauseLog>();
    Platform& services = platform();
    const Localizer localizer(*services.resources, *services.defaults, *services.languages);
    ClipboardPasteInserter inserter(*services.pasteboard, *services.primarySelection,
                                    *services.workspace, *services.accessibility,
                                    *services.keyEvents, *services.clipboardKeyChords, localizer,
                                    [pauses](auto duration, auto token) {
                                        return realWait(pauses, duration, std::move(token));
                                    });
    const FrontmostAppDetector detector(*services.workspace, *services.accessibility);
    const QString text = QStringLiteral("a dictated sentence of ordinary length.");
    double arrivalTotalMs = 0;
    double overshootTotalMs = 0;
    for (auto _ : state) {
        window->request(test::DesktopTool::command("set", {{QStringLiteral("text"), QString()}}));
        // The element is captured at the key press, while the target is in front.
        if (!bringToFront(*target)) {
            state.SkipWithError("the window did not come to the front");
            break;
        }
        const InsertionTarget captured = detector.captureTarget();
        if (!throughPaste && !captured.element) {
            state.SkipWithError("the field is not on the accessibility bus");
            break;
        }
        *pauses = PauseLog{};
        const Clock::time_point start = Clock::now();
        const bool done = runToEnd(inserter.insert(text, captured));
        const auto elapsed = Clock::now() - start;
        state.SetIterationTime(std::chrono::duration<double>(elapsed - pauses->slept).count());
        overshootTotalMs +=
            std::chrono::duration<double, std::milli>(pauses->slept - pauses->asked).count();

        const QJsonObject after = window->request(test::DesktopTool::command("state"));
        if (!done || after.value(QStringLiteral("text")).toString() != text) {
            state.SkipWithError("the text did not arrive");
            break;
        }
        const double startUs = static_cast<double>(
            std::chrono::duration_cast<std::chrono::microseconds>(start.time_since_epoch())
                .count());
        // The window is in front with its field focused: no pause comes before the key-down.
        arrivalTotalMs +=
            (after.value(QStringLiteral("changedAtUs")).toDouble() - startUs) / 1000.0;
    }
    state.counters["pause_overshoot_ms"] =
        benchmark::Counter(overshootTotalMs, benchmark::Counter::kAvgIterations);
    if (throughPaste) {
        state.counters["text_in_field_after_ms"] =
            benchmark::Counter(arrivalTotalMs, benchmark::Counter::kAvgIterations);
    }
}

double microsecondsOf(Clock::time_point at) {
    return static_cast<double>(
        std::chrono::duration_cast<std::chrono::microseconds>(at.time_since_epoch()).count());
}

// The window's field once it holds `text`, polled; empty when it never does.
QJsonObject stateOnceItHolds(test::DesktopTool& window, const QString& text) {
    for (int attempt = 0; attempt < 200; ++attempt) {
        const QJsonObject state = window.request(test::DesktopTool::command("state"));
        if (state.value(QStringLiteral("text")).toString() == text) {
            return state;
        }
        QThread::msleep(5);
    }
    return {};
}

// The GTK test window as a GTK program is where the desktop's accessibility bus cannot be
// reached: without the bridge, its fields seen by nobody. Run by Debian's interpreter, as the
// desktop runs its helpers; null when it does not start.
std::unique_ptr<test::DesktopTool>
startGtkWindowWithoutTheBridge(const test::PrivateDesktop& desktop) {
    QString python =
        QStandardPaths::findExecutable(QStringLiteral("python3"), {QStringLiteral("/usr/bin")});
    if (python.isEmpty()) {
        python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    }
    const QString script = QDir(QCoreApplication::applicationDirPath())
                               .filePath(QStringLiteral("../tests/gtk_test_window.py"));
    if (python.isEmpty() || !QFile::exists(script)) {
        return nullptr;
    }
    QProcessEnvironment environment = desktop.environment();
    const QProcessEnvironment withoutBus = desktop.withoutAccessibilityBus();
    for (const QString& name : withoutBus.keys()) {
        environment.insert(name, withoutBus.value(name));
    }
    auto window = std::make_unique<test::DesktopTool>(python, QStringList{script}, environment);
    return window->greeting().isEmpty() ? nullptr : std::move(window);
}

enum class ReleaseToText { gtkAccessibility, gtkDirectWrite, paste, handPaste };

// What a dictation's speech recognition takes after the hotkey's release, in milliseconds, as
// the benchmark's argument where it has one: the least (the live result standing in for the
// final one), and what a sentence's final pass takes. What the insertion readies meanwhile costs
// it nothing.
constexpr int kRecognitionAtTheLeast = 50;
constexpr int kRecognitionOfASentence = 700;

// The dictation hotkey as the program grabs it by default (Ctrl+Alt+Space), pressed and released
// by the user (xdotool) in the window in front: at the press the target is made, at the release
// the paste is readied, as the dictation does.
class DictationHotkey {
public:
    bool registered() const { return registered_; }

    void registerOnce(const FrontmostAppDetector& detector) {
        constexpr quint32 kSpace = 49;
        HotkeyBackend& hotkeys = *platform().hotkeys;
        registered_ = hotkeys.installEventHandler([this, &detector](const HotkeyEvent& event) {
            if (event.kind == HotkeyEvent::Kind::pressed) {
                pressed_ = detector.captureTarget();
            } else if (event.kind == HotkeyEvent::Kind::released) {
                released_ = true;
                if (inserter_ != nullptr) {
                    inserter_->prepare(pressed_);
                }
            }
            return HotkeyStatus::ok;
        }) == HotkeyStatus::ok &&
                      hotkeys.registerHotkey(kSpace, kControlModifier | kOptionModifier,
                                             HotkeyIdentifier{0x50454D59, 1})
                              .status == HotkeyStatus::ok;
    }

    // Presses and releases it (held `held`), readying `inserter` at the release; the target
    // made at the press, none when the release never came.
    std::optional<InsertionTarget> pressAndRelease(const test::PrivateDesktop& desktop,
                                                   ClipboardPasteInserter* inserter,
                                                   std::chrono::milliseconds held = 400ms) {
        inserter_ = inserter;
        released_ = false;
        pressed_ = InsertionTarget{};
        QProcess user;
        user.setProcessEnvironment(desktop.environment());
        user.start(QStringLiteral("xdotool"),
                   {QStringLiteral("keydown"), QStringLiteral("ctrl+alt+space"),
                    QStringLiteral("sleep"), QString::number(held.count() / 1000.0),
                    QStringLiteral("keyup"), QStringLiteral("ctrl+alt+space")});
        // The handler runs on this thread's event loop while the user holds the keys.
        const bool done = test::spinUntil(
            [&user, this] { return released_ && user.state() == QProcess::NotRunning; }, 10s);
        inserter_ = nullptr;
        return done ? std::optional(pressed_) : std::nullopt;
    }

private:
    bool registered_ = false;
    bool released_ = false;
    InsertionTarget pressed_;
    ClipboardPasteInserter* inserter_ = nullptr;
};

// The hand paste: the text on the clipboard as a paste leaves it, and Ctrl+V typed by the user
// (xdotool); false when the window never asked for it.
bool pasteByHand(const test::PrivateDesktop& desktop, const QString& text, qint64 recipient) {
    Platform& services = platform();
    ClipboardPasteInserter::writeTransientString(text, *services.pasteboard, recipient);
    const qint64 before = services.pasteboard->contentRequests().value_or(0);
    QProcess user;
    user.setProcessEnvironment(desktop.environment());
    user.start(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("ctrl+v")});
    // The window asks this process for the text: answer before asking the window anything, or
    // both would wait for each other.
    return test::spinUntil([&services, &user, before] {
               return services.pasteboard->contentRequests().value_or(0) > before &&
                      user.state() == QProcess::NotRunning;
           }) &&
           user.exitCode() == 0;
}

// How long the last paste took to picture its window before the key, as it logged it.
std::optional<double> pictureBeforeKeyMs() {
    static const QRegularExpression pictured(
        QStringLiteral("Paste window pictured .*elapsedMs=(\\d+)"));
    const QStringList lines = platform().logStore->recentLines(200);
    for (auto line = lines.crbegin(); line != lines.crend(); ++line) {
        const QRegularExpressionMatch match = pictured.match(*line);
        if (match.hasMatch()) {
            return match.captured(1).toDouble();
        }
    }
    return std::nullopt;
}

// One insertion (or its reference) into a window that is already active, timed from its start
// to the change of the window's field.
void releaseToText(benchmark::State& state, const test::PrivateDesktop* desktop,
                   DictationHotkey* hotkey, test::DesktopTool* window, ReleaseToText kind) {
    const std::optional<RunningApplication> target = applicationOf(state, *window);
    if (!target) {
        return;
    }
    Platform& services = platform();
    const Localizer localizer(*services.resources, *services.defaults, *services.languages);
    ClipboardPasteInserter inserter(*services.pasteboard, *services.primarySelection,
                                    *services.workspace, *services.accessibility,
                                    *services.keyEvents, *services.clipboardKeyChords, localizer);
    const QString text = QStringLiteral("a dictated sentence of ordinary length.");
    const bool gtk =
        kind == ReleaseToText::gtkAccessibility || kind == ReleaseToText::gtkDirectWrite;
    double picturedTotalMs = 0;
    double slowestMs = 0;
    for (auto _ : state) {
        window->request(test::DesktopTool::command(
            "set", {{QStringLiteral("text"), QString()}, {QStringLiteral("focus"), true}}));
        // In front before the press, as the user had it.
        if (!bringToFront(*target)) {
            state.SkipWithError("the window did not come to the front");
            break;
        }
        std::optional<InsertionTarget> captured;
        if (kind != ReleaseToText::handPaste) {
            captured = hotkey->pressAndRelease(*desktop,
                                               kind == ReleaseToText::paste ? &inserter : nullptr);
            if (!captured || !captured->window ||
                captured->window->processId != target->processId) {
                state.SkipWithError("the hotkey did not make the target");
                break;
            }
            if (gtk && !captured->element) {
                state.SkipWithError("the field is not on the accessibility bus");
                break;
            }
            if (!gtk && captured->element) {
                state.SkipWithError("the field is on the accessibility bus");
                break;
            }
            // The speech is recognised meanwhile.
            const int recognition_ms =
                kind == ReleaseToText::paste ? int(state.range(0)) : kRecognitionAtTheLeast;
            test::spinUntil([] { return false; }, std::chrono::milliseconds(recognition_ms));
        }
        const Clock::time_point start = Clock::now();
        bool done = true;
        switch (kind) {
        case ReleaseToText::gtkAccessibility:
        case ReleaseToText::paste:
            done = runToEnd(inserter.insert(text, *captured));
            break;
        case ReleaseToText::gtkDirectWrite:
            done = services.accessibility->setSelectedText(*captured->element, text) ==
                   AccessibilityStatus::success;
            break;
        case ReleaseToText::handPaste:
            done = pasteByHand(*desktop, text, target->processId);
            break;
        }
        const QJsonObject after = stateOnceItHolds(*window, text);
        if (!done || after.isEmpty()) {
            state.SkipWithError("the text did not arrive");
            break;
        }
        const double elapsedUs =
            after.value(QStringLiteral("changedAtUs")).toDouble() - microsecondsOf(start);
        state.SetIterationTime(elapsedUs / 1e6);
        slowestMs = std::max(slowestMs, elapsedUs / 1000.0);
        if (kind == ReleaseToText::paste) {
            picturedTotalMs += pictureBeforeKeyMs().value_or(0);
        }
    }
    state.counters["slowest_ms"] = slowestMs;
    if (kind == ReleaseToText::paste) {
        state.counters["picture_before_key_ms"] =
            benchmark::Counter(picturedTotalMs, benchmark::Counter::kAvgIterations);
    }
}

// How long the main thread went without a turn of its event loop while a paste into a Tk window
// of 1280 by 800 pixels was judged from pictures of it: a paste that shows (one look), and one
// the window refuses (looks until the limit). A heartbeat timer on the main thread measures the
// gaps; the pictures are taken and compared on the worker pool, so no gap is a picture's.
// Runs a coroutine that gives a value to its end on this thread's event loop.
template <typename T> std::optional<T> valueOf(QCoro::Task<T> task) {
    if (!test::spinUntilReady(task)) {
        return std::nullopt;
    }
    return test::resultOf(task);
}

void verdictHold(benchmark::State& state, test::DesktopTool* window, bool refused) {
    const std::optional<RunningApplication> target = applicationOf(state, *window);
    if (!target) {
        return;
    }
    Platform& services = platform();
    const PasteVerdict verdict(*services.accessibility, [](auto duration, auto token) {
        return sleepFor(duration, std::move(token));
    });
    const QString text = QStringLiteral("a dictated sentence.");
    double longestHoldMs = 0;
    for (auto _ : state) {
        window->request(test::DesktopTool::command(
            "set", {{QStringLiteral("widget"), QStringLiteral("text")},
                    {QStringLiteral("size"), QJsonArray{1264, 740}},
                    {QStringLiteral("text"), QString()},
                    {QStringLiteral("focus"), true},
                    {QStringLiteral("state"),
                     refused ? QStringLiteral("disabled") : QStringLiteral("normal")}}));
        if (!bringToFront(*target)) {
            state.SkipWithError("the window did not come to the front");
            break;
        }
        QThread::msleep(50);
        services.pasteboard->writeItems(
            {PasteboardItem{{{QStringLiteral("text/plain"), text.toUtf8()}}}});
        PasteVerdict::Observation observation;
        observation.window = valueOf(services.workspace->watchFocusedWindow()).value_or(nullptr);
        const std::unique_ptr<SyntheticKeyStroke> stroke =
            services.keyEvents->createKeyStroke(KeyChord{'v', true, false});
        if (!observation.window || !stroke) {
            state.SkipWithError("the window cannot be pictured or the key posted");
            break;
        }
        stroke->postKeyDown();
        stroke->postKeyUp();

        // From the key on, what the verdict costs the main thread.
        Clock::time_point lastBeat = Clock::now();
        Clock::duration longest{0};
        QTimer heartbeat;
        heartbeat.setTimerType(Qt::PreciseTimer);
        heartbeat.setInterval(1);
        QObject::connect(&heartbeat, &QTimer::timeout, [&] {
            const Clock::time_point now = Clock::now();
            longest = std::max(longest, now - lastBeat);
            lastBeat = now;
        });
        heartbeat.start();
        const Clock::time_point start = Clock::now();
        const std::optional<PasteVerdict::Outcome> outcome =
            valueOf(verdict.judge(observation, text, *services.pasteboard, CancellationToken()));
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        heartbeat.stop();
        if (outcome != (refused ? PasteVerdict::Outcome::notShown : PasteVerdict::Outcome::shown)) {
            state.SkipWithError(refused ? "a refused paste counted" : "the paste did not count");
            break;
        }
        longestHoldMs =
            std::max(longestHoldMs, std::chrono::duration<double, std::milli>(longest).count());
    }
    state.counters["main_thread_longest_hold_ms"] = longestHoldMs;
}

} // namespace
} // namespace pemroy

int main(int argc, char* argv[]) {
    using namespace pemroy;
    // The private desktop comes first: this process joins it as an X11 client.
    auto desktop = std::make_unique<test::PrivateDesktop>();
    if (desktop->available()) {
        const QProcessEnvironment environment = desktop->environment();
        for (const QString& name : environment.keys()) {
            qputenv(name.toLocal8Bit().constData(), environment.value(name).toLocal8Bit());
        }
    } else {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);

    benchmark::RegisterBenchmark("Sim/AccessibilityPath", simInsertion, false)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Sim/PastePath", simInsertion, true)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);

    // As a user's desktop has them: a window manager, and windows of the toolkits a paste goes
    // to where no field can be read.
    std::unique_ptr<test::PrivateWindowManager> manager;
    std::unique_ptr<test::DesktopTool> accessible;
    std::unique_ptr<test::DesktopTool> plain;
    std::unique_ptr<test::DesktopTool> gtk;
    std::unique_ptr<test::DesktopTool> gtkWithoutBridge;
    std::unique_ptr<test::DesktopTool> tk;
    std::unique_ptr<FrontmostAppDetector> detector;
    DictationHotkey hotkey;
    if (desktop->available()) {
        manager = std::make_unique<test::PrivateWindowManager>(*desktop);
        if (!manager->running()) {
            std::fprintf(stderr, "no window manager (openbox): windows are focused without it\n");
        }
        test::installPlatform(makeLinuxPlatform());
        detector = std::make_unique<FrontmostAppDetector>(*platform().workspace,
                                                          *platform().accessibility);
        hotkey.registerOnce(*detector);
        if (!hotkey.registered()) {
            std::fprintf(stderr, "the dictation hotkey could not be grabbed: the release to text "
                                 "cases are left out\n");
        }
        accessible =
            desktop->start(QStringLiteral("window"), test::PrivateDesktop::withQtAccessibility());
        plain = desktop->start(QStringLiteral("window"), desktop->withoutAccessibilityBus());
        waitUntilOnTheBus(*accessible);
        benchmark::RegisterBenchmark("Linux/AccessibilityPath", linuxInsertion, accessible.get(),
                                     false)
            ->UseManualTime()
            ->Iterations(20)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("Linux/PastePath", linuxInsertion, plain.get(), true)
            ->UseManualTime()
            ->Iterations(10)
            ->Unit(benchmark::kMillisecond);

        gtk = desktop->startGtkWindow();
        if (gtk) {
            waitUntilOnTheBus(*gtk);
        }
        gtkWithoutBridge = startGtkWindowWithoutTheBridge(*desktop);
        tk = desktop->startTkWindow();
        // Each pair runs its reference right before it.
        const auto pair = [&](const char* reference, ReleaseToText referenceKind,
                              const char* measured, ReleaseToText kind, test::DesktopTool* window) {
            if (window == nullptr || !hotkey.registered()) {
                std::fprintf(stderr, "%s is left out: no window or no hotkey\n", measured);
                return;
            }
            for (const auto& [name, each] :
                 {std::pair{reference, referenceKind}, std::pair{measured, kind}}) {
                benchmark::internal::Benchmark* const registered =
                    benchmark::RegisterBenchmark(name, releaseToText, desktop.get(), &hotkey,
                                                 window, each)
                        ->UseManualTime()
                        ->Iterations(20)
                        ->Unit(benchmark::kMillisecond);
                if (each == ReleaseToText::paste) {
                    registered->Arg(kRecognitionAtTheLeast)->Arg(kRecognitionOfASentence);
                }
            }
        };
        pair("Linux/ReleaseToText/GtkDirectWrite", ReleaseToText::gtkDirectWrite,
             "Linux/ReleaseToText/GtkAccessibility", ReleaseToText::gtkAccessibility, gtk.get());
        pair("Linux/ReleaseToText/GtkHandPaste", ReleaseToText::handPaste,
             "Linux/ReleaseToText/GtkPaste", ReleaseToText::paste, gtkWithoutBridge.get());
        pair("Linux/ReleaseToText/QtHandPaste", ReleaseToText::handPaste,
             "Linux/ReleaseToText/QtPaste", ReleaseToText::paste, plain.get());
        pair("Linux/ReleaseToText/TkHandPaste", ReleaseToText::handPaste,
             "Linux/ReleaseToText/TkPaste", ReleaseToText::paste, tk.get());
        if (tk) {
            for (const auto& [name, refused] :
                 {std::pair{"Linux/Verdict/Window1280x800Shown", false},
                  std::pair{"Linux/Verdict/Window1280x800Refused", true}}) {
                benchmark::RegisterBenchmark(name, verdictHold, tk.get(), refused)
                    ->UseManualTime()
                    ->Iterations(3)
                    ->Unit(benchmark::kMillisecond);
            }
        } else {
            std::fprintf(stderr, "no Tk window: the verdict cases are left out\n");
        }
    } else {
        std::fprintf(stderr, "no private desktop (%s): the Linux cases are left out\n",
                     qPrintable(desktop->reason()));
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
