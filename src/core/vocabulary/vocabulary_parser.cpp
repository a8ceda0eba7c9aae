#include "core/vocabulary/vocabulary_parser.h"

#include "core/text/canonical_string_set.h"
#include "core/text/text_measure.h"
#include "platform/support/logger.h"

#include <algorithm>

namespace pemroy::VocabularyParser {
namespace {

// The leading characters of a dropped term that are logged (privately) to identify it.
constexpr int kLoggedPrefixLength = 20;

bool becomesSpace(char32_t scalar) {
    return text::isControl(scalar) || scalar == 0x2028 || scalar == 0x2029;
}

bool isHorizontalWhitespace(char32_t scalar) {
    return scalar == U'\t' || text::isSpaceSeparator(scalar);
}

bool separatesTerms(char32_t scalar) {
    switch (scalar) {
    case U'\n':
    case U'\r':
    case 0x0B: // vertical tab
    case 0x0C: // form feed
    case 0x85: // next line
    case 0x2028:
    case 0x2029:
    case U',':
        return true;
    default:
        return false;
    }
}

template <typename IsSeparator>
QStringList piecesBetween(const QString& text, IsSeparator isSeparator) {
    QStringList pieces;
    QString current;
    for (const char32_t scalar : text.toUcs4()) {
        if (isSeparator(scalar)) {
            pieces.append(current);
            current.clear();
        } else {
            current.append(QString::fromUcs4(&scalar, 1));
        }
    }
    pieces.append(current);
    return pieces;
}

} // namespace

QString normalize(const QString& term) {
    QStringList words = piecesBetween(term, [](char32_t scalar) {
        return becomesSpace(scalar) || isHorizontalWhitespace(scalar);
    });
    words.removeAll(QString());
    return words.join(QLatin1Char(' '));
}

QStringList sanitize(const QStringList& terms, qsizetype maxCount) {
    const Logger log(QStringLiteral("VocabularyParser"));
    const qsizetype limit = std::max<qsizetype>(maxCount, 0);
    QStringList kept;
    CanonicalStringSet seen;
    for (const QString& raw : terms) {
        const QString term = normalize(raw);
        if (term.isEmpty()) {
            continue;
        }
        if (text::characterCount(term) > kMaximumTermLength) {
            log.error(QStringLiteral("語彙が %{public}ld 文字を超えるため除外します: "
                                     "\"%{private}s...\""),
                      kMaximumTermLength, text::leftCharacters(term, kLoggedPrefixLength));
            continue;
        }
        if (seen.insert(term)) {
            kept.append(term);
        }
    }
    if (kept.size() > limit) {
        log.error(QStringLiteral(
                      "語彙リストが %ld 件を超えるため先頭 %ld 件に切り捨てます（元: %ld 件）"),
                  limit, limit, kept.size());
        kept.resize(limit);
    }
    return kept;
}

QStringList parse(const QString& text, qsizetype maxCount) {
    return sanitize(piecesBetween(text, separatesTerms), maxCount);
}

} // namespace pemroy::VocabularyParser
