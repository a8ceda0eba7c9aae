#pragma once

#include <QSet>
#include <QString>

namespace pemroy {

// A hash set of strings in which canonically equivalent strings are one member, so that
// "é" typed precomposed and "é" typed with a combining accent count as the same term.
class CanonicalStringSet {
public:
    CanonicalStringSet() = default;
    explicit CanonicalStringSet(const QStringList& strings);

    // True when the string was not yet a member.
    bool insert(const QString& string);
    bool contains(const QString& string) const;
    qsizetype size() const { return members_.size(); }
    // Members of this set that the other lacks.
    qsizetype countMissingFrom(const CanonicalStringSet& other) const;

private:
    QSet<QString> members_;
};

} // namespace pemroy
