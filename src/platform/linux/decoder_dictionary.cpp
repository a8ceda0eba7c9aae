/*
 * Cuts a pronunciation dictionary down to the words a language model scores and holds the result
 * in a MemoryFile, whose path a decoder can load. make() gathers both inputs, filters the text
 * through linesOfWords() and hands the finished bytes to the constructor, so a failed read throws
 * before an object exists. linesOfWords() and linesByWord() share the same line walk and the same
 * wordOfLine(), and so agree on which word a line belongs to.
 */
#include "platform/linux/decoder_dictionary.h"

#include "platform/support/platform_error.h"

#include <QFile>

#include <sphinxbase/logmath.h>
#include <sphinxbase/ngram_model.h>

namespace pemroy {
namespace {

// The words the language model scores, read with the library: its binary format is its own.
QSet<QByteArray> languageModelWords(const QString& languageModelPath) {
    // The model's scores are not wanted, only its words: any base will do.
    logmath_t* const logmath = logmath_init(1.0001, 0, FALSE);
    ngram_model_t* const model = ngram_model_read(
        nullptr, QFile::encodeName(languageModelPath).constData(), NGRAM_AUTO, logmath);
    logmath_free(logmath); // the model holds its own reference
    if (model == nullptr) {
        throw PlatformError(
            QStringLiteral("The language model %1 cannot be read").arg(languageModelPath));
    }
    // The first count is that of the single words, whose ids run from 0 to count - 1.
    const uint32 count = ngram_model_get_counts(model)[0];
    QSet<QByteArray> words;
    words.reserve(qsizetype(count));
    for (uint32 id = 0; id < count; ++id) {
        // QByteArray copies the characters, so the set outlives the model freed below.
        words.insert(QByteArray(ngram_word(model, int32(id))));
    }
    ngram_model_free(model);
    return words;
}

// Calls `visit` with every line of a dictionary's text, its line break included.
template <typename Visit> void forEachLine(const QByteArray& text, Visit visit) {
    for (qsizetype start = 0; start < text.size();) {
        // Without a final line break indexOf() gives -1 and the rest of the text is the last line:
        // "a\nb" is visited as "a\n", then "b".
        const qsizetype next = text.indexOf('\n', start);
        const qsizetype end = next < 0 ? text.size() : next + 1;
        visit(QByteArrayView(text).sliced(start, end - start));
        start = end;
    }
}

// The added break keeps a dictionary's unterminated last line from running into a line appended
// after it.
void appendLine(QByteArray& lines, QByteArrayView line) {
    lines += line;
    if (!line.endsWith('\n')) {
        lines += '\n';
    }
}

} // namespace

std::unique_ptr<DecoderDictionary> DecoderDictionary::make(const QString& modelDictionaryPath,
                                                           const QString& languageModelPath) {
    const QByteArray text =
        linesOfWords(textOf(modelDictionaryPath), languageModelWords(languageModelPath));
    // The constructor is private, which std::make_unique could not call.
    return std::unique_ptr<DecoderDictionary>(new DecoderDictionary(text));
}

QByteArray DecoderDictionary::textOf(const QString& dictionaryPath) {
    QFile file(dictionaryPath);
    if (!file.open(QIODevice::ReadOnly)) {
        throw PlatformError(QStringLiteral("The recogniser's dictionary %1 cannot be read: %2")
                                .arg(dictionaryPath, file.errorString()));
    }
    return file.readAll();
}

DecoderDictionary::DecoderDictionary(const QByteArray& text)
    : file_(QStringLiteral("pemroy-dictionary.dict"), text) {}

DecoderDictionary::~DecoderDictionary() = default;

QByteArray DecoderDictionary::wordOfLine(QByteArrayView line) {
    // A blank line, or one that starts with a space, gives an empty word.
    qsizetype end = 0;
    while (end < line.size() && line[end] != ' ' && line[end] != '\t' && line[end] != '\n' &&
           line[end] != '\r') {
        ++end;
    }
    QByteArray word = line.first(end).toByteArray();
    // "word(2)": the digits in brackets number the word's further pronunciations.
    if (word.endsWith(')')) {
        // For "read(2)" open is 4 and number is "2", so "read" is left. "(2)" stays whole because
        // open is 0, as does a word whose brackets hold no number.
        const qsizetype open = word.lastIndexOf('(');
        const QByteArray number = word.mid(open + 1, word.size() - open - 2);
        bool isNumber = false;
        number.toInt(&isNumber);
        if (open > 0 && isNumber) {
            word.truncate(open);
        }
    }
    return word;
}

QByteArray DecoderDictionary::linesOfWords(const QByteArray& dictionary,
                                           const QSet<QByteArray>& words) {
    QByteArray kept;
    kept.reserve(dictionary.size());
    forEachLine(dictionary, [&](QByteArrayView line) {
        // The comparison is by exact bytes, so case matters.
        if (words.contains(wordOfLine(line))) {
            appendLine(kept, line);
        }
    });
    // Gives back what was reserved for the lines left out.
    kept.squeeze();
    return kept;
}

QHash<QString, QByteArray> DecoderDictionary::linesByWord(const QByteArray& dictionary,
                                                          const QSet<QString>& words) {
    QHash<QString, QByteArray> found;
    forEachLine(dictionary, [&](QByteArrayView line) {
        const QString word = QString::fromUtf8(wordOfLine(line));
        if (words.contains(word)) {
            // The first match creates the entry and further pronunciations append to it; a word
            // without a line gets no entry.
            appendLine(found[word], line);
        }
    });
    return found;
}

QString DecoderDictionary::path() const {
    return file_.path();
}

} // namespace pemroy
