#include "core/vocabulary/vocabulary_parser.h"

#include "core/text/text_measure.h"
#include "platform/support/logger.h"

#include <QHashFunctions>
#include <QSet>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <limits>

namespace pemroy::VocabularyParser {
namespace {

// The leading characters of a dropped term that are logged (privately) to identify it.
constexpr int kLoggedPrefixLength = 20;

// ASCII first: a vocabulary file can hold millions of terms, and asking ICU about every
// letter of them dominates reading it.
bool separatesWords(char32_t scalar) {
    if (scalar < 0x80) {
        return scalar <= 0x20 || scalar == 0x7F;
    }
    return text::isControl(scalar) || scalar == 0x2028 || scalar == 0x2029 ||
           text::isSpaceSeparator(scalar);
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
    text::forEachScalar(text, [&](char32_t scalar) {
        if (isSeparator(scalar)) {
            pieces.append(current);
            current.clear();
        } else {
            current.append(QChar::fromUcs4(scalar));
        }
        return true;
    });
    pieces.append(current);
    return pieces;
}

// The UTF-16 offsets where the first `count` characters of the text end (all of them when it
// has fewer), found in the shortest prefix that shows them, so that a term of millions of
// characters costs no more than a short one. A boundary that a prefix shows before its end is
// one of the whole text: whether a boundary falls before a character depends on that character
// and those before it, never on one after it.
QList<qsizetype> leadingCharacterEnds(const QString& text, int count) {
    QList<qsizetype> ends;
    if (count <= 0 || text.isEmpty()) {
        return ends;
    }
    qsizetype length = std::min<qsizetype>(text.size(), 4 * qsizetype(count));
    while (true) {
        // A surrogate pair cut in two would end the prefix in a different character.
        if (length < text.size() && text[length - 1].isHighSurrogate()) {
            ++length;
        }
        const bool whole = length == text.size();
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.constData(), length);
        ends.clear();
        while (ends.size() < count && finder.toNextBoundary() != -1 &&
               (whole || finder.position() < length)) {
            ends.append(finder.position());
        }
        if (ends.size() == count || whole) {
            return ends;
        }
        length = std::min(text.size(), 2 * length);
    }
}

bool hasMoreCharactersThan(const QString& text, int limit) {
    // Every character takes at least one UTF-16 unit.
    return text.size() > limit && leadingCharacterEnds(text, limit + 1).size() > limit;
}

QString leadingCharacters(const QString& text, int count) {
    const QList<qsizetype> ends = leadingCharacterEnds(text, count);
    return text.left(ends.isEmpty() ? 0 : ends.back());
}

// Whether normalize would give the term back as it is: no unpaired surrogate, no separator
// but single ASCII spaces between words. Most terms are, and they are then shared, not copied.
bool isNormal(const QString& term) {
    bool normal = !term.isEmpty() && term.front() != u' ' && term.back() != u' ';
    bool afterSpace = false;
    for (qsizetype i = 0; normal && i < term.size(); ++i) {
        const QChar unit = term[i];
        if (unit == QLatin1Char(' ')) {
            normal = !afterSpace;
            afterSpace = true;
            continue;
        }
        afterSpace = false;
        if (unit.isSurrogate()) {
            const bool pair =
                unit.isHighSurrogate() && i + 1 < term.size() && term[i + 1].isLowSurrogate();
            normal = pair && !separatesWords(QChar::surrogateToUcs4(unit, term[i + 1]));
            ++i;
        } else {
            normal = !separatesWords(unit.unicode());
        }
    }
    return normal;
}

// A set of texts compared as they are, for counting the distinct terms of a list: a file can
// hold millions of terms, and all of them are counted before the list is cut. A slot holds
// part of a text's hash beside its place, so that a probe compares texts only when those agree
// (QSet compares the texts at every probe it makes), and the table is sized once for the whole
// list, since each new page of memory costs a page fault.
class DistinctTexts {
public:
    // Room for `capacity` texts, with every other slot left free.
    explicit DistinctTexts(qsizetype capacity) {
        qsizetype slotCount = 16;
        while (slotCount < 2 * capacity) {
            slotCount *= 2;
        }
        slots_.resize(slotCount);
        texts_.reserve(capacity);
    }

    // True when the text was not in the set.
    bool insert(QString text) {
        Q_ASSERT(2 * texts_.size() < slots_.size());
        const qsizetype mask = slots_.size() - 1;
        const auto tag = static_cast<quint32>(qHash(text));
        for (qsizetype slot = tag & mask;; slot = (slot + 1) & mask) {
            const Slot found = slots_[slot];
            if (found.place == kEmpty) {
                slots_[slot] = {tag, static_cast<quint32>(texts_.size())};
                texts_.append(std::move(text));
                return true;
            }
            if (found.tag == tag && texts_[found.place] == text) {
                return false;
            }
        }
    }

    qsizetype size() const { return texts_.size(); }

private:
    static constexpr quint32 kEmpty = std::numeric_limits<quint32>::max();

    struct Slot {
        quint32 tag = 0;
        quint32 place = kEmpty;
    };

    QList<Slot> slots_;
    QList<QString> texts_;
};

} // namespace

QString normalize(const QString& term) {
    if (isNormal(term)) {
        return term;
    }
    QString result;
    result.reserve(term.size());
    bool separated = false;
    text::forEachScalar(term, [&](char32_t scalar) {
        if (separatesWords(scalar)) {
            separated = !result.isEmpty();
        } else {
            if (separated) {
                result.append(QLatin1Char(' '));
                separated = false;
            }
            result.append(QChar::fromUcs4(scalar));
        }
        return true;
    });
    return result;
}

SanitizedTerms sanitizeCounting(const QStringList& terms, qsizetype maxCount) {
    const Logger log(QStringLiteral("VocabularyParser"));
    const qsizetype limit = std::max<qsizetype>(maxCount, 0);
    SanitizedTerms result;
    DistinctTexts seen(terms.size());
    // Rare: a plain set does.
    QSet<QString> tooLong;
    for (const QString& raw : terms) {
        const QString term = normalize(raw);
        if (term.isEmpty()) {
            continue;
        }
        if (hasMoreCharactersThan(term, kMaximumTermLength)) {
            log.error(QStringLiteral("Term longer than %{public}ld characters left out: "
                                     "\"%{private}s...\""),
                      kMaximumTermLength, leadingCharacters(term, kLoggedPrefixLength));
            tooLong.insert(text::canonical(term));
            continue;
        }
        if (seen.insert(text::canonical(term)) && result.kept.size() < limit) {
            result.kept.append(term);
        }
    }
    if (seen.size() > limit) {
        log.error(QStringLiteral("Term list longer than %ld terms cut to its first %ld (of %ld)"),
                  limit, limit, seen.size());
    }
    result.leftOut = LeftOutTerms{seen.size() - result.kept.size(), tooLong.size()};
    return result;
}

QStringList sanitize(const QStringList& terms, qsizetype maxCount) {
    return sanitizeCounting(terms, maxCount).kept;
}

QStringList parse(const QString& text, qsizetype maxCount) {
    return sanitize(piecesBetween(text, separatesTerms), maxCount);
}

} // namespace pemroy::VocabularyParser
