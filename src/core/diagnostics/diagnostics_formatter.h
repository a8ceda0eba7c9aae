#pragma once

#include "core/diagnostics/diagnostics_info.h"
#include "core/localization/display_language.h"
#include "core/localization/localizer.h"

#include <QString>
#include <QStringList>
#include <QTimeZone>

namespace pemroy {

// The plain-text diagnostics report a user sends to support: a title, the time it was made,
// a disclaimer, then nine sections of "- label: value" lines under "## " headings, joined
// with line feeds and without one at the end. Labels and worded values are in the display
// language given; raw values (outcomes, reasons, locale codes) stay as stored so support can
// read every report alike. Main thread only.
class DiagnosticsFormatter {
public:
    // The generation time is written in `timeZone`.
    explicit DiagnosticsFormatter(const Localizer& localizer,
                                  QTimeZone timeZone = QTimeZone::systemTimeZone());

    QString format(const DiagnosticsInfo& info, DisplayLanguage displayLanguage) const;

private:
    QString text(const char* key, DisplayLanguage language) const;
    QString formatGeneratedAt(const QDateTime& date, DisplayLanguage language) const;
    QString notAvailable(DisplayLanguage language) const;
    QString permissionWord(PermissionStatus status, DisplayLanguage language) const;
    QString onOff(bool value, DisplayLanguage language) const;
    void appendSection(QStringList& lines, const char* titleKey, DisplayLanguage language) const;
    void appendItem(QStringList& lines, const char* labelKey, const QString& value,
                    DisplayLanguage language) const;

    void appendAppSection(QStringList& lines, const DiagnosticsInfo& info,
                          DisplayLanguage language) const;
    void appendSystemSection(QStringList& lines, const DiagnosticsInfo& info,
                             DisplayLanguage language) const;
    void appendPermissionsSection(QStringList& lines, const DiagnosticsInfo& info,
                                  DisplayLanguage language) const;
    void appendLanguageModelSection(QStringList& lines, const DiagnosticsInfo& info,
                                    DisplayLanguage language) const;
    void appendSpeechModelSection(QStringList& lines, const DiagnosticsInfo& info,
                                  DisplayLanguage language) const;
    void appendHotkeySection(QStringList& lines, const DiagnosticsInfo& info,
                             DisplayLanguage language) const;
    void appendSettingsSection(QStringList& lines, const DiagnosticsInfo& info,
                               DisplayLanguage language) const;
    void appendDatabaseSection(QStringList& lines, const DiagnosticsInfo& info,
                               DisplayLanguage language) const;
    void appendLogsSection(QStringList& lines, const DiagnosticsInfo& info,
                           DisplayLanguage language) const;

    const Localizer& localizer_;
    const QTimeZone timeZone_;
};

} // namespace pemroy
