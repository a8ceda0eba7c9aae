/*
 * Splits a text at white space and looks for one piece that is not a link and contains a letter.
 */
#include "core/translation/translatable_text.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>

namespace pemroy {
namespace {

bool isLink(QStringView word) {
    if (word.contains(QLatin1String("://")) ||
        word.startsWith(QLatin1String("www."), Qt::CaseInsensitive)) {
        return true;
    }
    const qsizetype at = word.indexOf(u'@');
    return at > 0 && word.indexOf(u'.', at) > at + 1;
}

} // namespace

bool TranslatableText::hasWords(const QString& text) {
    const QStringList words =
        text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    return std::any_of(words.begin(), words.end(), [](const QString& word) {
        // Whole code points are tested, because a letter stored as a surrogate pair would not be
        // recognised by its halves.
        const QList<uint> characters = word.toUcs4();
        return !isLink(word) && std::any_of(characters.begin(), characters.end(),
                                            [](uint c) { return QChar::isLetter(c); });
    });
}

} // namespace pemroy
