/*
 * Sorts the words of the user's terms into those the model's dictionary has, those that get a new
 * pronunciation and those left out, and brings the first two kinds into a running PocketSphinx
 * decoder. The constructor does the sorting; applyTo() turns the result into a dictionary and a
 * unigram language model and hands both over as in-memory files. Whether a decoder holds the terms
 * is read from the names of its models, not remembered here. The model must be in the decoder's
 * set before the dictionary is loaded, as that load rebuilds the search.
 */
#include "platform/linux/vocabulary_decoder_terms.h"

#include "platform/linux/cmu_phone_mapping.h"
#include "platform/linux/decoder_dictionary.h"
#include "platform/linux/espeak_pronouncer.h"
#include "platform/linux/memory_file.h"
#include "platform/support/logger.h"
#include "platform/support/platform_error.h"

#include <QCryptographicHash>
#include <QFile>
#include <QSet>

#include <pocketsphinx.h>
#include <sphinxbase/ngram_model.h>

#include <algorithm>

namespace pemroy {
namespace {

// Names the second model among the models of the decoder's set.
const QString kModelPrefix = QStringLiteral("vocabulary:");

// Punctuation that encloses a word in a term rather than belonging to it ("(beta)", "Redis,"):
// "C++", ".NET" and "Node.js" keep theirs.
const QString kEnclosingPunctuation =
    QStringLiteral("()[]{}<>\"'`,;:!?\u00AB\u00BB\u2018\u2019\u201C\u201D");

// Digits, signs and accented Latin letters such as "é" pass; one letter such as "π" is enough for
// isTeachable() to refuse the whole word.
bool isWordCharacterOfAnotherScript(QChar c) {
    return c.isLetter() && c.script() != QChar::Script_Latin;
}

// Strips one character at a time, first from the front, then from the back: "(beta)," loses "(",
// then ",", then ")". Marks inside stay, so "f(x)" becomes "f(x", which isTeachable() refuses for
// its bracket. A part made of such marks alone comes out empty.
QString trimmedWord(QString word) {
    while (!word.isEmpty() && kEnclosingPunctuation.contains(word.front())) {
        word.remove(0, 1);
    }
    while (!word.isEmpty() && kEnclosingPunctuation.contains(word.back())) {
        word.chop(1);
    }
    return word;
}

// A word the model can be taught: Latin letters or digits, and nothing that the dictionary
// file reads as the mark of a second pronunciation ("word(2)").
bool isTeachable(const QString& word) {
    const bool hasLetterOrDigit =
        std::any_of(word.cbegin(), word.cend(), [](QChar c) { return c.isLetterOrNumber(); });
    return hasLetterOrDigit &&
           std::none_of(word.cbegin(), word.cend(), isWordCharacterOfAnotherScript) &&
           !word.contains(u'(') && !word.contains(u')');
}

// The names of the models in the decoder's set, the decoder's own first.
QStringList modelNames(ngram_model_t* set) {
    // Running the iterator to its end also frees it; leaving the loop early would need
    // ngram_model_set_iter_free(). The names are copied, so they stay valid when their models are
    // removed.
    QStringList names;
    for (ngram_model_set_iter_t* it = ngram_model_set_iter(set); it != nullptr;
         it = ngram_model_set_iter_next(it)) {
        const char* name = nullptr;
        ngram_model_set_iter_model(it, &name);
        names.append(QString::fromUtf8(name));
    }
    return names;
}

// The set stays the decoder's, so callers do not free it. isAppliedTo() makes the same lookup but
// answers false where this throws.
ngram_model_t* languageModelSet(ps_decoder_s* decoder) {
    const char* search = ps_get_search(decoder);
    ngram_model_t* set = search == nullptr ? nullptr : ps_get_lm(decoder, search);
    if (set == nullptr) {
        throw PlatformError(QStringLiteral("PocketSphinx decodes without a language model"));
    }
    return set;
}

// Leaves the set with the decoder's own model alone, as it was loaded.
void removeVocabularyModels(ngram_model_t* set) {
    // Walks a finished copy of the names, as the set changes inside the loop. A removed model is
    // handed back by the set and freed here.
    for (const QString& name : modelNames(set)) {
        if (name.startsWith(kModelPrefix)) {
            ngram_model_free(ngram_model_set_remove(set, name.toUtf8().constData(), TRUE));
        }
    }
    // Selecting one model ends the interpolation that applyTo() set up. The set must still hold a
    // model here: constFirst() needs a non-empty list.
    ngram_model_set_select(set, modelNames(set).constFirst().toUtf8().constData());
}

} // namespace

VocabularyDecoderTerms::VocabularyDecoderTerms(const QStringList& terms,
                                               const QHash<QString, QByteArray>& dictionaryLines,
                                               const Pronounce& pronounce)
    : terms_(terms) {
    // Compared in lower case across all terms: of "Redis" and "REDIS cluster", the first spelling
    // is kept and "redis" is looked up once.
    QSet<QString> seen;
    QStringList missing;
    for (const QString& term : terms) {
        for (const QString& word : wordsOf(term)) {
            const QString lower = word.toLower();
            if (seen.contains(lower)) {
                continue;
            }
            seen.insert(lower);
            if (const auto lines = dictionaryLines.constFind(lower);
                lines != dictionaryLines.cend()) {
                words_.append(lower);
                dictionaryLines_.insert(lower, *lines);
            } else {
                // Collected so that pronounce() runs once for them all. This also puts the
                // dictionary's words ahead of the added ones in words_, whatever their order in
                // the terms.
                missing.append(word);
            }
        }
    }
    const QList<std::optional<QStringList>> phonemes =
        missing.isEmpty() ? QList<std::optional<QStringList>>() : pronounce(missing);
    for (qsizetype i = 0; i < missing.size(); ++i) {
        // A word is left out when the answer is shorter than the question, when it has no
        // phonemes, or when they cannot be mapped to phones.
        const std::optional<QStringList> phones = i < phonemes.size() && phonemes[i]
                                                      ? CmuPhoneMapping::phonesOf(*phonemes[i])
                                                      : std::nullopt;
        if (phones) {
            words_.append(missing[i]);
            additions_.append(DictionaryWord{missing[i], *phones});
        } else {
            leftOut_.append(missing[i]);
        }
    }
    // The name covers the words, their order, their weight and the added pronunciations, so
    // isAppliedTo() notices a change in these. Without words it stays empty, which stands for no
    // second model.
    if (!words_.isEmpty()) {
        QCryptographicHash hash(QCryptographicHash::Sha1);
        hash.addData(languageModelText());
        for (const DictionaryWord& addition : additions_) {
            hash.addData((addition.word + u' ' + addition.phones.join(u' ') + u'\n').toUtf8());
        }
        modelName_ = kModelPrefix + QString::fromLatin1(hash.result().toHex());
    }
}

VocabularyDecoderTerms VocabularyDecoderTerms::make(const QStringList& terms,
                                                    const QString& modelDictionaryPath,
                                                    const EspeakPronouncer& pronouncer) {
    // Lower case because the constructor looks the lines up in that form. When no word is wanted,
    // the dictionary file is not read.
    QSet<QString> wanted;
    for (const QString& term : terms) {
        for (const QString& word : wordsOf(term)) {
            wanted.insert(word.toLower());
        }
    }
    const QHash<QString, QByteArray> known =
        wanted.isEmpty() ? QHash<QString, QByteArray>()
                         : DecoderDictionary::linesByWord(
                               DecoderDictionary::textOf(modelDictionaryPath), wanted);
    // The constructor calls this function before it returns and does not keep it, so the captured
    // reference is not used after make().
    VocabularyDecoderTerms made(terms, known, [&pronouncer](const QStringList& words) {
        return pronouncer.pronounce(words);
    });
    // A stopped pronouncer leaves out what it did not reach: that is no fault of the words.
    if (!made.leftOut().isEmpty() && !pronouncer.isStopped()) {
        // With 8 words kept and 2 left out this logs 2 of 10. Words that wordsOf() dropped are in
        // neither number.
        Logger(QStringLiteral("VocabularyDecoderTerms"))
            .error(QStringLiteral("%{public}ld of the vocabulary's %{public}ld words cannot be "
                                  "pronounced and are left out of the recogniser: %{private}s"),
                   made.leftOut().size(), made.leftOut().size() + made.words().size(),
                   made.leftOut().join(u' '));
    }
    return made;
}

QStringList VocabularyDecoderTerms::wordsOf(const QString& term) {
    QStringList words;
    for (const QString& part : term.simplified().split(u' ', Qt::SkipEmptyParts)) {
        const QString word = trimmedWord(part);
        if (isTeachable(word)) {
            words.append(word);
        }
    }
    return words;
}

QByteArray VocabularyDecoderTerms::languageModelText() const {
    // For "redis" and "Qt" the header says "ngram 1=2" and the first line is "-3.5000 redis". The
    // count must match the lines, so both come from words_. The probabilities do not add up to
    // one: the model is summed with the decoder's own.
    QByteArray text = "\\data\\\nngram 1=" + QByteArray::number(words_.size()) + "\n\n\\1-grams:\n";
    const QByteArray probability = QByteArray::number(kLog10Probability, 'f', 4);
    for (const QString& word : words_) {
        text += probability + ' ' + word.toUtf8() + '\n';
    }
    return text + "\n\\end\\\n";
}

QByteArray VocabularyDecoderTerms::dictionaryText(const QString& decoderDictionaryPath) const {
    QByteArray text = DecoderDictionary::textOf(decoderDictionaryPath);
    // Without the line break, the first word appended would run on into the file's last line.
    if (!text.isEmpty() && !text.endsWith('\n')) {
        text += '\n';
    }
    // The decoder's dictionary holds only the words its language model scores: a term's word
    // of the model's dictionary may be missing from it.
    const QList<QString> wanted = dictionaryLines_.keys();
    const QHash<QString, QByteArray> held =
        DecoderDictionary::linesByWord(text, QSet<QString>(wanted.cbegin(), wanted.cend()));
    // words_ also holds the additions, which have no line here and are passed over. Going by
    // words_ keeps the order fixed, which a QHash would not.
    for (const QString& word : words_) {
        if (dictionaryLines_.contains(word) && !held.contains(word)) {
            text += dictionaryLines_.value(word);
        }
    }
    for (const DictionaryWord& addition : additions_) {
        text += (addition.word + u' ' + addition.phones.join(u' ') + u'\n').toUtf8();
    }
    return text;
}

bool VocabularyDecoderTerms::isAppliedTo(ps_decoder_s* decoder) const {
    const char* search = ps_get_search(decoder);
    ngram_model_t* set = search == nullptr ? nullptr : ps_get_lm(decoder, search);
    if (set == nullptr) {
        return false;
    }
    // Exactly one vocabulary model, with this object's name, or none when there are no words. A
    // decoder that never held terms thus already matches an empty list.
    QStringList held = modelNames(set);
    held.removeIf([](const QString& name) { return !name.startsWith(kModelPrefix); });
    return modelName_.isEmpty() ? held.isEmpty() : held == QStringList{modelName_};
}

void VocabularyDecoderTerms::applyTo(ps_decoder_s* decoder,
                                     const QString& decoderDictionaryPath) const {
    if (isAppliedTo(decoder)) {
        return;
    }
    // The set and the dictionary text are obtained before anything is changed, so an exception up
    // to here leaves the decoder with the terms it held.
    ngram_model_t* set = languageModelSet(decoder);
    const MemoryFile dictionary(QStringLiteral("pemroy-vocabulary.dict"),
                                dictionaryText(decoderDictionaryPath));
    removeVocabularyModels(set);
    if (!words_.isEmpty()) {
        const MemoryFile model(QStringLiteral("pemroy-vocabulary.arpa"), languageModelText());
        cmd_ln_t* config = ps_get_config(decoder);
        // The model takes a reference to the decoder's log tables.
        ngram_model_t* vocabulary =
            ngram_model_read(config, QFile::encodeName(model.path()).constData(), NGRAM_ARPA,
                             logmath_retain(ps_get_logmath(decoder)));
        if (vocabulary == nullptr) {
            throw PlatformError(QStringLiteral("PocketSphinx refused the vocabulary's model"));
        }
        // Scored as the decoder's own model is, so that the two add up on one scale.
        ngram_model_apply_weights(vocabulary, cmd_ln_float32_r(config, "-lw"),
                                  cmd_ln_float32_r(config, "-wip"));
        const QByteArray name = modelName_.toUtf8();
        // The set takes the model over, and removeVocabularyModels() frees it later. TRUE leaves
        // the set's word numbering alone; the new words enter it with the dictionary load below.
        ngram_model_set_add(set, vocabulary, name.constData(), 1.0, TRUE);
        const QByteArray own = modelNames(set).constFirst().toUtf8();
        const char* names[] = {own.constData(), name.constData()};
        // A sum, not an average: with 0.5 and 0.5, a word the vocabulary lacks would keep half its
        // probability.
        const float32 weights[] = {1.0, 1.0};
        ngram_model_set_interp(set, names, weights);
    }
    // Needed without words too, to take the former terms out of the dictionary.
    if (ps_load_dict(decoder, QFile::encodeName(dictionary.path()).constData(), nullptr, nullptr) <
        0) {
        // Otherwise the set would keep the name of these terms, and the next applyTo() would
        // return early.
        removeVocabularyModels(set);
        throw PlatformError(QStringLiteral("PocketSphinx refused the vocabulary's dictionary"));
    }
}

} // namespace pemroy
