#include "app/command_line_usage.h"
#include "app/composition_root.h"
#include "app/restart_handover.h"
#include "app/running_instance_channel.h"
#include "app/translate_selection_command.h"
#include "core/system/app_relauncher.h"
#include "core/system/single_instance_guard.h"
#include "platform/linux/earlier_temporary_files.h"
#include "platform/linux/held_termination_signals.h"
#include "platform/linux/linux_platform.h"
#include "platform/linux/lock_release_wait.h"
#include "platform/linux/process_end_watch.h"
#include "platform/linux/process_heap.h"
#include "platform/linux/qt_accessibility_start.h"
#include "platform/linux/termination_signals.h"
#include "platform/linux/x11_session_check.h"
#include "platform/support/logger.h"
#include "platform/support/program_end.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>

namespace {

bool asksToTranslateSelection(int argc, char* argv[]) {
    for (int index = 1; index < argc; ++index) {
        if (pemroy::TranslateSelectionCommand::kOption == QLatin1String(argv[index])) {
            return true;
        }
    }
    return false;
}

// Takes the single-instance lock, which says the program runs (an end during the start-up takes
// it away). An instance this one replaces lets go of it once it has quit, however long that
// takes on a busy machine: waited for as long as it runs; a lock that outlives it is another
// instance's.
bool takeTheLock(pemroy::TerminationSignals& termination, pemroy::SingleInstanceGuard& guard,
                 const std::optional<qint64>& predecessor) {
    const QString lockPath = pemroy::SingleInstanceGuard::defaultLockFilePath();
    const auto acquire = [&termination, &guard, &lockPath] {
        return termination.makeFileAnEarlyEndRemoves(lockPath,
                                                     [&guard] { return guard.tryAcquire(); });
    };
    bool acquired = acquire();
    while (!acquired && predecessor && QFile::exists(lockPath) &&
           !pemroy::ProcessEndWatch(*predecessor).hasEnded()) {
        pemroy::LockReleaseWait::until(lockPath, *predecessor);
        acquired = acquire();
    }
    return acquired;
}

} // namespace

// The program, which main.cpp loads and runs with SIGTERM, SIGHUP and SIGINT held back.
extern "C" Q_DECL_EXPORT int pemroyRun(int argc, char* argv[]) {
    QStringList arguments;
    for (int index = 1; index < argc; ++index) {
        arguments.append(QString::fromLocal8Bit(argv[index]));
    }
    if (const std::optional<QByteArray> answer = pemroy::CommandLineUsage::answer(arguments)) {
        std::fwrite(answer->constData(), 1, static_cast<std::size_t>(answer->size()), stdout);
        return 0;
    }
    pemroy::ProcessHeap::shareOneArena();
    pemroy::Logger::routeQtMessages();
    if (asksToTranslateSelection(argc, argv)) {
        // A client of the running program: no window, no tray, no second instance; ended by
        // the signals' default.
        pemroy::HeldTerminationSignals::letThrough();
        const QCoreApplication client(argc, argv);
        return pemroy::TranslateSelectionCommand::runOnStandardStreams();
    }
    // A logout, `kill`, a service manager or Ctrl+C in its terminal ends the program as its Quit
    // does, and at once while it starts. Caught before anything that takes a while: connecting to a
    // busy display alone may take seconds. One that came while the program was loaded arrives now.
    pemroy::TerminationSignals termination;
    // Before Qt: without a display it aborts the process with advice that does not apply.
    if (const std::optional<QString> problem = pemroy::X11SessionCheck::problemInThisSession()) {
        std::fprintf(stderr, "%s\n", problem->toLocal8Bit().constData());
        return 1;
    }
    const bool qtToldNotToWait = pemroy::QtAccessibilityStart::withoutWaitingForTheLauncher();
    QApplication app(argc, argv);
    QApplication::setApplicationName(pemroy::kApplicationName);
    QApplication::setDesktopFileName(pemroy::kApplicationIdentifier);

    // Started again in the place of an instance that quits: whose end to wait for, and what it
    // handed over.
    const std::optional<qint64> predecessor = pemroy::AppRelauncher::predecessorIn(arguments);
    std::optional<pemroy::RestartHandover> handover;
    if (predecessor) {
        handover = pemroy::RestartHandover::read(pemroy::RestartHandover::defaultFilePath());
    }
    // Two instances would grab the same hotkeys and write the same history.
    pemroy::SingleInstanceGuard singleInstance;
    if (!takeTheLock(termination, singleInstance, predecessor)) {
        // With the tray icon hidden, starting the program again is the way to its settings.
        const bool asked = pemroy::RunningInstanceChannel::askToShowSettings();
        std::fprintf(stderr,
                     "Pemroy is already running for this user; not starting another "
                     "instance%s.\n",
                     asked ? " (its settings window was opened)" : "");
        // The running instance did what was asked: that is a success, not a failure.
        return asked ? 0 : 1;
    }

    std::optional<pemroy::QtAccessibilityStart> qtAccessibility;
    if (qtToldNotToWait) {
        qtAccessibility.emplace();
    }

    const std::unique_ptr<pemroy::Platform> platform = pemroy::makeLinuxPlatform();
    pemroy::Logger::setStore(platform->logStore.get());
    const pemroy::Logger log(QStringLiteral("AppDelegate"));
    log.notice(QStringLiteral("Pemroy started"));
    if (const int removed = pemroy::EarlierTemporaryFiles::removeFrom(QDir::tempPath());
        removed > 0) {
        log.notice(QStringLiteral("Removed %{public}d temporary files an earlier run left"),
                   removed);
    }
    // A termination during a restart ends the new instance too; told at once, as the restart's
    // last steps run without the event loop.
    termination.passEachOnTo([&relauncher = *platform->relauncher](int signalNumber) {
        relauncher.passOnTermination(signalNumber);
    });
    const auto stopPassingOn = qScopeGuard([&termination] { termination.passEachOnTo({}); });
    QObject::connect(&termination, &pemroy::TerminationSignals::terminationRequested, &app,
                     [&log](int signalNumber) {
                         log.notice(QStringLiteral("Quitting on SIG%{public}s"),
                                    QString::fromLocal8Bit(sigabbrev_np(signalNumber)));
                         pemroy::ProgramEnd::request();
                     });

    // The program's objects are built once the event loop runs, as the launch that follows.
    std::unique_ptr<pemroy::CompositionRoot> root;
    std::unique_ptr<pemroy::RunningInstanceChannel> secondStarts;
    QTimer::singleShot(
        0, &app, [&root, &platform, &secondStarts, &termination, &handover, &predecessor] {
            root = std::make_unique<pemroy::CompositionRoot>(
                *platform, pemroy::ProgramEnvironment{},
                pemroy::TranslationFeature::Options{.exportOnSessionBus = true});
            root->delegate().applicationDidFinishLaunching();
            if (handover) {
                root->delegate().takeOver(*handover);
            }
            if (predecessor) {
                // Tells the instance this one replaced that it may go.
                QFile::remove(pemroy::RestartHandover::defaultFilePath());
            }
            // A socket that says the program runs, as the lock does.
            termination.makeFileAnEarlyEndRemoves(
                pemroy::RunningInstanceChannel::defaultSocketPath(), [&secondStarts] {
                    secondStarts = std::make_unique<pemroy::RunningInstanceChannel>();
                    return true;
                });
            QObject::connect(secondStarts.get(),
                             &pemroy::RunningInstanceChannel::showSettingsRequested,
                             &root->delegate(), &pemroy::AppDelegate::showSettings);
            termination.startUpEnded();
        });
    const int status = QApplication::exec();
    secondStarts.reset();
    root.reset();
    // Before the store goes with the platform: returns once no line is being written into it.
    // The decoders' loads and the vocabulary thread, which quitting does not wait for, log to
    // stderr from then on.
    pemroy::Logger::setStore(nullptr);
    // A new instance started in this one's place takes the lock now; this process lasts until
    // it has taken over, serving what it still holds on the clipboard, which is gone with it,
    // and passing on a termination that comes meanwhile.
    singleInstance.release();
    platform->relauncher->waitForSuccessor(pemroy::RestartHandover::defaultFilePath());
    return status;
}
