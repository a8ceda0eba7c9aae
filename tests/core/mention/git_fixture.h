#pragma once

#include "core/mention/git_repository_service.h"
#include "support/event_loop_spin.h"
#include "support/isolated_git_environment.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QUuid>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace pemroy::test {

inline const QString kGit = QStringLiteral("/usr/bin/git");

// Real repositories made at test time in a private folder.
class GitFixture {
public:
    GitFixture() = default;
    // Names that are not UTF-8 are beyond QDir's removal.
    ~GitFixture() {
        QProcess::execute(QStringLiteral("/bin/rm"), {QStringLiteral("-rf"), dir.path()});
    }
    GitFixture(const GitFixture&) = delete;
    GitFixture& operator=(const GitFixture&) = delete;

    QString path(const QString& relative) const { return dir.filePath(relative); }

    struct Run {
        int exitCode = -1;
        QByteArray output;
        QByteArray error;
    };
    // Runs git in `repository` as `git()` does, and lets the caller judge the outcome (a merge
    // that stops at a conflict exits 1).
    static Run tryGit(const QString& repository, const QStringList& arguments) {
        QProcess process;
        process.setProcessEnvironment(isolatedGitEnvironment());
        process.setProgram(kGit);
        process.setArguments(QStringList{QStringLiteral("-C"), repository} + arguments);
        process.start();
        process.waitForFinished(test::scaled(30000));
        return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
                process.readAllStandardOutput(), process.readAllStandardError()};
    }

    // Runs git in `repository`; fails the test when git fails.
    static QByteArray git(const QString& repository, const QStringList& arguments) {
        const Run run = tryGit(repository, arguments);
        EXPECT_EQ(run.exitCode, 0)
            << arguments.join(' ').toStdString() << ": " << run.error.toStdString();
        return run.output;
    }

    // A new repository with an empty first commit.
    QString makeRepository(const QString& name) const {
        const QString root = path(name);
        QDir().mkpath(root);
        git(root, {QStringLiteral("init"), QStringLiteral("-q"), QStringLiteral("-b"),
                   QStringLiteral("main")});
        git(root, {QStringLiteral("commit"), QStringLiteral("-q"), QStringLiteral("--allow-empty"),
                   QStringLiteral("-m"), QStringLiteral("start")});
        return root;
    }

    // A file under `root` named by raw bytes (names need not be UTF-8).
    static void writeRaw(const QString& root, const QByteArray& relative,
                         const QByteArray& content = "x\n") {
        const QByteArray full = QFile::encodeName(root) + '/' + relative;
        const qsizetype slash = full.lastIndexOf('/');
        QDir().mkpath(QFile::decodeName(full.left(slash)));
        const int fd = ::open(full.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0) << full.toStdString();
        ASSERT_EQ(::write(fd, content.constData(), std::size_t(content.size())),
                  ssize_t(content.size()));
        ::close(fd);
    }
    static void write(const QString& root, const QString& relative,
                      const QByteArray& content = "x\n") {
        writeRaw(root, relative.toUtf8(), content);
    }

    // An executable shell script standing in for git.
    QString fakeGit(const QString& name, const QByteArray& body) const {
        const QString file = path(name);
        QFile script(file);
        EXPECT_TRUE(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\n" + body + "\n");
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return file;
    }

    static RegisteredRepository repository(const QString& root) {
        return RegisteredRepository{QUuid::createUuid(), root, QDir(root).dirName()};
    }

    QTemporaryDir dir;
};

// Lets queued callbacks and what they start run.
inline void settle() {
    for (int i = 0; i < 50; ++i) {
        QCoreApplication::processEvents();
    }
}

// The service's answer for a repository, waiting for it.
inline SnapshotResult snapshotOf(GitRepositoryService& service,
                                 const RegisteredRepository& repository) {
    QCoro::Task<SnapshotResult> task = service.snapshot(repository);
    EXPECT_TRUE(spinUntilReady(task));
    return resultOf(task);
}

} // namespace pemroy::test
