#pragma once

#include <QLocalServer>
#include <QObject>
#include <QString>

namespace pemroy {

// The way back to the settings when no tray icon shows: a second start of the program, which
// the single-instance lock turns away, asks the running instance to open its settings window
// through a local socket in the user's runtime folder. Main thread only.
class RunningInstanceChannel : public QObject {
    Q_OBJECT

public:
    // What a second start says to the running instance.
    static inline const QByteArray kShowSettingsMessage = QByteArrayLiteral("show-settings\n");

    // Listens on `socketPath`, announcing every request with showSettingsRequested. A socket
    // left by an instance that died is replaced: the single-instance lock already says none
    // runs.
    explicit RunningInstanceChannel(const QString& socketPath = defaultSocketPath(),
                                    QObject* parent = nullptr);

    bool isListening() const { return server_.isListening(); }

    // The second start's side: whether the running instance took the request.
    static bool askToShowSettings(const QString& socketPath = defaultSocketPath(),
                                  int timeout_ms = 2000);

    // In the user's runtime folder ($XDG_RUNTIME_DIR), beside the instance lock.
    static QString defaultSocketPath();

signals:
    // A second start asked for the settings window.
    void showSettingsRequested();

private:
    void accept();

    QLocalServer server_;
};

} // namespace pemroy
