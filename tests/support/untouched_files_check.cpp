#include "support/untouched_files_check.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <iostream>

namespace pemroy::test {
namespace {

// A folder once, however many names it has (/bin and /usr/bin on a merged /usr).
void addFolder(QStringList& folders, const QString& folder) {
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    if (!canonical.isEmpty() && QFileInfo(canonical).isDir() && !folders.contains(canonical)) {
        folders.append(canonical);
    }
}

} // namespace

FileFootprint::Places UntouchedFilesCheck::placesOfThisRun() {
    FileFootprint::Places places;
    const QStringList path =
        qEnvironmentVariable("PATH").split(QLatin1Char(':'), Qt::SkipEmptyParts);
    for (const QString& folder : path) {
        addFolder(places.kept, folder);
    }
    // The tests' build folder, where CTest runs them; a test run from elsewhere (the clone's
    // folder) is watched there by the names it puts down, without reading all that is below.
    const QString program = QFileInfo(QCoreApplication::applicationDirPath()).canonicalFilePath();
    addFolder(places.closed, program);
    if (QFileInfo(QDir::currentPath()).canonicalFilePath() != program) {
        addFolder(places.named, QDir::currentPath());
    }
    return places;
}

UntouchedFilesCheck::UntouchedFilesCheck(FileFootprint::Places places)
    : places_(std::move(places)) {}

void UntouchedFilesCheck::OnTestStart(const testing::TestInfo&) {
    // Watched from before the state is taken to after it is taken again: a write by another
    // program meanwhile is told as such.
    QStringList folders;
    for (const QString& folder : places_.kept) {
        if (FileFootprint::writable(folder)) {
            folders.append(folder);
        }
    }
    writers_ = folders.isEmpty() ? nullptr : std::make_unique<FileWriterWatch>(folders);
    before_ = FileFootprint::take(places_);
    if (!writers_) {
        return;
    }
    // What a link in a tools' folder leads to elsewhere.
    QStringList elsewhere;
    for (const QString& tool : before_->inPlacePaths()) {
        if (!places_.kept.contains(QFileInfo(tool).absolutePath())) {
            elsewhere.append(tool);
        }
    }
    writers_->watchFiles(elsewhere);
    if (const QString untold = writers_->untold(); !untold.isEmpty() && !untoldSaid_) {
        untoldSaid_ = true;
        std::cerr << kWritersUntold << " (" << untold.toStdString() << ")\n";
    }
}

void UntouchedFilesCheck::OnTestEnd(const testing::TestInfo&) {
    if (!before_) {
        return;
    }
    const FileFootprint after = FileFootprint::take(places_);
    if (writers_) {
        writers_->stop();
    }
    const auto writtenByRun = [this](const QString& path) {
        return !writers_ || !writers_->writtenByOthersOnly(path);
    };
    const QStringList changes = after.changesSince(*before_, writtenByRun);
    before_.reset();
    writers_.reset();
    // Reported as the test's own failure: the listener runs before the result is printed.
    EXPECT_TRUE(changes.isEmpty()) << "the test changed files outside its temporary folders:\n"
                                   << changes.join(QLatin1Char('\n')).toStdString();
}

} // namespace pemroy::test
