#pragma once

#include "core/history/application_names.h"
#include "core/localization/display_language.h"
#include "core/localization/localizer.h"
#include "core/storage/session_record.h"

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QTimeZone>

#include <memory>

namespace pemroy {

// What one row of the history list shows.
struct HistoryRowTexts {
    QString date;
    QString appName;
    QString preview;

    bool operator==(const HistoryRowTexts&) const = default;
};

// The texts of the history list's rows: the date in the display language's medium date and
// short time styles, the target application's name, and a preview of what was inserted.
// Main thread only.
class HistoryRowFormatter {
public:
    static constexpr int kPreviewCharacters = 80;

    HistoryRowFormatter(const Localizer& localizer, const ApplicationNames& applicationNames,
                        QTimeZone timeZone = QTimeZone::systemTimeZone());
    ~HistoryRowFormatter();
    HistoryRowFormatter(const HistoryRowFormatter&) = delete;
    HistoryRowFormatter& operator=(const HistoryRowFormatter&) = delete;

    HistoryRowTexts texts(const SessionRecord& record, DisplayLanguage language) const;

    QString formattedDate(const QDateTime& date, DisplayLanguage language) const;
    // The application's name; the unknown-application text without one.
    QString appDisplayName(const SessionRecord& record, DisplayLanguage language) const;
    // The processed text, else the recognised one, trimmed and cut to 80 characters and "…";
    // the no-text label when there is nothing.
    QString previewText(const SessionRecord& record, DisplayLanguage language) const;

private:
    class DateFormats;

    const Localizer& localizer_;
    const ApplicationNames& applicationNames_;
    std::unique_ptr<DateFormats> dateFormats_;
};

} // namespace pemroy
