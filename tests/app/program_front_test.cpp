// The program's executable, whose first instructions hold SIGTERM, SIGHUP and SIGINT back:
// until they run, such a signal ends the process by its default action, and before them the
// dynamic loader loads every library the executable needs.

#include "support/running_program.h"
#include "support/scaled_time.h"

#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace pemroy {
namespace {

using namespace Qt::StringLiterals;

// The dynamic loader lists what it would load for the executable, and runs nothing of it: the C
// library alone (beside the loader itself and the kernel's page), not the C++ library and the
// libraries it needs, which double the time before the first instruction.
TEST(ProgramFrontTest, OnlyTheCLibraryIsLoadedBeforeTheSignalsAreHeldBack) {
    ASSERT_TRUE(QFileInfo::exists(test::RunningProgram::path()));
    QProcess listing;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"LD_TRACE_LOADED_OBJECTS"_s, u"1"_s);
    listing.setProcessEnvironment(environment);
    listing.start(test::RunningProgram::path(), {});
    ASSERT_TRUE(listing.waitForFinished(test::scaled(30000)));
    const QString listed = QString::fromUtf8(listing.readAllStandardOutput());
    QStringList loaded;
    for (const QString& line : listed.split(u'\n', Qt::SkipEmptyParts)) {
        loaded.append(line.trimmed().section(u' ', 0, 0));
    }
    ASSERT_FALSE(loaded.isEmpty()) << listed.toStdString();
    const QRegularExpression expected(u"^(linux-vdso\\.so\\.1|libc\\.so\\.6|/.*/ld-linux.*)$"_s);
    for (const QString& library : loaded) {
        EXPECT_TRUE(expected.match(library).hasMatch()) << library.toStdString();
    }
    EXPECT_TRUE(loaded.contains(u"libc.so.6"_s)) << listed.toStdString();
}

} // namespace
} // namespace pemroy
