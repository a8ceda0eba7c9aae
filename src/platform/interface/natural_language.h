#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace pemroy {

// How a tokenizer cuts a text.
enum class TokenUnit {
    // Words only: spaces and punctuation between words belong to no token.
    word,
    // Every piece between two word boundaries, spaces and punctuation included, so the tokens
    // cover the whole text.
    wordBoundary,
};

// One token of a text; positions are UTF-16 offsets into the text that was tokenized.
struct LinguisticToken {
    qsizetype start = 0;
    qsizetype length = 0;
    // How the token reads in Latin letters (Japanese words in Hepburn, e.g. "jeison" for
    // ジェイソン); empty for spaces and punctuation; none when the reading is unknown.
    std::optional<QString> latinTranscription{};
    // Whether the tokenizer's dictionary lacks the word, so that where it begins and ends was
    // guessed from the kinds of its characters (「ぎ」 in かい|ぎ). Word breaks of languages
    // without a dictionary never say so.
    bool guessed = false;

    qsizetype end() const { return start + length; }
    bool operator==(const LinguisticToken& other) const = default;
};

enum class NameTag {
    personalName,
    placeName,
    organizationName,
};

// A word that names a person, a place or an organisation.
struct NameTagRange {
    qsizetype start = 0;
    qsizetype length = 0;
    NameTag tag = NameTag::personalName;

    qsizetype end() const { return start + length; }
    bool operator==(const NameTagRange& other) const = default;
};

// The languages a text may be written in, as a language recogniser ranks them.
struct LanguageRanking {
    // BCP-47 language identifiers ("en", "zh-Hant"), the language of most of the text first;
    // empty when the text has nothing to tell a language by (digits, symbols).
    QStringList languages;
    // Whether the recogniser is sure of the first; for a short text the ranking is a best guess.
    bool reliable = false;

    bool operator==(const LanguageRanking& other) const = default;
};

// Word tokens, readings and name tags of free text. Deterministic and safe to call from any
// thread; no text makes it fail (unknown words simply have no reading).
class NaturalLanguage {
public:
    virtual ~NaturalLanguage() = default;

    // The tokens of `text` in order. `localeIdentifier` picks the language's word rules
    // ("ja_JP" for Japanese words with their readings); other locales give the language's word
    // breaks, with readings only for words already written in Latin letters or kana.
    virtual QList<LinguisticToken> tokens(const QString& text, const QString& localeIdentifier,
                                          TokenUnit unit) const = 0;

    // The words of `text` tagged as names, in order; punctuation and spaces are never tagged.
    virtual QList<NameTagRange> nameTags(const QString& text) const = 0;

    // The BCP-47 language identifier of the language most of `text` is written in ("en",
    // "zh-Hant"); none when it cannot be told reliably (too short, too mixed). hintLanguages
    // are the languages the caller expects, which weigh in when the text leaves it open.
    virtual std::optional<QString> dominantLanguage(const QString& text,
                                                    const QStringList& hintLanguages) const = 0;

    // The languages `text` may be written in, best first, also when the recogniser is unsure
    // (a few words). hintLanguages weigh in as for dominantLanguage.
    virtual LanguageRanking languageRanking(const QString& text,
                                            const QStringList& hintLanguages) const = 0;
};

} // namespace pemroy
