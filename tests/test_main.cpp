#include "support/run_home.h"
#include "support/run_session.h"
#include "support/run_temporary_folder.h"
#include "support/scoped_environment.h"
#include "support/sim_backends.h"
#include "support/skip_unless_ci.h"
#include "support/untouched_files_check.h"
#include "support/write_confinement.h"

#include <QApplication>
#include <QDir>

#include <gtest/gtest.h>

#include <iostream>
#include <memory>
#include <optional>

namespace {

// How the run ends when every test passed or was skipped. A skip is told by its exit code, not
// by the words GoogleTest prints: output holding them may come from a failing test too (one that
// prints a child's output). CTest gives the code it counts as a skip in
// PEMROY_TEST_SKIPPED_CODE; under CI, where every test must run, a skip fails the run, whatever
// made it.
int passedOrSkipped() {
    const testing::UnitTest& run = *testing::UnitTest::GetInstance();
    const int skipped = run.skipped_test_count();
    if (skipped == 0) {
        return 0;
    }
    if (pemroy::test::runsUnderCi()) {
        std::cout << "[  FAILED  ] " << skipped << (skipped == 1 ? " test was" : " tests were")
                  << " skipped under CI (CI=true), where every test must run\n";
        return 1;
    }
    bool known = false;
    const int code = qEnvironmentVariableIntValue("PEMROY_TEST_SKIPPED_CODE", &known);
    // A run of several tests of which some ran has passed, as GoogleTest says.
    return known && skipped == run.test_to_run_count() ? code : 0;
}

// Makes the machine read-only for this run, where it can be; says why where it cannot, and the
// check then watches what the tests could write (PEMROY_TEST_NO_NAMESPACE asks for that).
void confineWrites() {
    if (qEnvironmentVariableIsSet("PEMROY_TEST_NO_NAMESPACE")) {
        std::cerr << pemroy::test::UntouchedFilesCheck::kWatchedOnly
                  << ": PEMROY_TEST_NO_NAMESPACE is set\n";
        return;
    }
    pemroy::test::WriteConfinement::Places places;
    places.shown = pemroy::test::WriteConfinement::placesOfThisProcess();
    places.shown.append(QStringLiteral(PEMROY_SOURCE_DIR));
    if (const QString renders = qEnvironmentVariable("PEMROY_TEST_RENDERS"); !renders.isEmpty()) {
        QDir().mkpath(renders);
        places.writable.append(renders);
    }
    if (const QString reason = pemroy::test::WriteConfinement::enter(places); !reason.isEmpty()) {
        std::cerr << pemroy::test::UntouchedFilesCheck::kWatchedOnly << ": " << reason.toStdString()
                  << "\n";
    }
}

} // namespace

int main(int argc, char* argv[]) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Before any thread starts, which a process must be alone in to change its namespaces.
    confineWrites();
    // Before Qt starts: it makes its runtime folder in the temporary folder when the session
    // names none, and reads the home's settings.
    const pemroy::test::RunTemporaryFolder temporary(QStringLiteral("pemroy_tests"));
    const pemroy::test::RunHome home(QDir(temporary.path()).filePath(QStringLiteral("home")));
    const pemroy::test::RunSession session;
    // Python keeps a module's compiled form beside it, where the tests' helper windows import
    // their shared module from: the build folder. Nothing the tests start writes it.
    const pemroy::test::ScopedEnvironment noBytecode("PYTHONDONTWRITEBYTECODE", "1");
    // A shell without a locale (a login by `su -`, a bare console) runs in C, where firefox
    // shows none of the tests' pages: what the tests start runs in UTF-8, as on a desktop.
    std::optional<pemroy::test::ScopedEnvironment> utf8;
    if (qEnvironmentVariableIsEmpty("LANG") && qEnvironmentVariableIsEmpty("LC_ALL") &&
        qEnvironmentVariableIsEmpty("LC_CTYPE")) {
        utf8.emplace("LANG", "C.UTF-8");
    }
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    auto check = std::make_unique<pemroy::test::UntouchedFilesCheck>(
        pemroy::test::UntouchedFilesCheck::placesOfThisRun());
    // GoogleTest owns its listeners. Appended after its printer, so told of a test's end first:
    // a change it finds is printed as the test's failure.
    ::testing::UnitTest::GetInstance()->listeners().Append(check.release());
    pemroy::test::installPlatform(pemroy::makeSimPlatform());
    const int result = RUN_ALL_TESTS();
    return result != 0 ? result : passedOrSkipped();
}
