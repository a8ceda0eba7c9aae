/*
 * Keeps a set of strings by storing only their canonical forms. insert() and contains() convert
 * their argument first, so lookups and members always meet in the same form.
 */
#include "core/text/canonical_string_set.h"

#include "core/text/text_measure.h"

namespace pemroy {

CanonicalStringSet::CanonicalStringSet(const QStringList& strings) {
    for (const QString& string : strings) {
        insert(string);
    }
}

bool CanonicalStringSet::insert(const QString& string) {
    const QString key = text::canonical(string);
    if (members_.contains(key)) {
        return false;
    }
    members_.insert(key);
    return true;
}

bool CanonicalStringSet::contains(const QString& string) const {
    return members_.contains(text::canonical(string));
}

qsizetype CanonicalStringSet::countMissingFrom(const CanonicalStringSet& other) const {
    qsizetype count = 0;
    // Members are already canonical and need no conversion: {a, b, c} against {b, d} counts 2.
    for (const QString& member : members_) {
        if (!other.members_.contains(member)) {
            ++count;
        }
    }
    return count;
}

} // namespace pemroy
