#pragma once

#include "core/vocabulary/approved_correction_rule.h"
#include "platform/interface/natural_language.h"

#include <QList>
#include <QString>

namespace pemroy {

// Applies the user's approved exact replacements to a text, conservatively: a rule that could
// change a number, re-trigger itself or feed another rule is not used; a phrase is replaced
// only where it stands as whole words and outside links, e-mail addresses and file paths;
// where matches compete, the longest phrase wins and no text is replaced twice.
//
// Kana phrases get one more chance: the tokenizer often cuts an unknown kana word
// (「じぇいそん」) together with its neighbours, so such a phrase also matches where, with the
// replacement in its place, the replacement stands as whole words and the text on either side
// is cut as it is on its own; never, though, inside one word the dictionary knows (「あい」 in
// 「あいさつ」). Nor does a phrase stand as a word where it runs into kana of the same kind that
// the dictionary could not read (「かい」 in 「かいぎ」, cut かい|ぎ).
//
// Stateless and safe on any thread; the tokenizer runs once per text, and only when a rule is
// usable.
class ConfirmedCorrectionReplacer {
public:
    explicit ConfirmedCorrectionReplacer(const NaturalLanguage& naturalLanguage);

    // The text with every accepted match replaced; the text itself when nothing applies. The
    // rules come in the order in which they are to be applied.
    QString apply(const QList<ApprovedCorrectionRule>& rules, const QString& text) const;

private:
    struct Candidate;

    QList<int> usableRules(const QList<ApprovedCorrectionRule>& rules) const;
    QList<Candidate> candidates(const QList<ApprovedCorrectionRule>& rules,
                                const QList<int>& usable, const QString& text) const;
    bool fitsAsWholeWords(const QString& text, qsizetype start, qsizetype end,
                          const QString& replacement) const;
    QList<LinguisticToken> words(const QString& text) const;

    const NaturalLanguage& naturalLanguage_;
};

} // namespace pemroy
