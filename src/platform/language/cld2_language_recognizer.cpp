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

struct Detection {
    CLD2::Language language = CLD2::UNKNOWN_LANGUAGE;
    // The top three, unknown where fewer were found.
    CLD2::Language ranked[3] = {CLD2::UNKNOWN_LANGUAGE, CLD2::UNKNOWN_LANGUAGE,
                                CLD2::UNKNOWN_LANGUAGE};
    bool reliable = false;
};

Detection detect(const QByteArray& utf8, const QStringList& hintLanguages, int flags) {
    QByteArrayList codes;
    for (const QString& hint : hintLanguages) {
        codes.append(cld2Code(hint));
    }
    const QByteArray contentHint = codes.join(',');
    const CLD2::CLDHints hints{contentHint.isEmpty() ? nullptr : contentHint.constData(), nullptr,
                               CLD2::UNKNOWN_ENCODING, CLD2::UNKNOWN_LANGUAGE};
    Detection detection;
    int percents[3] = {};
    double scores[3] = {};
    int textBytes = 0;
    detection.language = CLD2::ExtDetectLanguageSummary(
        utf8.constData(), static_cast<int>(utf8.size()), true, &hints, flags, detection.ranked,
        percents, scores, nullptr, &textBytes, &detection.reliable);
    return detection;
}

QStringList codesOf(const Detection& detection) {
    QStringList codes;
    for (const CLD2::Language language : detection.ranked) {
        if (language != CLD2::UNKNOWN_LANGUAGE) {
            codes.append(QString::fromLatin1(CLD2::LanguageCode(language)));
        }
    }
    return codes;
}

} // namespace

std::optional<QString> Cld2LanguageRecognizer::dominantLanguage(const QString& text,
                                                                const QStringList& hintLanguages) {
    const QByteArray utf8 = text.toUtf8();
    if (utf8.isEmpty()) {
        return std::nullopt;
    }
    const Detection detection = detect(utf8, hintLanguages, 0);
    if (!detection.reliable || detection.language == CLD2::UNKNOWN_LANGUAGE) {
        return std::nullopt;
    }
    return QString::fromLatin1(CLD2::LanguageCode(detection.language));
}

LanguageRanking Cld2LanguageRecognizer::languageRanking(const QString& text,
                                                        const QStringList& hintLanguages) {
    const QByteArray utf8 = text.toUtf8();
    if (utf8.isEmpty()) {
        return {};
    }
    if (const Detection sure = detect(utf8, hintLanguages, 0);
        sure.reliable && sure.language != CLD2::UNKNOWN_LANGUAGE) {
        return LanguageRanking{codesOf(sure), true};
    }
    // Best effort answers for a few words too, where the plain answer is "unknown"; it calls
    // such guesses reliable, which they are not. For a word or two the hints tip the guess
    // towards the hinted language that happens to come out ahead ("Hello" comes out Spanish with
    // English and Spanish hinted), so the guess without them ranks first.
    QStringList languages = codesOf(detect(utf8, {}, CLD2::kCLDFlagBestEffort));
    for (const QString& code : codesOf(detect(utf8, hintLanguages, CLD2::kCLDFlagBestEffort))) {
        if (!languages.contains(code)) {
            languages.append(code);
        }
    }
    return LanguageRanking{languages, false};
}

} // namespace pemroy
