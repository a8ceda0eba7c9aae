/*
 * Ranks paths against a typed query by plain scanning, with no index. search trims the query, lets
 * score rate each path, drops the paths that do not match and sorts the rest. score works on lists
 * of single characters, so all positions and lengths count characters and not UTF-16 units. The
 * functions are static and share no state.
 */
#pragma once

#include "core/mention/case_folding.h"
#include "core/text/text_measure.h"

#include <QStringList>

#include <algorithm>
#include <optional>
#include <string>

namespace pemroy::test {

// The palette's ranking written out literally, character by character, to hold the indexed
// implementation to.
struct LiteralFileSearch {
    // Canonicalises each character after the split, so comparisons of list elements are between
    // canonical forms.
    static QStringList characters(const QString& text) {
        QStringList result = text::characters(text);
        for (QString& character : result) {
            character = text::canonical(character);
        }
        return result;
    }

    static bool startsWith(const QStringList& hay, const QStringList& needle) {
        return hay.size() >= needle.size() && hay.mid(0, needle.size()) == needle;
    }

    static bool contains(const QStringList& hay, const QStringList& needle) {
        // A needle longer than hay fails the condition at once and gives false.
        for (qsizetype start = 0; start + needle.size() <= hay.size(); ++start) {
            if (hay.mid(start, needle.size()) == needle) {
                return true;
            }
        }
        return false;
    }

    static std::optional<int> score(const QString& query, const QString& path) {
        const QStringList q = characters(mention::caseFolded(query));
        const QString foldedPath = mention::caseFolded(path);
        const QStringList p = characters(foldedPath);
        if (q.isEmpty()) {
            return 0;
        }
        int score = 0;
        // Starts at -2 so that a match at position 0 does not count as following an earlier one:
        // previous + 1 is -1 there.
        qsizetype previous = -2;
        qsizetype from = 0;
        for (const QString& wanted : q) {
            qsizetype j = from;
            // Takes the leftmost match and never backtracks. For "ab" in "a/ab" the hits are 0 and
            // 3, giving 9 + 1, and the file name bonus makes it 150.
            while (j < p.size() && p[j] != wanted) {
                ++j;
            }
            if (j == p.size()) {
                return std::nullopt;
            }
            score += j == previous + 1 ? 5 : 1;
            if (j == 0 || p[j - 1] == QStringLiteral("/") || p[j - 1] == QStringLiteral(".") ||
                p[j - 1] == QStringLiteral("_") || p[j - 1] == QStringLiteral("-")) {
                score += 8;
            }
            previous = j;
            from = j + 1;
        }
        // Without a slash lastIndexOf gives -1, so the name is the whole path.
        const QStringList name =
            characters(foldedPath.mid(foldedPath.lastIndexOf(QLatin1Char('/')) + 1));
        if (startsWith(name, q)) {
            score += 140;
        } else if (contains(name, q)) {
            score += 100;
        } else if (contains(p, q)) {
            score += 50;
        }
        // Integer division: a path of 17 characters loses 2 points.
        return score - text::characterCount(path) / 8;
    }

    static QStringList search(const QString& query, const QStringList& paths, int limit) {
        const QString trimmed = text::trimmedHorizontalWhitespace(query);
        // A blank query keeps the given order. The clamp matters because mid reads a length of -1
        // as "everything".
        if (trimmed.isEmpty()) {
            return paths.mid(0, std::max(0, limit));
        }
        struct Scored {
            QString path;
            int score;
            int length;
            std::u32string composed;
        };
        std::vector<Scored> scored;
        for (const QString& path : paths) {
            if (const std::optional<int> s = score(trimmed, path)) {
                // UTF-32 makes the last tie-break follow code points, which UTF-16 order does not
                // for surrogate pairs.
                const QList<uint> ucs4 = text::canonical(path).toUcs4();
                scored.push_back({path, *s, text::characterCount(path),
                                  std::u32string(ucs4.begin(), ucs4.end())});
            }
        }
        std::stable_sort(scored.begin(), scored.end(), [](const Scored& a, const Scored& b) {
            if (a.score != b.score) {
                return a.score > b.score;
            }
            if (a.length != b.length) {
                return a.length < b.length;
            }
            return a.composed < b.composed;
        });
        QStringList result;
        for (std::size_t i = 0; i < scored.size() && int(i) < limit; ++i) {
            result.append(scored[i].path);
        }
        return result;
    }
};

} // namespace pemroy::test
