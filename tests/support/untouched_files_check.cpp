#include "support/untouched_files_check.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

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
    before_ = FileFootprint::take(places_);
}

void UntouchedFilesCheck::OnTestEnd(const testing::TestInfo&) {
    if (!before_) {
        return;
    }
    const QStringList changes = FileFootprint::take(places_).changesSince(*before_);
    before_.reset();
    // Reported as the test's own failure: the listener runs before the result is printed.
    EXPECT_TRUE(changes.isEmpty()) << "the test changed files outside its temporary folders:\n"
                                   << changes.join(QLatin1Char('\n')).toStdString();
}

} // namespace pemroy::test
