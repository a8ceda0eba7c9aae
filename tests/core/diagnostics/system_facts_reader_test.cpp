// System facts from folders laid out like a Linux root: values cleaned to one printable line,
// missing files absent, and identifying files never read.
#include "core/diagnostics/system_facts_reader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace pemroy {
namespace {

// Missing parent folders are created first, because opening a file for writing does not create
// them. The file closes when the helper returns, so the content is on disk before a reader looks.
// A failed ASSERT leaves this helper only; the calling test goes on.
void writeFile(const QTemporaryDir& root, const QString& path, const QByteArray& content) {
    const QString full = root.filePath(path);
    QDir().mkpath(QFileInfo(full).absolutePath());
    QFile file(full);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

const QByteArray kSerial = "SERIAL-SENTINEL-4711";

// PRETTY_NAME is preferred over NAME and VERSION, with the kernel release added in brackets. Of
// the two processors, the first model name is used.
TEST(SystemFactsReaderTest, ReadsTheFactsOfAFixtureRoot) {
    QTemporaryDir root;
    writeFile(root, QStringLiteral("etc/os-release"),
              "NAME=\"Debian GNU/Linux\"\nVERSION=\"12 (bookworm)\"\n"
              "PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nID=debian\n");
    writeFile(root, QStringLiteral("proc/sys/kernel/osrelease"), "6.1.0-18-amd64\n");
    writeFile(root, QStringLiteral("proc/cpuinfo"),
              "processor\t: 0\nvendor_id\t: GenuineIntel\nmodel name\t: Intel(R) Core(TM) "
              "i7-8650U CPU @ 1.90GHz\n\nprocessor\t: 1\nmodel name\t: Another\n");
    // Odd bytes: an invalid UTF-8 sequence, a tab, a line break and a zero byte with more after.
    writeFile(root, QStringLiteral("sys/class/dmi/id/sys_vendor"),
              QByteArray("LEN\xffOVO\t Ltd\n", 13));
    // The length is given because the literal holds a zero byte, at which a plain conversion would
    // stop. In the result the invalid byte becomes U+FFFD, the tab and space shrink to one space,
    // the line break becomes a space, and "hidden" is cut off. Vendor and product are then joined
    // by a space.
    writeFile(root, QStringLiteral("sys/class/dmi/id/product_name"),
              QByteArray("20XY\nThinkPad\0hidden", 20));
    for (const char* identifying :
         {"sys/class/dmi/id/product_serial", "sys/class/dmi/id/board_serial",
          "sys/class/dmi/id/product_uuid", "etc/machine-id", "etc/hostname"}) {
        writeFile(root, QString::fromUtf8(identifying), kSerial);
    }
    const DiagnosticsInfo::SystemInfo info = SystemFactsReader(root.path()).systemInfo();
    EXPECT_EQ(info.osVersionString,
              QStringLiteral("Debian GNU/Linux 12 (bookworm) (kernel 6.1.0-18-amd64)"));
    EXPECT_EQ(info.chipModel, QStringLiteral("Intel(R) Core(TM) i7-8650U CPU @ 1.90GHz"));
    EXPECT_EQ(info.hardwareModelIdentifier, QStringLiteral("LEN\uFFFDOVO Ltd 20XY ThinkPad"));
    for (const QString& value : {info.osVersionString, info.chipModel.value_or(QString()),
                                 info.hardwareModelIdentifier.value_or(QString())}) {
        EXPECT_FALSE(value.contains(QString::fromUtf8(kSerial)));
    }
}

// There is no etc/os-release here, so usr/lib/os-release is used, with single quotes accepted.
// Without a kernel release the bracketed part is left out.
TEST(SystemFactsReaderTest, MissingOrUnusableFilesGiveAbsentValues) {
    QTemporaryDir root;
    // os-release without PRETTY_NAME: its name and version.
    writeFile(root, QStringLiteral("usr/lib/os-release"), "NAME='Fedora Linux'\nVERSION='39'\n");
    // Control characters alone, like the blanks below, clean down to nothing, and an empty value
    // is reported as absent instead of as an empty string.
    writeFile(root, QStringLiteral("proc/cpuinfo"), "processor\t: 0\nmodel name\t: \x01\x02\n");
    writeFile(root, QStringLiteral("sys/class/dmi/id/product_name"), "   \n");
    const DiagnosticsInfo::SystemInfo info = SystemFactsReader(root.path()).systemInfo();
    EXPECT_EQ(info.osVersionString, QStringLiteral("Fedora Linux 39"));
    EXPECT_EQ(info.chipModel, std::nullopt);
    EXPECT_EQ(info.hardwareModelIdentifier, std::nullopt);

    // With no files at all the system name still has a value, "Linux"; the other two facts are
    // absent.
    QTemporaryDir empty;
    const DiagnosticsInfo::SystemInfo bare = SystemFactsReader(empty.path()).systemInfo();
    EXPECT_EQ(bare,
              (DiagnosticsInfo::SystemInfo{QStringLiteral("Linux"), std::nullopt, std::nullopt}));
}

TEST(SystemFactsReaderTest, ValuesAreCutToOneBoundedLine) {
    EXPECT_EQ(SystemFactsReader::cleanedValue(QByteArray("\0after", 6)), QString());
    // The pair \r\n gives one space, not two. The escape byte also turns into a space, while the
    // printable "[31m" after it stays.
    EXPECT_EQ(SystemFactsReader::cleanedValue("a\r\nb\x1b[31m c"), QStringLiteral("a b [31m c"));
    const QString longValue = SystemFactsReader::cleanedValue(QByteArray(1000, 'x'));
    EXPECT_EQ(longValue.size(), SystemFactsReader::kMaxValueLength);
}

} // namespace
} // namespace pemroy
