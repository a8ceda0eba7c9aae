#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace pemroy {

// Ranks a repository's paths against what the user types in the mention palette: every
// character of the query must occur in the path in the same order (a greedy, left-most scan);
// runs of consecutive matches, matches at the start of a path segment or word, and queries
// found in the file name score higher; long paths score a little lower. Characters are
// user-perceived characters, case-folded (Unicode's full default folding, so a final "ς" finds
// "Σ"), equal when canonically equivalent.
//
// Built once per listing (on any thread; it is then read-only and safe to share), so a
// keystroke only scans: ASCII paths as lower-cased bytes, other paths as their case-folded
// characters kept as numbers, and each path's set of characters first rules out most paths.
class FileSearchIndex {
public:
    // The palette lists at most this many candidates.
    static constexpr int kResultLimit = 200;

    FileSearchIndex() = default;
    explicit FileSearchIndex(QStringList paths);

    const QStringList& paths() const { return paths_; }

    // The best matches, best first, at most `limit`: by score, then shorter path, then the
    // composed path's code points, then listing order. A query that is blank once spaces and
    // tabs are trimmed returns the first `limit` paths as listed.
    QList<int> searchIndexes(const QString& query, int limit) const;
    QStringList search(const QString& query, int limit) const;

    // One-off forms over a list that is not kept.
    static QStringList search(const QString& query, const QStringList& paths, int limit);
    // The score of one path, or none when it does not match. The query is not trimmed.
    static std::optional<int> score(const QString& query, const QString& path);

    // What the index holds beyond the path strings themselves, in bytes.
    qsizetype auxiliaryBytes() const;

private:
    struct Entry {
        // Which characters the path holds, one bit per class of them: a query character whose
        // bit is missing cannot match.
        quint64 characterClasses = 0;
        // Into asciiLowered_ for a plain ASCII path, else into characters_.
        qint32 offset = 0;
        // Case-folded characters (for ASCII, lower-cased bytes).
        qint32 characterCount = 0;
        // Where the last path component starts, in case-folded characters.
        qint32 nameStart = 0;
        // Characters of the path as given (the length penalty and the tie-break).
        qint32 length = 0;
        bool ascii = true;
    };
    struct Query;

    // Fills the entry of a plain ASCII path and writes its lower-cased bytes to `out`; false
    // (with `out` and the entry in an unknown state) for any other path.
    static bool lowerAscii(const QString& path, char* out, Entry& entry);
    Query prepare(const QString& trimmedQuery) const;
    std::optional<int> scoreEntry(const Query& query, int index) const;
    template <typename Char>
    static std::optional<int> scoreCharacters(const Query& query, const Entry& entry,
                                              const Char* text);
    bool ranksBefore(const std::pair<int, int>& a, const std::pair<int, int>& b) const;
    const QString& sortForm(int index) const;

    QStringList paths_;
    std::vector<Entry> entries_;
    std::vector<char> asciiLowered_;
    std::vector<char32_t> characters_;
    // Characters of more than one scalar, numbered from kFirstClusterId on.
    QHash<QString, char32_t> clusterIds_;
    // The composed form of the paths that are not composed already.
    QHash<int, QString> composed_;
    // The most characters of any case-folded path: a longer query matches nothing.
    qint32 longestPath_ = 0;
};

} // namespace pemroy
