#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

struct ps_decoder_s;

namespace pemroy {

class EspeakPronouncer;

// What the user's terms teach a PocketSphinx decoder: each word of a term becomes a word the
// decoder can hear, with a weight that lets it win where it was said.
//
// Words: a term is split at spaces and its words stripped of enclosing punctuation; words
// with letters of other scripts are left out (the model is US English). A word whose
// lower-case form is in the model's dictionary is that dictionary word (its spelling in the
// text is the dictionary's lower case, which the reading-based corrector turns back into the
// term). Any other word is added to the dictionary as the term spells it, with espeak-ng's
// pronunciation in the model's phones; a word that cannot be pronounced is left out.
//
// Weight: a second language model gives every word of the terms the same unigram
// probability, and the decoder adds the two models' probabilities. A word of ordinary speech
// that is no term keeps exactly the probability it had, so ordinary speech is recognised as
// before, while a term's word is never less likely than that probability, also after a word
// the decoder's model has never seen it follow. (Adding the words to the decoder's own model
// instead is not safe in this PocketSphinx: its model looks a new word up past the end of its
// tables whenever the word precedes a frequent one, and crashes.)
class VocabularyDecoderTerms {
public:
    // A word added to the decoder's dictionary.
    struct DictionaryWord {
        QString word;
        QStringList phones;

        bool operator==(const DictionaryWord&) const = default;
    };
    // The phonemes of each word, in order; none for a word that cannot be pronounced.
    using Pronounce = std::function<QList<std::optional<QStringList>>(const QStringList&)>;

    // The probability every word of the terms has at least, as a base-10 logarithm: about as
    // likely as a word used a few times in ten thousand. Measured on synthetic sentences, it
    // lets most terms through while no ordinary sentence changed.
    static constexpr double kLog10Probability = -3.5;

    // The terms for a model: `dictionaryLines` holds the lines of the model's pronunciation
    // dictionary for the terms' words it has (by the word in lower case, further pronunciations
    // included), `pronounce` spells the others. No terms: the decoder's own dictionary and model.
    VocabularyDecoderTerms(const QStringList& terms,
                           const QHash<QString, QByteArray>& dictionaryLines,
                           const Pronounce& pronounce);
    // The same, looking the words up in the model's dictionary file and spelling the missing
    // ones with the pronouncer. Reads the dictionary (a few megabytes) and runs espeak-ng once
    // for every batch of missing words. Logs how many words are left out.
    static VocabularyDecoderTerms make(const QStringList& terms, const QString& modelDictionaryPath,
                                       const EspeakPronouncer& pronouncer);

    // The words a term brings, in order, punctuation around them removed; none may be heard.
    static QStringList wordsOf(const QString& term);

    const QStringList& terms() const { return terms_; }
    // The words the decoder hears for the terms, spelled as it writes them, without repeats.
    const QStringList& words() const { return words_; }
    // The words added to the dictionary, in order.
    const QList<DictionaryWord>& additions() const { return additions_; }
    // The words of the terms that could not be pronounced, in order: the decoder never hears
    // them.
    const QStringList& leftOut() const { return leftOut_; }

    // Brings the decoder to these terms, replacing the terms it held, so that what it hears
    // next uses them; `decoderDictionaryPath` is the dictionary the decoder was loaded with,
    // which the terms' words join. On the thread that owns the decoder and outside an
    // utterance; takes a few hundred milliseconds, as the decoder reads its dictionary again.
    // Throws PlatformError when the decoder refuses them; it then hears no terms at all until
    // terms are applied again.
    void applyTo(ps_decoder_s* decoder, const QString& decoderDictionaryPath) const;
    // Whether the decoder holds exactly these terms.
    bool isAppliedTo(ps_decoder_s* decoder) const;

private:
    // The decoder's dictionary file with the terms' words it lacks at its end: the model
    // dictionary's lines for the words it has, then the additions.
    QByteArray dictionaryText(const QString& decoderDictionaryPath) const;
    // The second language model in the ARPA text format.
    QByteArray languageModelText() const;

    QStringList terms_;
    // The model dictionary's lines of the words among words_ that it holds.
    QHash<QString, QByteArray> dictionaryLines_;
    QStringList words_;
    QList<DictionaryWord> additions_;
    QStringList leftOut_;
    // Names the second model inside the decoder: the same words and weights, the same name.
    QString modelName_;
};

} // namespace pemroy
