// How much time an insertion adds of its own, apart from its designed pauses (the polls for an
// activation and the focus given back, none of which a target in front needs; 30 ms between
// key-down and key-up; 500 ms before the clipboard is restored), on the accessibility path and
// on the paste path. Reported as the iteration time (milliseconds of our own work per
// insertion):
//
//   Sim/...   the insertion logic over the simulated desktop, pauses skipped;
//   Linux/... a real private desktop (Xvfb, D-Bus, the accessibility bus) with a Qt window of
//             the test helper, written through AT-SPI or pasted with XTest; the pauses are
//             really waited, and the time each one actually slept is subtracted (a timer that
//             fired late or early would otherwise count as our own time). The pauses' own
//             overshoot is reported as pause_overshoot_ms. The paste case also reports when the
//             text was in the field, after the start (text_in_field_after_ms).
//
// Release to text: from the start of an insertion into the window that is already active to
// the moment the window's field changed (on the monotonic clock all processes share), with the
// real pauses, beside its reference in the same run. The target is made as at the key press;
// a paste is readied at the release and 300 ms of speech recognition pass (not counted) before
// the insertion starts:
//
//   ReleaseToText/GtkAccessibility   the GTK test window's entry, its element captured as at
//                                    the key press; reference: the same write straight through
//                                    the accessibility backend (ReleaseToText/GtkDirectWrite);
//   ReleaseToText/QtPaste            the Qt window without accessibility, pasted; reference: the
//                                    text put on the clipboard and Ctrl+V posted by hand
//                                    (ReleaseToText/HandPaste);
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
#include "support/sim_backends.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonObject>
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
        window->request(test::DesktopTool::command("activate"));
        QThread::msleep(20);
        InsertionTarget captured = detector.captureTarget();
        if (throughPaste) {
            captured.element = nullptr;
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

enum class ReleaseToText { gtkAccessibility, gtkDirectWrite, paste, handPaste };

// What a dictation's speech recognition takes at the least, between the hotkey's release and
// the insertion: what the insertion readies meanwhile costs it nothing.
constexpr std::chrono::milliseconds kRecognition{300};

// One insertion (or its reference) into a window that is already active, timed from its start
// to the change of the window's field. `tk`: the window is the Tk test window.
void releaseToText(benchmark::State& state, test::DesktopTool* window, ReleaseToText kind,
                   bool tk) {
    const std::optional<RunningApplication> target = applicationOf(state, *window);
    if (!target) {
        return;
    }
    Platform& services = platform();
    const Localizer localizer(*services.resources, *services.defaults, *services.languages);
    ClipboardPasteInserter inserter(*services.pasteboard, *services.primarySelection,
                                    *services.workspace, *services.accessibility,
                                    *services.keyEvents, *services.clipboardKeyChords, localizer);
    const FrontmostAppDetector detector(*services.workspace, *services.accessibility);
    const QString text = QStringLiteral("a dictated sentence of ordinary length.");
    const bool gtk =
        kind == ReleaseToText::gtkAccessibility || kind == ReleaseToText::gtkDirectWrite;
    for (auto _ : state) {
        window->request(test::DesktopTool::command(
            "set", {{QStringLiteral("text"), QString()}, {QStringLiteral("focus"), true}}));
        // In front before the press, as the user had it.
        services.workspace->activate(target->processId);
        if (!gtk && !tk) {
            window->request(test::DesktopTool::command("activate"));
        }
        QThread::msleep(20);
        // Made as at the key press.
        const InsertionTarget captured = detector.captureTarget();
        if (gtk && !captured.element) {
            state.SkipWithError("the field is not on the accessibility bus");
            break;
        }
        if (kind == ReleaseToText::paste) {
            // The release: the insertion readies itself while the speech is recognised.
            inserter.prepare(captured);
            test::spinUntil([] { return false; }, kRecognition);
        }
        const Clock::time_point start = Clock::now();
        bool done = true;
        switch (kind) {
        case ReleaseToText::gtkAccessibility:
        case ReleaseToText::paste:
            done = runToEnd(inserter.insert(text, captured));
            break;
        case ReleaseToText::gtkDirectWrite:
            done = services.accessibility->setSelectedText(*captured.element, text) ==
                   AccessibilityStatus::success;
            break;
        case ReleaseToText::handPaste: {
            ClipboardPasteInserter::writeTransientString(text, *services.pasteboard);
            const std::unique_ptr<SyntheticKeyStroke> stroke =
                services.keyEvents->createKeyStroke(KeyChord{'v', true});
            done = stroke != nullptr;
            if (stroke) {
                stroke->postKeyDown();
                stroke->postKeyUp();
                // The window asks this process for the text: answer before asking the window
                // anything, or both would wait for each other.
                done = test::spinUntil(
                    [&services] { return services.pasteboard->contentRequests().value_or(0) > 0; });
            }
            break;
        }
        }
        const QJsonObject after = stateOnceItHolds(*window, text);
        if (!done || after.isEmpty()) {
            state.SkipWithError("the text did not arrive");
            break;
        }
        const double elapsedUs =
            after.value(QStringLiteral("changedAtUs")).toDouble() - microsecondsOf(start);
        state.SetIterationTime(elapsedUs / 1e6);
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

    std::unique_ptr<test::DesktopTool> accessible;
    std::unique_ptr<test::DesktopTool> plain;
    std::unique_ptr<test::DesktopTool> gtk;
    std::unique_ptr<test::DesktopTool> tk;
    if (desktop->available()) {
        test::installPlatform(makeLinuxPlatform());
        accessible =
            desktop->start(QStringLiteral("window"), test::PrivateDesktop::withQtAccessibility());
        plain = desktop->start(QStringLiteral("window"));
        // The accessible window joins the accessibility bus shortly after it shows.
        const qint64 accessiblePid =
            accessible->greeting().value(QStringLiteral("pid")).toInteger();
        for (int attempt = 0; attempt < 100; ++attempt) {
            accessible->request(test::DesktopTool::command("activate"));
            if (AccessibilityTextWriter::captureFocusedElement(*platform().accessibility,
                                                               accessiblePid)) {
                break;
            }
            QThread::msleep(30);
        }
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
            // Each pair runs its reference right before it.
            for (const auto& [name, kind] :
                 {std::pair{"Linux/ReleaseToText/GtkDirectWrite", ReleaseToText::gtkDirectWrite},
                  std::pair{"Linux/ReleaseToText/GtkAccessibility",
                            ReleaseToText::gtkAccessibility}}) {
                benchmark::RegisterBenchmark(name, releaseToText, gtk.get(), kind, false)
                    ->UseManualTime()
                    ->Iterations(20)
                    ->Unit(benchmark::kMillisecond);
            }
        } else {
            std::fprintf(stderr, "no GTK window: the GTK cases are left out\n");
        }
        for (const auto& [name, kind] :
             {std::pair{"Linux/ReleaseToText/HandPaste", ReleaseToText::handPaste},
              std::pair{"Linux/ReleaseToText/QtPaste", ReleaseToText::paste}}) {
            benchmark::RegisterBenchmark(name, releaseToText, plain.get(), kind, false)
                ->UseManualTime()
                ->Iterations(20)
                ->Unit(benchmark::kMillisecond);
        }
        tk = desktop->startTkWindow();
        if (tk) {
            for (const auto& [name, kind] :
                 {std::pair{"Linux/ReleaseToText/TkHandPaste", ReleaseToText::handPaste},
                  std::pair{"Linux/ReleaseToText/TkPaste", ReleaseToText::paste}}) {
                benchmark::RegisterBenchmark(name, releaseToText, tk.get(), kind, true)
                    ->UseManualTime()
                    ->Iterations(20)
                    ->Unit(benchmark::kMillisecond);
            }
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
