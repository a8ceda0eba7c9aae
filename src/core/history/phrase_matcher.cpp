/*
 * Builds a trie of the phrases, links its nodes by shared suffixes, then scans a text along those
 * links without stepping back in it. The constructor inserts every phrase before it calls
 * linkFailures(), because the links need the finished trie; matches() only reads. Nodes are
 * indices into per-node vectors, which must grow together.
 */
#include "core/history/phrase_matcher.h"

#include <deque>

namespace pemroy {
namespace {

constexpr int kRoot = 0;
constexpr int kNone = -1;

// The unit fills the low 16 bits and the node the bits above: node 2 with 'a' (0x61) gives
// 0x20061. linkFailures() takes the unit back out with a mask.
quint64 transitionKey(int node, char16_t unit) {
    return (static_cast<quint64>(node) << 16) | unit;
}

} // namespace

PhraseMatcher::PhraseMatcher(const QStringList& phrases)
    : failure_{kRoot}, output_{kNone}, phrasesEndingAt_(1), children_(1) {
    phraseLengths_.reserve(phrases.size());
    for (int index = 0; index < phrases.size(); ++index) {
        const QString& phrase = phrases.at(index);
        // Recorded for empty phrases too, so that lengths stay aligned with phrase indices.
        phraseLengths_.push_back(phrase.size());
        if (phrase.isEmpty()) {
            continue;
        }
        int node = kRoot;
        for (const QChar unit : phrase) {
            const int next = child(node, unit.unicode());
            node = next != kNone ? next : addChild(node, unit.unicode());
        }
        // A phrase listed twice ends at one node under both indices, so both are reported.
        phrasesEndingAt_[static_cast<size_t>(node)].push_back(index);
    }
    linkFailures();
}

int PhraseMatcher::child(int node, char16_t unit) const {
    const auto found = transitions_.find(transitionKey(node, unit));
    return found == transitions_.end() ? kNone : found->second;
}

int PhraseMatcher::addChild(int node, char16_t unit) {
    const int created = static_cast<int>(failure_.size());
    transitions_.emplace(transitionKey(node, unit), created);
    children_[static_cast<size_t>(node)].push_back(created);
    failure_.push_back(kRoot);
    output_.push_back(kNone);
    phrasesEndingAt_.emplace_back();
    children_.emplace_back();
    return created;
}

// Breadth first, so that every node's failure target, being shallower, is linked before it.
void PhraseMatcher::linkFailures() {
    std::vector<char16_t> unitInto(failure_.size(), 0);
    for (const auto& [key, node] : transitions_) {
        unitInto[static_cast<size_t>(node)] = static_cast<char16_t>(key & 0xFFFF);
    }
    // The root's children keep the root as failure target, as addChild() set it; work starts below
    // them.
    std::deque<int> queue(children_[kRoot].begin(), children_[kRoot].end());
    while (!queue.empty()) {
        const int parent = queue.front();
        queue.pop_front();
        for (const int node : children_[static_cast<size_t>(parent)]) {
            const char16_t unit = unitInto[static_cast<size_t>(node)];
            int fallback = failure_[static_cast<size_t>(parent)];
            // With "she" and "he", node "sh" falls back to "h"; for "she" the search starts at
            // that "h", finds 'e' below it and links to "he".
            while (fallback != kRoot && child(fallback, unit) == kNone) {
                fallback = failure_[static_cast<size_t>(fallback)];
            }
            const int target = child(fallback, unit);
            const int failure = (target != kNone && target != node) ? target : kRoot;
            failure_[static_cast<size_t>(node)] = failure;
            // Skips suffixes that end no phrase, so matches() visits only nodes with something to
            // report.
            output_[static_cast<size_t>(node)] =
                phrasesEndingAt_[static_cast<size_t>(failure)].empty()
                    ? output_[static_cast<size_t>(failure)]
                    : failure;
            queue.push_back(node);
        }
    }
}

QList<PhraseMatcher::Match> PhraseMatcher::matches(QStringView text) const {
    QList<Match> found;
    int node = kRoot;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i].unicode();
        int next = child(node, unit);
        while (next == kNone && node != kRoot) {
            node = failure_[static_cast<size_t>(node)];
            next = child(node, unit);
        }
        node = next == kNone ? kRoot : next;
        // For "she" and "he" in the text "she", i = 2 reports start 0, length 3, then follows
        // output_ to start 1, length 2.
        for (int hit = phrasesEndingAt_[static_cast<size_t>(node)].empty()
                           ? output_[static_cast<size_t>(node)]
                           : node;
             hit != kNone; hit = output_[static_cast<size_t>(hit)]) {
            for (const int phrase : phrasesEndingAt_[static_cast<size_t>(hit)]) {
                const qsizetype length = phraseLengths_[static_cast<size_t>(phrase)];
                found.append({i + 1 - length, length, phrase});
            }
        }
    }
    return found;
}

} // namespace pemroy
