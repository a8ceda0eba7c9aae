#pragma once

#include <QLocalServer>
#include <QObject>
#include <QString>

#include <functional>

namespace pemroy {

// The way back to the settings when no tray icon shows: a second start of the program, which
// the single-instance lock turns away, asks the running instance to open its settings window
// through a local socket in the user's runtime folder. Main thread only.
class RunningInstanceChannel : public QObject {
    Q_OBJECT

public:
    // What a second start says to the running instance.
    static inline const QByteArray kShowSettingsMessage = QByteArrayLiteral("show-settings\n");

    // Listens on `socketPath`, calling `onShowSettings` for every request. A socket left by an
    // instance that died is replaced: the single-instance lock already says none runs.
    RunningInstanceChannel(std::function<void()> onShowSettings,
                           const QString& socketPath = defaultSocketPath(),
                           QObject* parent = nullptr);

    bool isListening() const { return server_.isListening(); }

    // The second start's side: whether the running instance took the request.
    static bool askToShowSettings(const QString& socketPath = defaultSocketPath(),
                                  int timeout_ms = 2000);

    // In the user's runtime folder ($XDG_RUNTIME_DIR), beside the instance lock.
    static QString defaultSocketPath();

private:
    void accept();

    std::function<void()> onShowSettings_;
    QLocalServer server_;
};

} // namespace pemroy
