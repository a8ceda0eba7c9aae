#include "platform/language/cld2_language_recognizer.h"

#include <cld2/public/compact_lang_det.h>
#include <cld2/public/encodings.h>

namespace pemroy {
namespace {

// CLD2 names simplified Chinese "zh" and knows traditional Chinese as "zh-Hant".
QByteArray cld2Code(const QString& identifier) {
    if (identifier.compare(QLatin1String("zh-Hans"), Qt::CaseInsensitive) == 0) {
        return "zh";
    }
    if (identifier.compare(QLatin1String("zh-Hant"), Qt::CaseInsensitive) == 0) {
        return "zh-Hant";
    }
    return identifier.section(QLatin1Char('-'), 0, 0).toLatin1();
}

} // namespace

std::optional<QString> Cld2LanguageRecognizer::dominantLanguage(const QString& text,
                                                                const QStringList& hintLanguages) {
    const QByteArray utf8 = text.toUtf8();
    if (utf8.isEmpty()) {
        return std::nullopt;
    }
    QByteArrayList codes;
    for (const QString& hint : hintLanguages) {
        codes.append(cld2Code(hint));
    }
    const QByteArray contentHint = codes.join(',');
    const CLD2::CLDHints hints{contentHint.isEmpty() ? nullptr : contentHint.constData(), nullptr,
                               CLD2::UNKNOWN_ENCODING, CLD2::UNKNOWN_LANGUAGE};
    CLD2::Language languages[3];
    int percents[3] = {};
    double scores[3] = {};
    int textBytes = 0;
    bool reliable = false;
    const CLD2::Language language = CLD2::ExtDetectLanguageSummary(
        utf8.constData(), static_cast<int>(utf8.size()), true, &hints, 0, languages, percents,
        scores, nullptr, &textBytes, &reliable);
    if (!reliable || language == CLD2::UNKNOWN_LANGUAGE) {
        return std::nullopt;
    }
    return QString::fromLatin1(CLD2::LanguageCode(language));
}

} // namespace pemroy
