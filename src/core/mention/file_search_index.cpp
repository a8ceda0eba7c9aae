/*
 * Scores paths against a typed query and returns the best in rank order. The constructor lays each
 * path's lower-cased or case-folded characters in one of two shared arrays, with an Entry saying
 * where they lie; prepare() puts a query into the same numbers. scoreEntry() rejects by character
 * set and length before scoreCharacters() scans and adds bonuses, and ranksBefore() orders the
 * matches. Searching changes no member, so numbers for multi-scalar characters are handed out only
 * while the index is built.
 */
#include "core/mention/file_search_index.h"

#include "core/mention/case_folding.h"
#include "core/text/text_measure.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>

namespace pemroy {
namespace {

// Past every scalar: the numbers of characters made of several scalars.
constexpr char32_t kFirstClusterId = 0x110000;
// A query character that no path holds.
constexpr char32_t kUnknownCharacter = 0xFFFFFFFF;

// The first two are alternatives for a matched character and the boundary bonus adds to either, so
// one character gives 1 to 13. Of the three bonuses after them a path gets at most one.
constexpr int kConsecutiveBonus = 5;
constexpr int kMatchBonus = 1;
constexpr int kBoundaryBonus = 8;
constexpr int kNamePrefixBonus = 140;
constexpr int kNameContainsBonus = 100;
constexpr int kPathContainsBonus = 50;
constexpr int kLengthPenaltyDivisor = 8;

bool isPlainAscii(const QString& text) {
    for (const QChar c : text) {
        if (c.unicode() >= 0x80) {
            return false;
        }
    }
    return true;
}

constexpr char asciiLower(char16_t c) {
    return c >= u'A' && c <= u'Z' ? char(c + 32) : char(c);
}

// One bit of a path's character set: letters and digits have their own, other characters share
// the rest.
constexpr quint64 characterClass(char32_t c) {
    if (c >= U'a' && c <= U'z') {
        return quint64(1) << (c - U'a');
    }
    if (c >= U'0' && c <= U'9') {
        return quint64(1) << (26 + c - U'0');
    }
    // The remainder keeps these in bits 36 to 63: '/' is 47, 47 % 28 is 19, so bit 55. Characters
    // sharing a bit cost a needless scan but never lose a match, because paths and queries get
    // their bits by the same rule.
    return quint64(1) << (36 + c % 28);
}

// The texts scanned are already lower-cased, so a capital inside a word ("fileMention") cannot
// count as a boundary.
bool isBoundaryCharacter(char32_t c) {
    return c == U'/' || c == U'.' || c == U'_' || c == U'-';
}

char32_t singleScalar(const QString& character) {
    if (character.size() == 1 && !character[0].isSurrogate()) {
        return character[0].unicode();
    }
    if (character.size() == 2 && character[0].isHighSurrogate() && character[1].isLowSurrogate()) {
        return QChar::surrogateToUcs4(character[0], character[1]);
    }
    return kUnknownCharacter;
}

// UTF-16 order differs from code point order only between surrogates and U+E000-U+FFFF.
int compareCodePoints(const QString& a, const QString& b) {
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        char16_t x = a[i].unicode();
        char16_t y = b[i].unicode();
        if (x == y) {
            continue;
        }
        if (x >= 0xD800 && y >= 0xD800) {
            // Moves surrogates to 0xF800-0xFFFF, above 0xE000-0xFFFF, which drops to
            // 0xD800-0xF7FF. U+FF21 against U+1F600 (first unit 0xD83D) becomes 0xF721 against
            // 0xF83D, so the smaller code point comes first.
            x = x >= 0xE000 ? char16_t(x - 0x800) : char16_t(x + 0x2000);
            y = y >= 0xE000 ? char16_t(y - 0x800) : char16_t(y + 0x2000);
        }
        return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// The characters of a case-folded text as numbers; with `intern`, unknown clusters get new
// numbers, without it they become kUnknownCharacter.
template <typename Ids>
void appendCharacters(const QString& folded, QHash<QString, char32_t>* intern,
                      const QHash<QString, char32_t>& known, Ids& out) {
    const QList<qsizetype> bounds = text::characterBoundaries(folded);
    for (qsizetype b = 0; b + 1 < bounds.size(); ++b) {
        const qsizetype start = bounds[b];
        const qsizetype size = bounds[b + 1] - start;
        // An ASCII character on its own is composed already.
        if (size == 1 && folded[start].unicode() < 0x80) {
            out.push_back(folded[start].unicode());
            continue;
        }
        const QString composed = text::canonical(folded.mid(start, size));
        const char32_t scalar = singleScalar(composed);
        if (scalar != kUnknownCharacter) {
            out.push_back(scalar);
        } else if (intern) {
            const auto found = intern->constFind(composed);
            if (found != intern->constEnd()) {
                out.push_back(*found);
            } else {
                // The size before insertion is the next free number: 0x110000, then 0x110001.
                // Removing an entry would make a later cluster share a number already in use.
                const char32_t id = kFirstClusterId + char32_t(intern->size());
                intern->insert(composed, id);
                out.push_back(id);
            }
        } else {
            // Searches may share the index between threads, so a query only reads the table. A
            // cluster that no path holds becomes a number the scan cannot find.
            out.push_back(known.value(composed, kUnknownCharacter));
        }
    }
}

// Where `wanted` first occurs in text[from, to); `to` when nowhere.
qsizetype indexOf(const char* text, qsizetype from, qsizetype to, char32_t wanted) {
    // memchr compares one byte, so `wanted` must be below 0x80: U+0161 would be looked for as
    // 0x61, an 'a'. scoreEntry() keeps non-ASCII queries away from this overload.
    const void* found = std::memchr(text + from, int(wanted), std::size_t(to - from));
    return found ? static_cast<const char*>(found) - text : to;
}
qsizetype indexOf(const char32_t* text, qsizetype from, qsizetype to, char32_t wanted) {
    return std::find(text + from, text + to, wanted) - text;
}

// Where `needle` first occurs in text[from, to), by character; -1 when nowhere.
qsizetype find(const char* text, qsizetype from, qsizetype to, std::string_view needle) {
    if (to < from) {
        return -1;
    }
    const std::size_t found = std::string_view(text + from, std::size_t(to - from)).find(needle);
    return found == std::string_view::npos ? -1 : from + qsizetype(found);
}
qsizetype find(const char32_t* text, qsizetype from, qsizetype to,
               const std::vector<char32_t>& needle) {
    if (to < from) {
        return -1;
    }
    const char32_t* end = text + to;
    const char32_t* found = std::search(text + from, end, needle.begin(), needle.end());
    return found == end && !needle.empty() ? -1 : found - text;
}

// Whether `text` has more than `limit` characters, looking only at a prefix when that shows
// it (a pasted megabyte is not split whole).
bool exceedsCharacters(const QString& text, qint32 limit) {
    if (text.size() <= limit) {
        return false;
    }
    const qsizetype prefix = std::min<qsizetype>(text.size(), (qsizetype(limit) + 2) * 4);
    // The last character of a cut prefix may be cut too: it is not counted.
    const qsizetype complete = text::characterCount(text.left(prefix)) - 1;
    // With a limit of 10, a megabyte of letters is cut to 48 units, and 47 > 10 settles it. False
    // is no proof of the opposite: 11 letters count as 10 here. scoreEntry() compares the exact
    // count, so such a query still matches nothing.
    return complete > limit;
}

// The case-folded form and the character class of each ASCII character, looked up rather than
// worked out for every character of every path.
struct AsciiForms {
    char lowered[0x80] = {};
    quint64 characterClass[0x80] = {};
};

constexpr AsciiForms makeAsciiForms() {
    AsciiForms forms;
    for (char16_t c = 0; c < 0x80; ++c) {
        forms.lowered[c] = asciiLower(c);
        forms.characterClass[c] = characterClass(char32_t(forms.lowered[c]));
    }
    return forms;
}

constexpr AsciiForms kAsciiForms = makeAsciiForms();

} // namespace

bool FileSearchIndex::lowerAscii(const QString& path, char* out, Entry& entry) {
    quint64 classes = 0;
    qsizetype nameStart = 0;
    for (qsizetype j = 0; j < path.size(); ++j) {
        const char16_t unit = path[j].unicode();
        if (unit >= 0x80) {
            return false;
        }
        const char lowered = kAsciiForms.lowered[unit];
        out[j] = lowered;
        classes |= kAsciiForms.characterClass[unit];
        if (lowered == '/') {
            // Each slash overwrites the last: "src/a.txt" ends with 4, a path without a slash
            // keeps 0, and "dir/" gets 4, its own length, for an empty name.
            nameStart = j + 1;
        }
    }
    // Written only once the whole path has passed. The constructor relies on that: for a rejected
    // path it adds bits to characterClasses, which must still be zero.
    entry.characterClasses = classes;
    entry.characterCount = qint32(path.size());
    entry.length = qint32(path.size());
    entry.nameStart = qint32(nameStart);
    return true;
}

// A query in the form of the indexed paths; its cluster numbers have meaning only for the index
// that prepared it. With tooLong set the other fields stay empty, and scoreEntry() would then
// match every path, so callers test tooLong first.
struct FileSearchIndex::Query {
    // Longer than every path.
    bool tooLong = false;
    std::vector<char32_t> characters;
    // Only ASCII characters: only then can an ASCII path match.
    bool ascii = true;
    // The characters as bytes, for an ASCII query.
    std::string bytes;
    quint64 characterClasses = 0;
};

FileSearchIndex::FileSearchIndex(QStringList paths) : paths_(std::move(paths)) {
    entries_.resize(std::size_t(paths_.size()));
    qsizetype unitCount = 0;
    for (const QString& path : paths_) {
        unitCount += path.size();
    }
    // Room for every path as ASCII; what the others leave unused is cut at the end.
    asciiLowered_.resize(std::size_t(unitCount));
    qint32 asciiUsed = 0;
    for (qsizetype i = 0; i < paths_.size(); ++i) {
        const QString& path = paths_[i];
        Entry& entry = entries_[std::size_t(i)];
        // A rejected path may already have written some bytes. asciiUsed does not advance for it,
        // so the next ASCII path overwrites them.
        if (lowerAscii(path, asciiLowered_.data() + asciiUsed, entry)) {
            entry.offset = asciiUsed;
            asciiUsed += qint32(path.size());
            longestPath_ = std::max(longestPath_, entry.characterCount);
            continue;
        }
        entry.ascii = false;
        entry.offset = qint32(characters_.size());
        appendCharacters(mention::caseFolded(path), &clusterIds_, clusterIds_, characters_);
        entry.characterCount = qint32(characters_.size()) - entry.offset;
        longestPath_ = std::max(longestPath_, entry.characterCount);
        // Counted on the path as given: "straße" has length 6, while its folded form "strasse" has
        // characterCount 7.
        entry.length = text::characterCount(path);
        entry.nameStart = 0;
        for (qint32 j = entry.characterCount - 1; j >= 0; --j) {
            const char32_t c = characters_[std::size_t(entry.offset + j)];
            if (c == U'/' && entry.nameStart == 0) {
                entry.nameStart = j + 1;
            }
            entry.characterClasses |= characterClass(c);
        }
        const QString composed = text::canonical(path);
        if (composed != path) {
            composed_.insert(int(i), composed);
        }
    }
    asciiLowered_.resize(std::size_t(asciiUsed));
}

FileSearchIndex::Query FileSearchIndex::prepare(const QString& trimmedQuery) const {
    Query query;
    // Folding comes before the length check because it can lengthen the text ("ß" becomes "ss")
    // and longestPath_ counts folded characters.
    const QString folded = mention::caseFolded(trimmedQuery);
    if (exceedsCharacters(folded, longestPath_)) {
        query.tooLong = true;
        return query;
    }
    if (isPlainAscii(folded)) {
        query.characters.reserve(std::size_t(folded.size()));
        for (const QChar c : folded) {
            query.characters.push_back(c.unicode());
        }
    } else {
        appendCharacters(folded, nullptr, clusterIds_, query.characters);
        query.ascii = std::all_of(query.characters.begin(), query.characters.end(),
                                  [](char32_t c) { return c < 0x80; });
    }
    for (const char32_t c : query.characters) {
        query.characterClasses |= characterClass(c);
        if (query.ascii) {
            query.bytes.push_back(char(c));
        }
    }
    return query;
}

std::optional<int> FileSearchIndex::scoreEntry(const Query& query, int index) const {
    const Entry& entry = entries_[std::size_t(index)];
    // A missing bit proves that the path cannot match. Bits that are all present prove nothing
    // about order or repeats, so the scan still has to decide.
    if ((entry.characterClasses & query.characterClasses) != query.characterClasses ||
        qsizetype(query.characters.size()) > entry.characterCount) {
        return std::nullopt;
    }
    if (entry.ascii) {
        return query.ascii ? scoreCharacters(query, entry, asciiLowered_.data() + entry.offset)
                           : std::nullopt;
    }
    return scoreCharacters(query, entry, characters_.data() + entry.offset);
}

// Takes the left-most place for each query character and never goes back, so the loop can miss a
// better run further on; the search for the whole query afterwards makes up for it. "ab" in
// "a/ab": 'a' at 0 gives 1 + 8, 'b' at 3 gives 1, the name starting with "ab" gives 140, and 4 / 8
// takes off 0, so the score is 150.
template <typename Char>
std::optional<int> FileSearchIndex::scoreCharacters(const Query& query, const Entry& entry,
                                                    const Char* text) {
    const qsizetype count = entry.characterCount;
    int score = 0;
    // Not -1, which would make a first match at position 0 count as following on from an earlier
    // one.
    qsizetype previous = -2;
    qsizetype position = 0;
    for (const char32_t wanted : query.characters) {
        position = indexOf(text, position, count, wanted);
        if (position == count) {
            return std::nullopt;
        }
        score += position == previous + 1 ? kConsecutiveBonus : kMatchBonus;
        if (position == 0 || isBoundaryCharacter(char32_t(text[position - 1]))) {
            score += kBoundaryBonus;
        }
        previous = position;
        ++position;
    }

    const qsizetype nameStart = entry.nameStart;
    const auto found = [&](qsizetype from, qsizetype to) {
        if constexpr (std::is_same_v<Char, char>) {
            return find(text, from, to, std::string_view(query.bytes));
        } else {
            return find(text, from, to, query.characters);
        }
    };
    const qsizetype inName = found(nameStart, count);
    if (inName == nameStart) {
        score += kNamePrefixBonus;
    } else if (inName >= 0) {
        score += kNameContainsBonus;
    } else if (nameStart > 0 &&
               // Nothing starts in the name: only a start before it is left to look for.
               found(0, std::min(count, nameStart - 1 + qsizetype(query.characters.size()))) >= 0) {
        // The query starts in a directory but may run on into the name. "c/ma" in "src/main.cpp"
        // is looked for in the first 4 - 1 + 4 = 7 characters and found at 2.
        score += kPathContainsBonus;
    }
    // Scattered matches in a long path can bring this to zero or below. That is still a match;
    // only an empty optional means none.
    return score - entry.length / kLengthPenaltyDivisor;
}

// Paths that differ only in how their characters are composed compare equal through this form,
// which leaves the choice to listing order.
const QString& FileSearchIndex::sortForm(int index) const {
    const auto found = composed_.constFind(index);
    return found != composed_.constEnd() ? *found : paths_[index];
}

bool FileSearchIndex::ranksBefore(const std::pair<int, int>& a,
                                  const std::pair<int, int>& b) const {
    if (a.second != b.second) {
        return a.second > b.second;
    }
    const qint32 lengthA = entries_[std::size_t(a.first)].length;
    const qint32 lengthB = entries_[std::size_t(b.first)].length;
    if (lengthA != lengthB) {
        return lengthA < lengthB;
    }
    const int order = compareCodePoints(sortForm(a.first), sortForm(b.first));
    // std::partial_sort keeps no order among equals. The index as the last key leaves no ties
    // between two paths, so results are repeatable.
    return order != 0 ? order < 0 : a.first < b.first;
}

QList<int> FileSearchIndex::searchIndexes(const QString& query, int limit) const {
    QList<int> result;
    if (limit <= 0) {
        return result;
    }
    const QString trimmed = text::trimmedHorizontalWhitespace(query);
    if (trimmed.isEmpty()) {
        const int n = int(std::min<qsizetype>(limit, paths_.size()));
        result.reserve(n);
        for (int i = 0; i < n; ++i) {
            result.append(i);
        }
        return result;
    }
    const Query prepared = prepare(trimmed);
    if (prepared.tooLong) {
        return result;
    }
    std::vector<std::pair<int, int>> matches;
    for (int i = 0; i < int(entries_.size()); ++i) {
        if (const std::optional<int> score = scoreEntry(prepared, i)) {
            matches.emplace_back(i, *score);
        }
    }
    const auto cut = matches.begin() + std::min<std::ptrdiff_t>(limit, matches.size());
    std::partial_sort(matches.begin(), cut, matches.end(),
                      [this](const auto& a, const auto& b) { return ranksBefore(a, b); });
    result.reserve(int(cut - matches.begin()));
    for (auto it = matches.begin(); it != cut; ++it) {
        result.append(it->first);
    }
    return result;
}

QStringList FileSearchIndex::search(const QString& query, int limit) const {
    QStringList found;
    for (const int index : searchIndexes(query, limit)) {
        found.append(paths_[index]);
    }
    return found;
}

QStringList FileSearchIndex::search(const QString& query, const QStringList& paths, int limit) {
    return FileSearchIndex(paths).search(query, limit);
}

std::optional<int> FileSearchIndex::score(const QString& query, const QString& path) {
    const FileSearchIndex index(QStringList{path});
    if (query.isEmpty()) {
        // An empty query would otherwise be found at the start of the name and earn
        // kNamePrefixBonus.
        return 0;
    }
    const Query prepared = index.prepare(query);
    return prepared.tooLong ? std::nullopt : index.scoreEntry(prepared, 0);
}

qsizetype FileSearchIndex::auxiliaryBytes() const {
    // Capacities are counted, not sizes, so room reserved but unused is included. The flat amount
    // per hash entry makes the result an estimate.
    qsizetype bytes = qsizetype(entries_.capacity() * sizeof(Entry) + asciiLowered_.capacity() +
                                characters_.capacity() * sizeof(char32_t));
    for (auto it = composed_.cbegin(); it != composed_.cend(); ++it) {
        bytes += it.value().capacity() * 2 + 64;
    }
    return bytes + clusterIds_.size() * 64;
}

} // namespace pemroy
