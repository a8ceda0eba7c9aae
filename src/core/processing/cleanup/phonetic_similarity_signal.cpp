#include "core/processing/cleanup/phonetic_similarity_signal.h"

#include "core/text/text_measure.h"

#include <QSet>
#include <QTextBoundaryFinder>

#include <unicode/uscript.h>

#include <algorithm>
#include <iterator>
#include <utility>
#include <vector>

namespace pemroy {
namespace {

bool isHan(char32_t scalar) {
    UErrorCode status = U_ZERO_ERROR;
    return uscript_getScript(static_cast<UChar32>(scalar), &status) == USCRIPT_HAN &&
           U_SUCCESS(status);
}

bool containsHan(const std::vector<QStringView>& characters) {
    return std::any_of(characters.cbegin(), characters.cend(),
                       [](QStringView c) { return text::anyScalar(c, isHan); });
}

bool shareACharacter(const std::vector<QStringView>& a, const std::vector<QStringView>& b) {
    const QSet<QStringView> inA(a.cbegin(), a.cend());
    return std::any_of(b.cbegin(), b.cend(), [&](QStringView c) { return inA.contains(c); });
}

QString concatenated(const std::vector<QStringView>& characters) {
    QString text;
    for (const QStringView character : characters) {
        text.append(character);
    }
    return text;
}

// The letters and numbers of a text, one at a time from either end, each with whether a space
// or punctuation came before it since the previous one (or the start of the text). Nothing is
// held per character, so a long text costs no memory for its length; the characters are the
// text's user-perceived characters, found once for the whole text.
class ContentWalk {
public:
    struct Character {
        qsizetype start = 0;
        qsizetype end = 0;
        bool breakBefore = false;
    };

    explicit ContentWalk(const QString& text)
        : text_(text), finder_(QTextBoundaryFinder::Grapheme, text), back_(text.size()) {}

    QStringView view(const Character& character) const {
        return QStringView(text_).mid(character.start, character.end - character.start);
    }

    // The next one from the start.
    std::optional<Character> next() {
        finder_.setPosition(front_);
        bool separated = false;
        for (qsizetype end = finder_.toNextBoundary(); end != -1; end = finder_.toNextBoundary()) {
            const qsizetype start = std::exchange(front_, end);
            if (isContent(start, end)) {
                return Character{start, end, separated};
            }
            separated = true;
        }
        return std::nullopt;
    }

    // The next one from the end. What came before a character is known only once the one
    // before it is found, so that one is looked for at once and kept for the following call.
    std::optional<Character> previous() {
        std::optional<Character> found = std::exchange(ahead_, std::nullopt);
        if (!found) {
            found = stepBack(nullptr);
        }
        if (found) {
            bool separated = false;
            ahead_ = stepBack(&separated);
            found->breakBefore = separated;
        }
        return found;
    }

    // The letters and numbers that start in [from, to), `from` being the start of a character.
    std::vector<QStringView> between(qsizetype from, qsizetype to) {
        std::vector<QStringView> found;
        finder_.setPosition(from);
        for (qsizetype start = from; start < to;) {
            const qsizetype end = finder_.toNextBoundary();
            if (end == -1) {
                break;
            }
            if (isContent(start, end)) {
                found.push_back(QStringView(text_).mid(start, end - start));
            }
            start = end;
        }
        return found;
    }

private:
    bool isContent(qsizetype start, qsizetype end) const {
        const QStringView character = QStringView(text_).mid(start, end - start);
        return text::isLetterCharacter(character) || text::isNumberCharacter(character);
    }

    // Back to the nearest letter or number before back_, noting whether anything else was
    // passed on the way.
    std::optional<Character> stepBack(bool* passedOther) {
        finder_.setPosition(back_);
        for (qsizetype start = finder_.toPreviousBoundary(); start != -1;
             start = finder_.toPreviousBoundary()) {
            const qsizetype end = std::exchange(back_, start);
            if (isContent(start, end)) {
                return Character{start, end, false};
            }
            if (passedOther != nullptr) {
                *passedOther = true;
            }
        }
        return std::nullopt;
    }

    const QString& text_;
    QTextBoundaryFinder finder_;
    qsizetype front_ = 0;
    qsizetype back_;
    std::optional<Character> ahead_;
};

// The last `count` entries written, by position modulo `count`.
template <typename Entry> class Recent {
public:
    explicit Recent(size_t count) : entries_(count) {}
    Entry& operator[](size_t position) { return entries_[position % entries_.size()]; }

private:
    std::vector<Entry> entries_;
};

// Where to start reading before position `at`: `context` characters earlier, or a little
// further back where a space or punctuation separated two words. breakBefore(i) is asked only
// from at - context - search to at - context.
template <typename BreakBefore>
size_t readingStart(BreakBefore breakBefore, size_t at, size_t context, size_t search) {
    if (at <= context) {
        return 0;
    }
    const size_t nearest = at - context;
    for (size_t i = nearest; i + search >= nearest && i > 0; --i) {
        if (breakBefore(i)) {
            return i;
        }
    }
    return nearest > search ? nearest : 0;
}

// Where to stop reading after position `at` (exclusive) among `size` characters, the same way
// forwards; breakBefore(i) is asked only from at + context to at + context + search.
template <typename BreakBefore>
size_t readingEnd(BreakBefore breakBefore, size_t size, size_t at, size_t context, size_t search) {
    if (at + context >= size) {
        return size;
    }
    const size_t nearest = at + context;
    for (size_t i = nearest; i < size && i <= nearest + search; ++i) {
        if (breakBefore(i)) {
            return i;
        }
    }
    return nearest + search < size ? nearest : size;
}

} // namespace

std::optional<QString>
PhoneticSimilaritySignal::latinTranscription(const QString& text,
                                             const NaturalLanguage& naturalLanguage) {
    if (text.isEmpty()) {
        return std::nullopt;
    }
    const QList<LinguisticToken> tokens =
        naturalLanguage.tokens(text, QStringLiteral("ja_JP"), TokenUnit::word);
    if (tokens.isEmpty()) {
        return std::nullopt;
    }
    QString joined;
    for (const LinguisticToken& token : tokens) {
        if (!token.latinTranscription) {
            return std::nullopt;
        }
        joined += *token.latinTranscription;
    }
    const QString folded = text::foldedDiacriticsAndWidth(joined).toLower();
    QString kept;
    kept.reserve(folded.size());
    if (std::all_of(folded.begin(), folded.end(), [](QChar c) { return c.unicode() < 0x80; })) {
        // Every ASCII unit is a character of its own (CR LF is the one pair, and not kept).
        std::copy_if(folded.begin(), folded.end(), std::back_inserter(kept),
                     [](QChar c) { return c.isLetterOrNumber(); });
        return kept;
    }
    for (const QString& character : text::characters(folded)) {
        if (text::isLetterCharacter(character) || text::isNumberCharacter(character)) {
            kept += character;
        }
    }
    return kept;
}

// The letters and numbers of both texts are compared from the start and from the end in step;
// of the shared beginning and end only the last characters the reading may reach are kept, so
// that comparing two long texts costs memory for the change alone.
std::optional<PhoneticSimilarityEvidence>
PhoneticSimilaritySignal::evaluate(const QString& original, const QString& processed,
                                   const NaturalLanguage& naturalLanguage, ReadingCache* cache) {
    using Character = ContentWalk::Character;
    const auto context = static_cast<size_t>(kReadingContext);
    const auto search = static_cast<size_t>(kBreakSearch);
    const size_t reach = context + search + 1;
    ContentWalk a(original);
    ContentWalk b(processed);

    // The shared beginning; the characters after it start the change.
    struct Shared {
        qsizetype startA = 0;
        qsizetype startB = 0;
        bool breakBeforeA = false;
    };
    Recent<Shared> beginning(reach);
    size_t prefix = 0;
    qsizetype lastEndA = 0;
    qsizetype lastEndB = 0;
    std::optional<Character> nextA = a.next();
    std::optional<Character> nextB = b.next();
    while (nextA && nextB && a.view(*nextA) == b.view(*nextB)) {
        beginning[prefix] = {nextA->start, nextB->start, nextA->breakBefore};
        ++prefix;
        lastEndA = nextA->end;
        lastEndB = nextB->end;
        nextA = a.next();
        nextB = b.next();
    }
    const std::optional<Character> changeA = nextA;
    const std::optional<Character> changeB = nextB;
    size_t sizeA = prefix;
    size_t sizeB = prefix;
    for (; nextA; nextA = a.next()) {
        ++sizeA;
        lastEndA = nextA->end;
    }
    for (; nextB; nextB = b.next()) {
        ++sizeB;
        lastEndB = nextB->end;
    }
    if (prefix == sizeA && prefix == sizeB) {
        return std::nullopt;
    }

    // The shared end, counted back from the ends; the pair that differs ends the change.
    struct SharedEnd {
        qsizetype endA = 0;
        qsizetype endB = 0;
        bool breakBeforeA = false;
    };
    Recent<SharedEnd> ending(reach);
    const size_t shorter = std::min(sizeA, sizeB);
    size_t suffix = 0;
    std::optional<Character> changeEndA;
    std::optional<Character> changeEndB;
    while (suffix < shorter - prefix) {
        const std::optional<Character> backA = a.previous();
        const std::optional<Character> backB = b.previous();
        if (a.view(*backA) != b.view(*backB)) {
            changeEndA = backA;
            changeEndB = backB;
            break;
        }
        ending[suffix] = {backA->end, backB->end, backA->breakBefore};
        ++suffix;
    }
    // Both changed stretches hold something only when the walk back stopped at a difference.
    if (!changeEndA || !changeEndB) {
        return std::nullopt;
    }
    const std::vector<QStringView> changedA = a.between(changeA->start, changeEndA->end);
    const std::vector<QStringView> changedB = b.between(changeB->start, changeEndB->end);
    if (shareACharacter(changedA, changedB) || (!containsHan(changedA) && !containsHan(changedB))) {
        return std::nullopt;
    }

    // The same stretch of the shared beginning and end on both sides, cut where the original
    // had a break.
    const size_t begin =
        readingStart([&](size_t i) { return beginning[i].breakBeforeA; }, prefix, context, search);
    const size_t end = readingEnd([&](size_t i) { return ending[sizeA - 1 - i].breakBeforeA; },
                                  sizeA, sizeA - suffix, context, search);
    const size_t tail = sizeA - end;
    const qsizetype fromA = begin < prefix ? beginning[begin].startA : changeA->start;
    const qsizetype fromB = begin < prefix ? beginning[begin].startB : changeB->start;
    const qsizetype toA = tail == 0 ? lastEndA : ending[tail].endA;
    const qsizetype toB = tail == 0 ? lastEndB : ending[tail].endB;

    const auto read = [cache, &naturalLanguage](const QString& content) {
        if (cache == nullptr) {
            return latinTranscription(content, naturalLanguage);
        }
        const auto known = cache->readings_.constFind(content);
        if (known != cache->readings_.cend()) {
            return *known;
        }
        return *cache->readings_.insert(content, latinTranscription(content, naturalLanguage));
    };
    const std::optional<QString> originalReading = read(concatenated(a.between(fromA, toA)));
    const std::optional<QString> processedReading = read(concatenated(b.between(fromB, toB)));
    if (!originalReading || !processedReading) {
        return PhoneticSimilarityEvidence::unavailable;
    }
    return *originalReading == *processedReading ? PhoneticSimilarityEvidence::matchingReading
                                                 : PhoneticSimilarityEvidence::conflictingReading;
}

} // namespace pemroy
