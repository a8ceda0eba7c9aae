#pragma once

#include <QList>
#include <QStringList>
#include <QStringView>

#include <unordered_map>
#include <vector>

namespace pemroy {

// Finds every occurrence of a set of phrases in a text in one pass over the text, whatever the
// number of phrases (an Aho-Corasick automaton over UTF-16 code units). Matching is exact and
// case-sensitive; an empty phrase never matches.
class PhraseMatcher {
public:
    struct Match {
        qsizetype start = 0;
        qsizetype length = 0;
        // Index of the phrase in the list the matcher was built from.
        int phrase = 0;

        qsizetype end() const { return start + length; }
        bool operator==(const Match&) const = default;
    };

    explicit PhraseMatcher(const QStringList& phrases);

    // Every occurrence of every phrase, overlapping ones included, in the order of their ends;
    // among occurrences that end together, the longer phrase first.
    QList<Match> matches(QStringView text) const;

private:
    int child(int node, char16_t unit) const;
    int addChild(int node, char16_t unit);
    void linkFailures();

    // Transitions keyed by node and code unit.
    std::unordered_map<quint64, int> transitions_;
    // Per node: where matching goes on after a mismatch, the nearest node down that chain that
    // ends a phrase, and the phrases ending at the node itself.
    std::vector<int> failure_;
    std::vector<int> output_;
    std::vector<std::vector<int>> phrasesEndingAt_;
    std::vector<std::vector<int>> children_;
    std::vector<qsizetype> phraseLengths_;
};

} // namespace pemroy
