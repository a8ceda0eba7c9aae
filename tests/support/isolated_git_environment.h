#pragma once

#include <QProcessEnvironment>
#include <QString>

namespace pemroy::test {

// What every git that tests and benchmarks run by hand gets: a fixed identity, and neither the
// user's nor the system's configuration, so that they work alike on a machine where git was
// never configured and on one whose configuration changes git's output.
inline QProcessEnvironment isolatedGitEnvironment() {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const QString& name : environment.keys()) {
        if (name.startsWith(QStringLiteral("GIT_"))) {
            environment.remove(name);
        }
    }
    environment.insert(QStringLiteral("GIT_CONFIG_GLOBAL"), QStringLiteral("/dev/null"));
    environment.insert(QStringLiteral("GIT_CONFIG_NOSYSTEM"), QStringLiteral("1"));
    for (const char* role : {"AUTHOR", "COMMITTER"}) {
        environment.insert(QStringLiteral("GIT_%1_NAME").arg(QLatin1String(role)),
                           QStringLiteral("Test"));
        environment.insert(QStringLiteral("GIT_%1_EMAIL").arg(QLatin1String(role)),
                           QStringLiteral("test@example.org"));
    }
    return environment;
}

} // namespace pemroy::test
