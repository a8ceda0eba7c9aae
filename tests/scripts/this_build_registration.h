#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace pemroy::test {

// Writes a CTestTestfile.cmake into `folder` that registers this build's tests as the build
// folder's own does, from copies of the build's registrations whose lists of tests are kept in
// `folder`: a CTest run there writes nothing into the build folder, which the tests leave alone
// (and may not be able to write).
inline void registerThisBuildsTests(const QDir& folder) {
    const QDir build(QCoreApplication::applicationDirPath());
    QByteArray includes;
    const QStringList registrations =
        build.entryList({QStringLiteral("pemroy_tests_*_registration.cmake")}, QDir::Files);
    ASSERT_FALSE(registrations.isEmpty())
        << "no registration of tests in " << build.path().toStdString();
    for (const QString& name : registrations) {
        QFile original(build.filePath(name));
        ASSERT_TRUE(original.open(QIODevice::ReadOnly)) << name.toStdString();
        // The list of tests and the registration itself, which the list is checked against.
        const QByteArray text = original.readAll().replace(
            "[==[" + QFile::encodeName(build.filePath(QStringLiteral("pemroy_tests_"))),
            "[==[" + QFile::encodeName(folder.filePath(QStringLiteral("pemroy_tests_"))));
        QFile copy(folder.filePath(name));
        ASSERT_TRUE(copy.open(QIODevice::WriteOnly)) << copy.fileName().toStdString();
        copy.write(text);
        includes += "include(\"" + QFile::encodeName(copy.fileName()) + "\")\n";
    }
    QFile testFile(folder.filePath(QStringLiteral("CTestTestfile.cmake")));
    ASSERT_TRUE(testFile.open(QIODevice::WriteOnly));
    testFile.write(includes);
}

} // namespace pemroy::test
