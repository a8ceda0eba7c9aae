#pragma once

#include <QByteArray>
#include <QDBusConnection>
#include <QString>

namespace pemroy {

// `pemroy --translate-selection`: reads the text on stdin, has the running program translate it
// over the session bus and prints the translation. Exit status 0 on success, 1 with a message
// on stderr when the text holds a NUL byte, no instance runs or the translation fails.
class TranslateSelectionCommand {
public:
    static inline const QString kOption = QStringLiteral("--translate-selection");
    // Longer than the engine's own limit, so the program's answer always comes first.
    static constexpr int kReplyTimeout_ms = 60'000;

    struct Outcome {
        int exitStatus = 0;
        QByteArray standardOutput;
        QByteArray standardError;
    };

    static Outcome run(const QByteArray& input, QDBusConnection connection);
    // Reads stdin, runs, writes stdout and stderr; the process's exit status.
    static int runOnStandardStreams();
};

} // namespace pemroy
