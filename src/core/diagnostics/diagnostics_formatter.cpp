/*
 * Renders a diagnostics snapshot as text in the requested language. format() writes a short
 * heading and then calls one append function per section in a fixed order; they all add to the
 * same list of lines, which is joined at the end. Section titles and rows go through two small
 * helpers that fix the layout, and labels are looked up in the localizer by key. Values the
 * snapshot lacks are worded here, so that a reader can tell "could not be read" from zero or
 * empty. The date is formatted by ICU, with an ISO form to fall back on.
 */
#include "core/diagnostics/diagnostics_formatter.h"

#include "core/hotkey/hotkey_display_formatter.h"

#include <unicode/udat.h>
#include <unicode/uloc.h>

#include <algorithm>
#include <memory>

namespace pemroy {
namespace {

// Records sorted by the raw value of their case, each written "raw=count", joined with ", ".
template <typename Record, typename CaseOf>
QString countList(QList<Record> records, CaseOf caseOf, const QString& none) {
    // An empty list means the counts were read and there were none. Counts that could not be read
    // never get here; the caller words that case.
    if (records.isEmpty()) {
        return none;
    }
    // Orders by the raw text and not by the enumerators' values, so reordering an enumeration
    // leaves the report unchanged. The list was taken by value, so the snapshot itself is not
    // rearranged. Records for a=3 and b=1 come out as "a=3, b=1".
    std::stable_sort(records.begin(), records.end(), [&](const Record& a, const Record& b) {
        return toRaw(caseOf(a)) < toRaw(caseOf(b));
    });
    QStringList parts;
    for (const Record& record : records) {
        parts.append(toRaw(caseOf(record)) + QLatin1Char('=') + QString::number(record.count));
    }
    return parts.join(QStringLiteral(", "));
}

// Lets unique_ptr close the ICU formatter on every return path. unique_ptr does not call its
// deleter for null, so no check is needed here.
struct DateFormatCloser {
    void operator()(UDateFormat* formatter) const { udat_close(formatter); }
};

// The medium date and medium time styles of the locale, in the zone; ISO 8601 when ICU
// cannot format (an unknown locale or zone).
QString icuMediumDateTime(const QDateTime& date, const QString& languageIdentifier,
                          const QTimeZone& zone) {
    char locale[ULOC_FULLNAME_CAPACITY] = {};
    UErrorCode status = U_ZERO_ERROR;
    // ICU wants its own locale form: the tag "pt-BR" becomes "pt_BR".
    uloc_forLanguageTag(languageIdentifier.toUtf8().constData(), locale, sizeof locale, nullptr,
                        &status);
    // A default-constructed QTimeZone has an empty id; UTC is named explicitly, because ICU would
    // otherwise be given an empty zone name.
    const std::u16string zoneId = zone.id().isEmpty()
                                      ? std::u16string(u"UTC")
                                      : QString::fromUtf8(zone.id()).toStdU16String();
    std::unique_ptr<UDateFormat, DateFormatCloser> formatter;
    // The same status runs through all the ICU calls, which do nothing once it holds an error.
    // Warnings count as success in this check, so they do not trigger the fallback.
    if (U_SUCCESS(status)) {
        formatter.reset(udat_open(UDAT_MEDIUM, UDAT_MEDIUM, locale, zoneId.data(),
                                  static_cast<int32_t>(zoneId.size()), nullptr, 0, &status));
    }
    if (U_FAILURE(status) || !formatter) {
        return date.toTimeZone(zone).toString(Qt::ISODate);
    }
    // UDate is a count of milliseconds since 1970 in UTC, the same unit as the Qt value. The zone
    // is applied by the formatter, so the zone carried by the date itself has no influence.
    const auto when = static_cast<UDate>(date.toMSecsSinceEpoch());
    // 64 UTF-16 units is a first guess; a longer text is handled by the second call below.
    std::u16string buffer(64, u'\0');
    int32_t length = udat_format(formatter.get(), when, buffer.data(),
                                 static_cast<int32_t>(buffer.size()), nullptr, &status);
    // On overflow ICU still returns the full length, so one retry is enough: a text of 70 units
    // gets a buffer of 71, with room for the terminator. The status must be cleared first, or the
    // second call would return without formatting. A text of exactly 64 units only raises a
    // warning about the missing terminator and needs no retry.
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        status = U_ZERO_ERROR;
        buffer.assign(static_cast<std::size_t>(length) + 1, u'\0');
        length = udat_format(formatter.get(), when, buffer.data(),
                             static_cast<int32_t>(buffer.size()), nullptr, &status);
    }
    if (U_FAILURE(status)) {
        return date.toTimeZone(zone).toString(Qt::ISODate);
    }
    // The length is passed explicitly, which cuts off the unused zeros and also works when the
    // text fills the buffer without a terminator.
    return QString::fromUtf16(buffer.data(), length);
}

} // namespace

DiagnosticsFormatter::DiagnosticsFormatter(const Localizer& localizer, QTimeZone timeZone)
    : localizer_(localizer), timeZone_(std::move(timeZone)) {}

// The order of the calls is the order of the report. Lines are joined with a newline between them,
// so the text does not end in one.
QString DiagnosticsFormatter::format(const DiagnosticsInfo& info,
                                     DisplayLanguage displayLanguage) const {
    QStringList lines;
    lines.append(text("diagnostics.title", displayLanguage));
    lines.append(text("diagnostics.generatedAt", displayLanguage) + QStringLiteral(": ") +
                 formatGeneratedAt(info.generatedAt, displayLanguage));
    // An empty entry turns into a blank line when the list is joined.
    lines.append(QString());
    lines.append(text("diagnostics.disclaimer", displayLanguage));
    appendAppSection(lines, info, displayLanguage);
    appendSystemSection(lines, info, displayLanguage);
    appendPermissionsSection(lines, info, displayLanguage);
    appendLanguageModelSection(lines, info, displayLanguage);
    appendSpeechModelSection(lines, info, displayLanguage);
    appendHotkeySection(lines, info, displayLanguage);
    appendSettingsSection(lines, info, displayLanguage);
    appendDatabaseSection(lines, info, displayLanguage);
    appendLogsSection(lines, info, displayLanguage);
    return lines.join(QLatin1Char('\n'));
}

QString DiagnosticsFormatter::text(const char* key, DisplayLanguage language) const {
    return localizer_.text(QString::fromUtf8(key), language);
}

QString DiagnosticsFormatter::formatGeneratedAt(const QDateTime& date,
                                                DisplayLanguage language) const {
    return icuMediumDateTime(date, localizer_.languageIdentifier(language), timeZone_);
}

// The shared wording for a value that could not be read. An empty list of counts uses the word for
// "no" instead, so the two stay distinguishable.
QString DiagnosticsFormatter::notAvailable(DisplayLanguage language) const {
    return text("diagnostics.value.notAvailable", language);
}

QString DiagnosticsFormatter::permissionWord(PermissionStatus status,
                                             DisplayLanguage language) const {
    switch (status) {
    case PermissionStatus::unknown:
        return text("diagnostics.permission.unknown", language);
    case PermissionStatus::granted:
        return text("diagnostics.permission.granted", language);
    case PermissionStatus::denied:
        return text("diagnostics.permission.denied", language);
    case PermissionStatus::restricted:
        return text("diagnostics.permission.restricted", language);
    }
    // Reached only by a value outside the listed cases. The switch has no default, so a compiler
    // can warn when a new status lacks its wording.
    return text("diagnostics.permission.unknown", language);
}

QString DiagnosticsFormatter::onOff(bool value, DisplayLanguage language) const {
    return value ? text("diagnostics.value.on", language) : text("diagnostics.value.off", language);
}

// Puts a blank line ahead of the title, so sections must not add their own; the "## " prefix makes
// it a Markdown heading.
void DiagnosticsFormatter::appendSection(QStringList& lines, const char* titleKey,
                                         DisplayLanguage language) const {
    lines.append(QString());
    lines.append(QStringLiteral("## ") + text(titleKey, language));
}

// Writes a row such as "- Version: 1.2". Only the label is looked up; the value goes in as given,
// so callers must have worded it already.
void DiagnosticsFormatter::appendItem(QStringList& lines, const char* labelKey,
                                      const QString& value, DisplayLanguage language) const {
    lines.append(QStringLiteral("- ") + text(labelKey, language) + QStringLiteral(": ") + value);
}

void DiagnosticsFormatter::appendAppSection(QStringList& lines, const DiagnosticsInfo& info,
                                            DisplayLanguage language) const {
    appendSection(lines, "diagnostics.section.app", language);
    // No fallback is needed for these rows: the collector has already put "-" in place of an empty
    // version and of the build.
    appendItem(lines, "diagnostics.app.version", info.app.shortVersion, language);
    appendItem(lines, "diagnostics.app.build", info.app.buildVersion, language);
    appendItem(lines, "diagnostics.app.bundleId", info.app.bundleIdentifier, language);
}

void DiagnosticsFormatter::appendSystemSection(QStringList& lines, const DiagnosticsInfo& info,
                                               DisplayLanguage language) const {
    appendSection(lines, "diagnostics.section.system", language);
    appendItem(lines, "diagnostics.system.macOSVersion", info.system.osVersionString, language);
    // The two hardware values are optional and get the "not available" word when absent, unlike
    // the system version, which is printed as it comes.
    appendItem(lines, "diagnostics.system.chipModel",
               info.system.chipModel.value_or(notAvailable(language)), language);
    appendItem(lines, "diagnostics.system.hardwareModel",
               info.system.hardwareModelIdentifier.value_or(notAvailable(language)), language);
}

void DiagnosticsFormatter::appendPermissionsSection(QStringList& lines, const DiagnosticsInfo& info,
                                                    DisplayLanguage language) const {
    appendSection(lines, "diagnostics.section.permissions", language);
    appendItem(lines, "diagnostics.permission.microphone",
               permissionWord(info.permissions.microphone, language), language);
    appendItem(lines, "diagnostics.permission.accessibility",
               permissionWord(info.permissions.accessibility, language), language);
    // The collector derives this status from whether keyboard events are available, so with its
    // snapshots the row reads granted or denied.
    appendItem(lines, "diagnostics.permission.inputMonitoring",
               permissionWord(info.permissions.inputMonitoring, language), language);
}

void DiagnosticsFormatter::appendLanguageModelSection(QStringList& lines,
                                                      const DiagnosticsInfo& info,
                                                      DisplayLanguage language) const {
    appendSection(lines, "diagnostics.section.appleIntelligence", language);
    // The status words are the ones the rest of the program shows, in the stored language.
    appendItem(lines, "diagnostics.appleIntelligence.status",
               shortReason(info.languageModelStatus, localizer_), language);
}

void DiagnosticsFormatter::appendSpeechModelSection(QStringList& lines, const DiagnosticsInfo& info,
                                                    DisplayLanguage language) const {
    const DiagnosticsInfo::SpeechModelInfo& speech = info.speechModel;
    appendSection(lines, "diagnostics.section.speechModel", language);
    // Shows the raw value, which can be compared directly with the installed identifiers below.
    // The settings section shows the same choice as a translated label.
    appendItem(lines, "diagnostics.speechModel.selectedLocale", toRaw(speech.selectedSttLocale),
               language);
    // The automatic choice names no locale, so it reads as not installed here even when the list
    // below has entries.
    appendItem(lines, "diagnostics.speechModel.selectedLocaleInstalled",
               speech.selectedLocaleInstalled
                   ? text("diagnostics.speechModel.installed", language)
                   : text("diagnostics.speechModel.notInstalled", language),
               language);
    // Joining an empty list would leave the row without a value, so that case is worded as not
    // available.
    appendItem(lines, "diagnostics.speechModel.installedLocales",
               speech.installedLocaleIdentifiers.isEmpty()
                   ? notAvailable(language)
                   : speech.installedLocaleIdentifiers.join(QStringLiteral(", ")),
               language);
}

void DiagnosticsFormatter::appendHotkeySection(QStringList& lines, const DiagnosticsInfo& info,
                                               DisplayLanguage language) const {
    appendSection(lines, "diagnostics.section.hotkey", language);
    appendItem(lines, "diagnostics.hotkey.configuration",
               HotkeyDisplayFormatter::displayString(info.hotkey.configuration), language);
    // Starts from "unknown" and is replaced only if the optional holds a value. The condition
    // tests for presence, not for true: a stored false enters the block and gives the "no"
    // wording.
    QString registered = text("diagnostics.hotkey.registeredUnknown", language);
    if (info.hotkey.isRegistered) {
        registered = *info.hotkey.isRegistered ? text("diagnostics.hotkey.registeredYes", language)
                                               : text("diagnostics.hotkey.registeredNo", language);
    }
    appendItem(lines, "diagnostics.hotkey.registered", registered, language);
}

void DiagnosticsFormatter::appendSettingsSection(QStringList& lines, const DiagnosticsInfo& info,
                                                 DisplayLanguage language) const {
    const DiagnosticsInfo::SettingsInfo& settings = info.settings;
    appendSection(lines, "diagnostics.section.settings", language);
    // Two languages meet in this call: the first argument is the setting being reported, the
    // second the language its label is written in.
    appendItem(lines, "diagnostics.settings.displayLanguage",
               displayLanguageLabel(settings.displayLanguage, language, localizer_), language);
    appendItem(lines, "diagnostics.settings.sttLocale",
               speechRecognitionLocaleLabel(settings.sttLocale, language, localizer_), language);
    appendItem(lines, "diagnostics.settings.autoPaste", onOff(settings.autoPaste, language),
               language);
    appendItem(lines, "diagnostics.settings.launchAtLogin", onOff(settings.launchAtLogin, language),
               language);
    appendItem(lines, "diagnostics.settings.saveHistory", onOff(settings.saveHistory, language),
               language);
    // The retention period and the two language choices have label functions of their own, while
    // the plain switches share onOff().
    appendItem(lines, "diagnostics.settings.historyRetention",
               historyRetentionPeriodLabel(localizer_, settings.historyRetentionPeriod, language),
               language);
    // Only the number of terms is reported, not the terms themselves. QString::number adds no
    // digit grouping, so 1200 prints as "1200" in each language.
    appendItem(lines, "diagnostics.settings.globalVocabularyCount",
               QString::number(settings.globalVocabularyCount), language);
}

void DiagnosticsFormatter::appendDatabaseSection(QStringList& lines, const DiagnosticsInfo& info,
                                                 DisplayLanguage language) const {
    using DatabaseInfo = DiagnosticsInfo::DatabaseInfo;
    const DatabaseInfo& database = info.database;
    appendSection(lines, "diagnostics.section.database", language);
    // Says only whether the database holds a last error; the snapshot carries no error text to
    // print.
    appendItem(lines, "diagnostics.database.hasError",
               database.hasLastError ? text("diagnostics.value.yes", language)
                                     : text("diagnostics.value.no", language),
               language);
    // The condition tests whether a count is present, so an empty history prints "0" and only an
    // unreadable one becomes "not available".
    appendItem(lines, "diagnostics.database.sessionCount",
               database.sessionCount ? QString::number(*database.sessionCount)
                                     : notAvailable(language),
               language);
    // Used for a list without records. With metrics present and no skipped formatting, that row
    // shows the word for "no".
    const QString none = text("diagnostics.value.no", language);
    const std::optional<DatabaseInfo::QualityMetricsInfo>& metrics = database.qualityMetrics;
    // The three lists sit in one optional, so these rows become "not available" together. The
    // lambdas tell countList which member holds the case, since the record types name it
    // differently.
    appendItem(lines, "diagnostics.database.guardOutcomeCounts",
               metrics
                   ? countList(
                         metrics->guardOutcomeCounts,
                         [](const DatabaseInfo::GuardOutcomeCount& r) { return r.outcome; }, none)
                   : notAvailable(language),
               language);
    appendItem(lines, "diagnostics.database.guardReasonCounts",
               metrics ? countList(
                             metrics->guardReasonCounts,
                             [](const DatabaseInfo::GuardReasonCount& r) { return r.reason; }, none)
                       : notAvailable(language),
               language);
    appendItem(lines, "diagnostics.database.formattingSkipReasonCounts",
               metrics
                   ? countList(
                         metrics->formattingSkipReasonCounts,
                         [](const DatabaseInfo::FormattingSkipReasonCount& r) { return r.reason; },
                         none)
                   : notAvailable(language),
               language);
}

void DiagnosticsFormatter::appendLogsSection(QStringList& lines, const DiagnosticsInfo& info,
                                             DisplayLanguage language) const {
    const DiagnosticsInfo::LogsInfo& logs = info.logs;
    appendSection(lines, "diagnostics.section.logs", language);
    // Written before the outcome is examined, so the report states the requested window even when
    // no log could be read. The minutes are passed first and the entry limit second, and the
    // localized format must expect them in that order.
    appendItem(
        lines, "diagnostics.logs.window",
        localizer_.format(QStringLiteral("diagnostics.logs.windowFormat"),
                          {QString::number(logs.windowMinutes), QString::number(logs.maxEntries)},
                          language),
        language);
    // Failure is tested before emptiness: a failed collection may have no lines either, and would
    // otherwise be reported as a quiet log.
    if (!logs.collectionSucceeded) {
        lines.append(text("diagnostics.logs.unavailable", language));
        return;
    }
    if (logs.lines.isEmpty()) {
        lines.append(text("diagnostics.logs.empty", language));
        return;
    }
    // The blank line separates the log text from the list of rows above it. The log lines follow
    // unchanged and untranslated.
    lines.append(QString());
    lines.append(logs.lines);
    // The note comes after the entries. Because of the early returns it appears only when there
    // are lines to which it can refer.
    if (logs.truncated) {
        lines.append(text("diagnostics.logs.truncatedNote", language));
    }
}

} // namespace pemroy
