#pragma once

// The project's scripts run against stand-ins for the system tools they call, so that what they
// would do on a fresh machine is seen without installing or building anything.
#include "support/scaled_time.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace pemroy::test {

// A folder of commands that stands in for the system: real tools linked by name, stand-ins
// written as small scripts. Only this folder is on the PATH, so a tool it lacks (sudo) is
// missing as it is on a machine without it.
class ToolFolder {
public:
    ToolFolder() {
        for (const char* tool : {"bash", "env", "grep", "find", "head", "tail", "dirname", "cat",
                                 "mkdir", "chmod", "tr", "tee", "mktemp", "rm"}) {
            link(QString::fromLatin1(tool));
        }
    }
    // The real tool of that name, in place of any stand-in.
    void link(const QString& tool) const {
        const QString real = QStandardPaths::findExecutable(tool);
        EXPECT_FALSE(real.isEmpty()) << tool.toStdString();
        QFile::remove(file(tool));
        QFile::link(real, file(tool));
    }
    // A stand-in takes the place of the tool's link or earlier stand-in: writing through the link
    // would replace the system's own tool (the tests run as root under CI). The file is made
    // anew, and opening it fails rather than follow a link that is still there.
    void script(const QString& name, const QString& body) const {
        QFile file(dir_.filePath(name));
        const QFileInfo earlier(file.fileName());
        if (earlier.isSymLink() || earlier.exists()) {
            ASSERT_TRUE(QFile::remove(file.fileName())) << name.toStdString();
        }
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) << name.toStdString();
        file.write(("#!/bin/sh\n" + body + "\n").toUtf8());
        file.close();
        file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
    }
    QString path() const { return dir_.path(); }
    QString file(const QString& name) const { return dir_.filePath(name); }

private:
    QTemporaryDir dir_;
};

struct ScriptRun {
    int exitCode = -1;
    QString output;
};

// Runs one of the project's scripts with only the tool folder on the PATH and as HOME, and the
// variables given ("NAME=value").
inline ScriptRun runScript(const QString& script, const ToolFolder& tools,
                           const QStringList& extra = {}, const QStringList& arguments = {}) {
    QProcess process;
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("PATH"), tools.path());
    environment.insert(QStringLiteral("HOME"), tools.path());
    for (const QString& assignment : extra) {
        environment.insert(assignment.section(QLatin1Char('='), 0, 0),
                           assignment.section(QLatin1Char('='), 1));
    }
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QDir(QStringLiteral(PEMROY_SOURCE_DIR)).filePath(script), arguments);
    EXPECT_TRUE(process.waitForFinished(scaled(120000))) << script.toStdString();
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAll())};
}

} // namespace pemroy::test
