/*
 * Compares two lists of characters from both ends and returns the differing middle with its
 * position in the first list.
 */
#include "core/processing/cleanup/contiguous_replacement.h"

#include "core/text/text_measure.h"

#include <QSet>

namespace pemroy {

std::optional<ContiguousReplacement>
ContiguousReplacement::between(const QStringList& original, const QStringList& replacement) {
    // Example: a b c d against a x d has prefix 1 and suffix 1, which gives "bc" replaced by "x"
    // at offset 1 with count 2.
    const qsizetype a = original.size();
    const qsizetype b = replacement.size();
    qsizetype prefix = 0;
    while (prefix < a && prefix < b &&
           text::canonicallyEqual(original[prefix], replacement[prefix])) {
        ++prefix;
    }
    if (prefix == a && prefix == b) {
        return std::nullopt;
    }
    qsizetype suffix = 0;
    // The bounds keep the suffix off characters the prefix already took. For "aa" against "aaa"
    // the prefix is 2 and the suffix stays 0, so the replaced stretch is empty.
    while (suffix < a - prefix && suffix < b - prefix &&
           text::canonicallyEqual(original[a - 1 - suffix], replacement[b - 1 - suffix])) {
        ++suffix;
    }
    const QStringList replaced = original.mid(prefix, a - suffix - prefix);
    const QStringList replacing = replacement.mid(prefix, b - suffix - prefix);
    if (replaced.isEmpty() || replacing.isEmpty()) {
        return std::nullopt;
    }
    QSet<QString> replacedCharacters;
    for (const QString& character : replaced) {
        replacedCharacters.insert(text::canonical(character));
    }
    for (const QString& character : replacing) {
        if (replacedCharacters.contains(text::canonical(character))) {
            return std::nullopt;
        }
    }
    return ContiguousReplacement{replaced.join(QString()), replacing.join(QString()),
                                 static_cast<int>(prefix), static_cast<int>(replaced.size())};
}

} // namespace pemroy
