/*
 * Turns a stored session into the date, application name and preview of one list row. Dates go
 * through ICU formatters kept per language tag for the formatter's life, with ISO text when ICU
 * fails. The other two texts come from the record, and localised labels stand in when it has no
 * application or no visible text. The public methods are const, yet formatting a date can add to
 * the shared cache.
 */
#include "core/history/history_row_formatter.h"

#include "core/text/text_measure.h"

#include <unicode/udat.h>
#include <unicode/uloc.h>

#include <map>

namespace pemroy {

// One ICU date formatter per locale, opened on first use: opening one costs far more than
// formatting a date with it.
class HistoryRowFormatter::DateFormats {
public:
    explicit DateFormats(QTimeZone timeZone) : timeZone_(std::move(timeZone)) {}

    QString format(const QDateTime& date, const QString& languageIdentifier) {
        UDateFormat* formatter = formatterFor(languageIdentifier);
        if (formatter == nullptr) {
            // The fallback prints the date in its own time zone, not in timeZone_.
            return date.toString(Qt::ISODate);
        }
        UErrorCode status = U_ZERO_ERROR;
        std::u16string buffer(64, u'\0');
        int32_t length =
            udat_format(formatter, static_cast<UDate>(date.toMSecsSinceEpoch()), buffer.data(),
                        static_cast<int32_t>(buffer.size()), nullptr, &status);
        // ICU reports the full length needed even when the buffer is too small. A length of 70
        // gives a second buffer of 71 units, with room for the terminator. The status is reset
        // first because ICU calls return at once when handed a failure.
        if (status == U_BUFFER_OVERFLOW_ERROR) {
            status = U_ZERO_ERROR;
            buffer.assign(static_cast<size_t>(length) + 1, u'\0');
            length =
                udat_format(formatter, static_cast<UDate>(date.toMSecsSinceEpoch()), buffer.data(),
                            static_cast<int32_t>(buffer.size()), nullptr, &status);
        }
        if (U_FAILURE(status)) {
            return date.toString(Qt::ISODate);
        }
        // The length is passed because the buffer is longer than the text and padded with zeros.
        return QString::fromUtf16(buffer.data(), length);
    }

private:
    struct Closer {
        void operator()(UDateFormat* formatter) const { udat_close(formatter); }
    };

    UDateFormat* formatterFor(const QString& languageIdentifier) {
        auto found = formatters_.find(languageIdentifier);
        // A stored null counts as found: a language whose formatter failed to open is not tried
        // again.
        if (found != formatters_.end()) {
            return found->second.get();
        }
        char locale[ULOC_FULLNAME_CAPACITY] = {};
        UErrorCode status = U_ZERO_ERROR;
        // ICU wants its own locale form, so a tag such as "pt-BR" becomes "pt_BR".
        uloc_forLanguageTag(languageIdentifier.toUtf8().constData(), locale, sizeof locale, nullptr,
                            &status);
        // An invalid time zone has an empty id and is shown as UTC.
        const std::u16string zone = timeZone_.id().isEmpty()
                                        ? std::u16string(u"UTC")
                                        : QString::fromUtf8(timeZone_.id()).toStdU16String();
        std::unique_ptr<UDateFormat, Closer> formatter;
        if (U_SUCCESS(status)) {
            // udat_open takes the time style first and the date style second.
            formatter.reset(udat_open(UDAT_SHORT, UDAT_MEDIUM, locale, zone.data(),
                                      static_cast<int32_t>(zone.size()), nullptr, 0, &status));
        }
        if (U_FAILURE(status)) {
            formatter.reset();
        }
        // The raw pointer is taken before the move empties the unique_ptr. It stays valid because
        // entries are never removed from the map.
        UDateFormat* opened = formatter.get();
        formatters_.emplace(languageIdentifier, std::move(formatter));
        return opened;
    }

    QTimeZone timeZone_;
    std::map<QString, std::unique_ptr<UDateFormat, Closer>> formatters_;
};

// Both references are kept, so the localizer and the names must outlive this object.
HistoryRowFormatter::HistoryRowFormatter(const Localizer& localizer,
                                         const ApplicationNames& applicationNames,
                                         QTimeZone timeZone)
    : localizer_(localizer), applicationNames_(applicationNames),
      dateFormats_(std::make_unique<DateFormats>(std::move(timeZone))) {}

// Defined here because destroying the unique_ptr needs the complete DateFormats, which the header
// only declares.
HistoryRowFormatter::~HistoryRowFormatter() = default;

HistoryRowTexts HistoryRowFormatter::texts(const SessionRecord& record,
                                           DisplayLanguage language) const {
    return {formattedDate(record.createdAt, language), appDisplayName(record, language),
            previewText(record, language)};
}

QString HistoryRowFormatter::formattedDate(const QDateTime& date, DisplayLanguage language) const {
    return dateFormats_->format(date, localizer_.languageIdentifier(language));
}

QString HistoryRowFormatter::appDisplayName(const SessionRecord& record,
                                            DisplayLanguage language) const {
    if (!record.targetAppBundleId) {
        return localizer_.text(QStringLiteral("settings.history.targetApp.unknown"), language);
    }
    return applicationNames_.name(*record.targetAppBundleId);
}

QString HistoryRowFormatter::previewText(const SessionRecord& record,
                                         DisplayLanguage language) const {
    // Presence decides, not content: a processed text of spaces alone still wins over the raw text
    // and ends in the empty label.
    const QString preview = text::trimmedWhitespaceAndNewlines(
        record.processedText.value_or(record.rawText.value_or(QString())));
    if (preview.isEmpty()) {
        return localizer_.text(QStringLiteral("settings.history.preview.empty"), language);
    }
    // Counted after trimming, so outer spaces use up none of the limit. A text of 80 characters is
    // shown whole; one of 81 becomes 80 and the ellipsis.
    if (text::characterCount(preview) > kPreviewCharacters) {
        return text::leftCharacters(preview, kPreviewCharacters) + QStringLiteral("…");
    }
    return preview;
}

} // namespace pemroy
