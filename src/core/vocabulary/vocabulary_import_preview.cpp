/*
 * Counts how two vocabulary documents differ and changes neither of them. Global terms are
 * compared as two sets, once in each direction. App lists and rules are first indexed by key in
 * hashes; one shared template then counts the keys that only one side has and the entries that
 * differ under a common key.
 */
#include "core/vocabulary/vocabulary_import_preview.h"

#include "core/text/canonical_string_set.h"
#include "core/text/text_measure.h"

#include <QHash>

namespace pemroy {
namespace {

struct Differences {
    qint64 added = 0;
    qint64 removed = 0;
    qint64 changed = 0;
};

// For example, current {a: 1, b: 2} against incoming {b: 3, c: 4} gives one added (c), one changed
// (b) and one removed (a).
template <typename Key, typename Value>
Differences differences(const QHash<Key, Value>& current, const QHash<Key, Value>& incoming) {
    Differences result;
    for (auto it = incoming.cbegin(); it != incoming.cend(); ++it) {
        const auto match = current.constFind(it.key());
        if (match == current.cend()) {
            ++result.added;
        } else if (!(match.value() == it.value())) {
            // The operator== of Value alone decides what counts as a change.
            ++result.changed;
        }
    }
    for (auto it = current.cbegin(); it != current.cend(); ++it) {
        if (!incoming.contains(it.key())) {
            ++result.removed;
        }
    }
    return result;
}

// Keyed by the canonical form, so that equivalent identifiers meet.
QHash<QString, AppVocabularyList> listsByBundleIdentifier(const VocabularyDocument& document) {
    QHash<QString, AppVocabularyList> lists;
    for (const AppVocabularyList& list : document.appVocabularies) {
        const QString key = text::canonical(list.bundleIdentifier);
        // QHash::insert would overwrite the earlier list, so a key already present is skipped.
        if (!lists.contains(key)) {
            lists.insert(key, list);
        }
    }
    return lists;
}

QHash<QUuid, ApprovedCorrectionRule> rulesById(const VocabularyDocument& document) {
    QHash<QUuid, ApprovedCorrectionRule> rules;
    for (const ApprovedCorrectionRule& rule : document.approvedCorrectionRules) {
        if (!rules.contains(rule.id)) {
            rules.insert(rule.id, rule);
        }
    }
    return rules;
}

} // namespace

VocabularyImportPreview VocabularyImportPreview::compare(const VocabularyDocument& current,
                                                         const VocabularyDocument& incoming) {
    const CanonicalStringSet currentTerms(current.globalVocabulary);
    const CanonicalStringSet incomingTerms(incoming.globalVocabulary);
    const Differences lists =
        differences(listsByBundleIdentifier(current), listsByBundleIdentifier(incoming));
    const Differences rules = differences(rulesById(current), rulesById(incoming));
    // Filled by position: the order must follow the struct's members, which all have the same
    // type, so a swap would still compile.
    return VocabularyImportPreview{
        incomingTerms.countMissingFrom(currentTerms),
        currentTerms.countMissingFrom(incomingTerms),
        lists.added,
        lists.removed,
        lists.changed,
        rules.added,
        rules.removed,
        rules.changed,
    };
}

} // namespace pemroy
