// The report's text: its exact layout in one language, the words of absent and empty values,
// the log section's endings, the date through ICU and every display language.
#include "core/coding/settings_keys.h"
#include "core/diagnostics/diagnostics_formatter.h"
#include "support/scoped_platform.h"
#include "support/texts.h"

#include <QTimeZone>

#include <gtest/gtest.h>

namespace pemroy {
namespace {

using DatabaseInfo = DiagnosticsInfo::DatabaseInfo;

// A complete report's worth of fixed values. Tests take their own copy and change single fields.
// Lists are deliberately out of order, and absent or empty values are mixed in, so that the
// expected text shows how the formatter treats them.
DiagnosticsInfo snapshot() {
    DiagnosticsInfo info;
    // 09:15:42 UTC is 18:15:42 in Tokyo and 4:15:42 in New York, the two zones used below.
    info.generatedAt = QDateTime(QDate(2026, 3, 1), QTime(9, 15, 42), QTimeZone::utc());
    info.app = {QStringLiteral("1.2.3"), QStringLiteral("-"), QStringLiteral("org.pemroy.Pemroy")};
    // The processor is absent here, which the Japanese report words as 取得不可. The dash given as the
    // build above is ordinary text and is printed unchanged.
    info.system = {QStringLiteral("Debian GNU/Linux 12 (bookworm) (kernel 6.1.0)"), std::nullopt,
                   QStringLiteral("LENOVO 20XY")};
    // In the order of the report's lines: microphone, accessibility, input monitoring. Only the
    // middle one is denied, so swapping it with a neighbour would show.
    info.permissions = {PermissionStatus::granted, PermissionStatus::denied,
                        PermissionStatus::granted};
    info.languageModelStatus = LanguageModelStatus::deviceNotEligible;
    info.speechModel = {SpeechRecognitionLocale::automatic, false, {QStringLiteral("en-US")}};
    // Key 49 with modifier 0x800 is printed as Alt+Space. The false after it means that
    // registration failed, as opposed to unknown.
    info.hotkey = {{49, 0x800}, false};
    // Filled by position. The three flags are automatic paste, launch at login and history saving,
    // printed as ON, OFF and ON. Reordering the struct's fields would still compile but change
    // their meaning here.
    info.settings = {DisplayLanguage::system,
                     SpeechRecognitionLocale::automatic,
                     true,
                     false,
                     true,
                     HistoryRetentionPeriod::thirtyDays,
                     12};
    info.database.hasLastError = false;
    info.database.sessionCount = 8;
    // Neither list is in the order of the report. The formatter sorts by stored string and not by
    // count: alphanumeric_token_changed=1 comes before content_deleted=5, then url_changed=2. The
    // empty third list is printed as なし.
    info.database.qualityMetrics =
        DatabaseInfo::QualityMetricsInfo{{{GuardOutcome::rejected, 3}, {GuardOutcome::accepted, 5}},
                                         {{GuardReason::urlChanged, 2},
                                          {GuardReason::contentDeleted, 5},
                                          {GuardReason::alphanumericTokenChanged, 1}},
                                         {}};
    // By position: minutes of the window, most entries, the lines, whether the log was truncated,
    // whether collecting succeeded. The first flag adds the closing note about omitted entries.
    info.logs = {30,
                 500,
                 {QStringLiteral("[2026-03-01T09:00:00.000Z] [info] [A] one"),
                  QStringLiteral("[2026-03-01T09:01:00.000Z] [error] [B] two")},
                 true,
                 true};
    return info;
}

// Formats reports with a real Localizer over the simulated platform. Since platform_ is declared
// first, it exists before the Localizer that refers to it and is destroyed after it.
class DiagnosticsFormatterTest : public ::testing::Test {
protected:
    DiagnosticsFormatterTest() {
        // Makes Japanese the stored choice as well, in line with the default argument of format
        // below.
        platform_->defaults->setString(settings_keys::displayLanguage, QStringLiteral("ja"));
    }
    QString format(const DiagnosticsInfo& info,
                   DisplayLanguage language = DisplayLanguage::japanese) const {
        // The zone is named explicitly, so the printed date does not depend on the machine's own
        // time zone.
        return DiagnosticsFormatter(localizer_, QTimeZone("Asia/Tokyo")).format(info, language);
    }

    test::ScopedPlatform platform_;
    Localizer localizer_{*platform_->resources, *platform_->defaults, *platform_->languages};
};

TEST_F(DiagnosticsFormatterTest, TheWholeReportInJapanese) {
    // The layout is spelled out to the last character, including blank lines and the missing line
    // feed at the end. Only three values, whose wording belongs to other parts of the program, are
    // looked up in the text tables, so a change to those texts does not break this test.
    const QString expected =
        QStringLiteral("Pemroy 診断情報\n"
                       "生成日時: 2026/03/01 18:15:42\n"
                       "\n"
                       "この診断情報には発話内容・整形結果・クリップボードの中身、辞書・語彙の中身"
                       "は含まれません。\n"
                       "\n"
                       "## アプリ\n"
                       "- バージョン: 1.2.3\n"
                       "- ビルド: -\n"
                       "- アプリケーション ID: org.pemroy.Pemroy\n"
                       "\n"
                       "## システム\n"
                       "- OS バージョン: Debian GNU/Linux 12 (bookworm) (kernel 6.1.0)\n"
                       "- プロセッサ: 取得不可\n"
                       "- 機種: LENOVO 20XY\n"
                       "\n"
                       "## 権限\n"
                       "- マイク: 許可\n"
                       "- アクセシビリティ: 未許可\n"
                       "- 入力監視: 許可\n"
                       "\n"
                       "## オンデバイス言語モデル\n"
                       "- 状態: ") +
        test::text(QStringLiteral("appleFoundationModel.shortReason.deviceNotEligible")) +
        QStringLiteral("\n"
                       "\n"
                       "## 音声認識モデル\n"
                       "- 選択中のロケール: system\n"
                       "- 選択中ロケールの導入状況: 未インストール\n"
                       "- 端末にインストール済みのロケール: en-US\n"
                       "\n"
                       "## ホットキー\n"
                       "- 設定値: Alt+Space\n"
                       "- 登録状態: 未登録（他アプリと衝突している可能性があります）\n"
                       "\n"
                       "## 設定\n"
                       "- 表示言語: ") +
        test::text(QStringLiteral("displayLanguage.system"), DisplayLanguage::japanese) +
        QStringLiteral("\n"
                       "- 音声認識言語: 自動（システム）\n"
                       "- 自動貼り付け: ON\n"
                       "- ログイン時に起動: OFF\n"
                       "- 履歴保存: ON\n"
                       "- 履歴の保持期間: ") +
        test::text(QStringLiteral("settings.privacy.retention.thirtyDays"),
                   DisplayLanguage::japanese) +
        QStringLiteral("\n"
                       "- 共通語彙の件数: 12\n"
                       "\n"
                       "## 履歴データベース\n"
                       "- 直近のエラー: なし\n"
                       "- 保存件数: 8\n"
                       "- ガード判定件数: accepted=5, rejected=3\n"
                       "- ガード理由別件数: alphanumeric_token_changed=1, content_deleted=5, "
                       "url_changed=2\n"
                       "- 整形スキップ理由別件数: なし\n"
                       "\n"
                       "## 直近のログ\n"
                       "- 収集範囲: 直近30分・最大500件\n"
                       "\n"
                       "[2026-03-01T09:00:00.000Z] [info] [A] one\n"
                       "[2026-03-01T09:01:00.000Z] [error] [B] two\n"
                       "上限に達したため一部のログは省略されています。");
    // Converted to std::string so that GoogleTest can print a mismatch as text.
    EXPECT_EQ(format(snapshot()).toStdString(), expected.toStdString());
}

TEST_F(DiagnosticsFormatterTest, AbsentAndEmptyValuesHaveTheirOwnWords) {
    // One departure from snapshot(), with the lines that must appear somewhere in the report and,
    // if not empty, the text it must end with.
    struct Case {
        const char* name;
        std::function<void(DiagnosticsInfo&)> change;
        QStringList lines; // present in the report
        QString ending;    // the report's last lines
    };
    const QString na = QStringLiteral("取得不可");
    const Case cases[] = {
        {"history not readable",
         [](DiagnosticsInfo& i) {
             // Absent counts are printed as 取得不可 on every line. The next case has counts that were
             // read but are empty, which is なし; the two must stay distinct.
             i.database.sessionCount.reset();
             i.database.qualityMetrics.reset();
             i.database.hasLastError = true;
         },
         {QStringLiteral("- 直近のエラー: あり"), QStringLiteral("- 保存件数: ") + na,
          QStringLiteral("- ガード判定件数: ") + na, QStringLiteral("- ガード理由別件数: ") + na,
          QStringLiteral("- 整形スキップ理由別件数: ") + na},
         {}},
        {"counts read, nothing stored",
         [](DiagnosticsInfo& i) { i.database.qualityMetrics = DatabaseInfo::QualityMetricsInfo{}; },
         {QStringLiteral("- ガード判定件数: なし")},
         {}},
        {"no speech model, hotkey unknown, installed locale",
         [](DiagnosticsInfo& i) {
             // An empty list of installed models is worded as 取得不可 and not as なし, unlike an empty
             // list of counts.
             i.speechModel = {SpeechRecognitionLocale::english, true, {}};
             // 0x1800 is 0x800, the Alt of the snapshot's hotkey, plus 0x1000 for Ctrl. The absent
             // registration state reads 不明, while false would give the text about a conflict.
             i.hotkey = {{17, 0x1800}, std::nullopt};
         },
         {QStringLiteral("- 選択中のロケール: en-US"),
          QStringLiteral("- 選択中ロケールの導入状況: インストール済み"),
          QStringLiteral("- 端末にインストール済みのロケール: ") + na,
          QStringLiteral("- 設定値: Ctrl+Alt+T"), QStringLiteral("- 登録状態: 不明")},
         {}},
        {"log not readable",
         [](DiagnosticsInfo& i) {
             // The last flag says that collecting failed. With the same empty list and true
             // instead, as in the next case, the report says there were no entries in the window.
             i.logs = {30, 500, {}, false, false};
         },
         {},
         QStringLiteral("- 収集範囲: 直近30分・最大500件\n"
                        "ログを取得できませんでした（権限等の制約の可能性があります）。")},
        {"empty log window",
         [](DiagnosticsInfo& i) {
             i.logs = {30, 500, {}, false, true};
         },
         {},
         QStringLiteral("- 収集範囲: 直近30分・最大500件\n対象期間内のログはありません。")},
        {"untruncated log",
         [](DiagnosticsInfo& i) { i.logs.truncated = false; },
         {},
         QStringLiteral("[2026-03-01T09:01:00.000Z] [error] [B] two")},
    };
    for (const Case& c : cases) {
        // Each case starts from a fresh snapshot, so changes do not carry over to the next one.
        DiagnosticsInfo info = snapshot();
        c.change(info);
        const QString report = format(info);
        // Searching among split lines demands a match of the whole line; a plain search in the
        // report would also accept a longer line that merely contains the text.
        const QStringList lines = report.split(u'\n');
        for (const QString& line : c.lines) {
            EXPECT_TRUE(lines.contains(line)) << c.name << ": " << line.toStdString();
        }
        // An empty ending means that the case does not check it. Without this condition the test
        // below would look for a final line feed, which the report does not have.
        if (!c.ending.isEmpty()) {
            // The added line feed forces the ending to begin at the start of a line. For the
            // untruncated log, it also shows that no note follows the last entry.
            EXPECT_TRUE(report.endsWith(QLatin1Char('\n') + c.ending))
                << c.name << ":\n"
                << report.right(200).toStdString();
        }
    }
}

TEST_F(DiagnosticsFormatterTest, TheDateFollowsTheTimeZoneAndTheLanguage) {
    const Localizer& localizer = localizer_;
    // section(u'\n', 1, 1) picks the second line, counted from 0, which holds the date.
    const QString tokyo = DiagnosticsFormatter(localizer, QTimeZone("Asia/Tokyo"))
                              .format(snapshot(), DisplayLanguage::japanese)
                              .section(u'\n', 1, 1);
    EXPECT_EQ(tokyo, QStringLiteral("生成日時: 2026/03/01 18:15:42"));
    // On March 1 New York is still on standard time, five hours behind UTC, so 09:15:42 becomes
    // 4:15:42.
    const QString newYork = DiagnosticsFormatter(localizer, QTimeZone("America/New_York"))
                                .format(snapshot(), DisplayLanguage::english)
                                .section(u'\n', 1, 1);
    EXPECT_TRUE(newYork.startsWith(
        test::text(QStringLiteral("diagnostics.generatedAt"), DisplayLanguage::english) +
        QStringLiteral(": Mar 1, 2026")))
        << newYork.toStdString();
    // The date and the time are checked separately, leaving open what ICU puts between and after
    // them.
    EXPECT_TRUE(newYork.contains(QStringLiteral("4:15:42"))) << newYork.toStdString();
}

// Every display language gives a whole report: nine sections, every label found in its
// table, no line feed at the end.
TEST_F(DiagnosticsFormatterTest, EveryDisplayLanguageGivesAWholeReport) {
    for (const DisplayLanguage language : allDisplayLanguages()) {
        const QString report = format(snapshot(), language);
        // All the label keys start this way, so finding the prefix means that a key was printed in
        // place of its text.
        EXPECT_FALSE(report.contains(QStringLiteral("diagnostics.")))
            << toRaw(language).toStdString();
        // The nine are application, system, permissions, language model, speech model, hotkey,
        // settings, history and log. The line feed in the pattern counts only headings at the
        // start of a line.
        EXPECT_EQ(report.count(QStringLiteral("\n## ")), 9) << toRaw(language).toStdString();
        EXPECT_FALSE(report.endsWith(u'\n')) << toRaw(language).toStdString();
        EXPECT_TRUE(report.startsWith(test::text(QStringLiteral("diagnostics.title"), language)))
            << toRaw(language).toStdString();
        // The disclaimer is followed by exactly one empty line.
        EXPECT_EQ(report.split(u'\n').at(4), QString()) << toRaw(language).toStdString();
    }
}

} // namespace
} // namespace pemroy
