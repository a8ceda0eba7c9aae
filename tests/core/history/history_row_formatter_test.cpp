/*
 * Checks the three texts shown for a history entry: its date, the name of its target application
 * and a preview of its text. The fixture writes desktop entries into a temporary folder that
 * ApplicationNames searches, and hands those names, a Localizer and a fixed time zone to the
 * formatter. The display language is passed with each call. Names are remembered after the first
 * lookup, so the order of lookups and file changes matters.
 */
#include "core/history/application_names.h"
#include "core/history/history_row_formatter.h"
#include "support/scoped_platform.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <vector>

namespace pemroy {
namespace {

// A void function of its own because ASSERT_TRUE leaves by a plain return, which the fixture's
// constructor could not contain. An existing file is overwritten.
void writeFile(const QString& path, const QByteArray& content) {
    // QFile does not create missing folders, and "sub/app.desktop" needs one.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

class HistoryRowFormatterTest : public ::testing::Test {
protected:
    // Runs after the members are initialised, so names_ was built while the folder was still
    // empty. It works because the entries are read at lookup time.
    HistoryRowFormatterTest() {
        // The plain Name inside [Desktop Entry] is the right one. The Name of the action group
        // before it and the German Name[de] are there to catch a reader that takes the first
        // match.
        writeFile(applications_.filePath(QStringLiteral("org.gnome.TextEditor.desktop")),
                  "[Desktop Action new-window]\nName=New Window\n\n"
                  "[Desktop Entry]\nType=Application\nName[de]=Texteditor\n"
                  "Name=Text Editor\nExec=gnome-text-editor\n");
        writeFile(applications_.filePath(QStringLiteral("unnamed.desktop")),
                  "[Desktop Entry]\nType=Application\n");
        // This file really exists and has a name, so getting "sub/app" back shows that an id with
        // a slash is not followed into the folder.
        writeFile(applications_.filePath(QStringLiteral("sub/app.desktop")),
                  "[Desktop Entry]\nName=Reached\n");
    }

    SessionRecord record(const std::optional<QString>& processed,
                         const std::optional<QString>& raw = QStringLiteral("raw")) const {
        SessionRecord made;
        made.id = QStringLiteral("id");
        made.createdAt = QDateTime(QDate(2024, 5, 1), QTime(9, 30), QTimeZone::utc());
        made.processedText = processed;
        made.rawText = raw;
        return made;
    }

    // The declaration order below matters: the localizer uses the platform, the names use the
    // folder, and the formatter uses both, so each must be built after what it depends on.
    test::ScopedPlatform platform_;
    QTemporaryDir applications_;
    Localizer localizer_{*platform_->resources, *platform_->defaults, *platform_->languages};
    ApplicationNames names_{{applications_.path()}};
    HistoryRowFormatter formatter_{localizer_, names_, QTimeZone::utc()};
};

TEST_F(HistoryRowFormatterTest, DatesInTheDisplayLanguage) {
    // Date and formatter both use UTC, so 9:30 does not depend on the time zone of the machine.
    const QDateTime date(QDate(2024, 5, 1), QTime(9, 30), QTimeZone::utc());
    EXPECT_EQ(formatter_.formattedDate(date, DisplayLanguage::japanese),
              QStringLiteral("2024/05/01 9:30"));
    // Checked in parts, leaving open what stands between date and time and how the half of the day
    // is marked.
    const QString english = formatter_.formattedDate(date, DisplayLanguage::english);
    EXPECT_TRUE(english.startsWith(QStringLiteral("May 1, 2024"))) << english.toStdString();
    EXPECT_TRUE(english.contains(QStringLiteral("9:30"))) << english.toStdString();
    EXPECT_TRUE(
        formatter_.formattedDate(date, DisplayLanguage::korean).contains(QStringLiteral("2024")));
}

TEST_F(HistoryRowFormatterTest, ApplicationNames) {
    struct Case {
        const char* name;
        std::optional<QString> id;
        DisplayLanguage language;
        QString expected;
    };
    // An id without a usable entry is shown as it is; the translated "unknown" text is only for a
    // record with no id.
    const std::vector<Case> cases = {
        {"no application", std::nullopt, DisplayLanguage::japanese, QStringLiteral("不明なアプリ")},
        {"no application in English", std::nullopt, DisplayLanguage::english,
         QStringLiteral("Unknown App")},
        {"the desktop entry's name", QStringLiteral("org.gnome.TextEditor"),
         DisplayLanguage::english, QStringLiteral("Text Editor")},
        {"an entry without a name", QStringLiteral("unnamed"), DisplayLanguage::english,
         QStringLiteral("unnamed")},
        {"no longer installed", QStringLiteral("org.example.Gone"), DisplayLanguage::english,
         QStringLiteral("org.example.Gone")},
        {"an id that would reach into a folder", QStringLiteral("sub/app"),
         DisplayLanguage::english, QStringLiteral("sub/app")},
        {"an id starting with a dot", QStringLiteral("../unnamed"), DisplayLanguage::english,
         QStringLiteral("../unnamed")},
    };
    for (const Case& c : cases) {
        SessionRecord made = record(QStringLiteral("p"));
        made.targetAppBundleId = c.id;
        EXPECT_EQ(formatter_.appDisplayName(made, c.language), c.expected) << c.name;
    }
    // Looked up once: a file changed afterwards does not change the name shown.
    writeFile(applications_.filePath(QStringLiteral("org.gnome.TextEditor.desktop")),
              "[Desktop Entry]\nName=Changed\n");
    // Depends on the loop above having already asked for this id: the name found then is still
    // returned after the file says "Changed".
    EXPECT_EQ(names_.name(QStringLiteral("org.gnome.TextEditor")), QStringLiteral("Text Editor"));
}

TEST_F(HistoryRowFormatterTest, Previews) {
    const QString eighty(80, QLatin1Char('x'));
    QString families;
    // Builds 81 copies, one more than the limit. Each is a single visible character made of 11
    // UTF-16 units, so cutting by units would end far too early; the expected text drops exactly
    // one copy.
    for (int n = 0; n < 81; ++n) {
        families += QStringLiteral("👨‍👩‍👧‍👦");
    }
    const QString family = QStringLiteral("👨‍👩‍👧‍👦");
    struct Case {
        const char* name;
        std::optional<QString> processed;
        std::optional<QString> raw;
        QString expected;
    };
    // The recognised text stands in only when processed text is absent. Processed text that is
    // present but blank gives the "no text" message, even with "raw" available.
    const std::vector<Case> cases = {
        {"processed text first", QStringLiteral("processed"), QStringLiteral("raw"),
         QStringLiteral("processed")},
        {"recognised text without processed", std::nullopt, QStringLiteral("raw"),
         QStringLiteral("raw")},
        {"trimmed", QStringLiteral("\n  spaced  \n"), std::nullopt, QStringLiteral("spaced")},
        {"nothing", std::nullopt, std::nullopt, QStringLiteral("(テキストなし)")},
        {"blank", QStringLiteral(" \n"), QStringLiteral("raw"), QStringLiteral("(テキストなし)")},
        {"exactly 80 characters", eighty, std::nullopt, eighty},
        {"81 characters", eighty + QStringLiteral("y"), std::nullopt, eighty + QStringLiteral("…")},
        {"emoji sequences count as one character each", families, std::nullopt,
         families.left(families.size() - family.size()) + QStringLiteral("…")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(formatter_.previewText(record(c.processed, c.raw), DisplayLanguage::japanese),
                  c.expected)
            << c.name;
    }
}

} // namespace
} // namespace pemroy
