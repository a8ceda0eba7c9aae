#include "platform/linux/decoder_dictionary.h"

#include "platform/support/platform_error.h"

#include <QDir>
#include <QFile>
#include <QTemporaryFile>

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
    const uint32 count = ngram_model_get_counts(model)[0];
    QSet<QByteArray> words;
    words.reserve(qsizetype(count));
    for (uint32 id = 0; id < count; ++id) {
        words.insert(QByteArray(ngram_word(model, int32(id))));
    }
    ngram_model_free(model);
    return words;
}

} // namespace

std::unique_ptr<DecoderDictionary> DecoderDictionary::make(const QString& modelDictionaryPath,
                                                           const QString& languageModelPath) {
    const QByteArray text =
        linesOfWords(textOf(modelDictionaryPath), languageModelWords(languageModelPath));
    auto file = std::make_unique<QTemporaryFile>(
        QDir(QDir::tempPath()).filePath(QStringLiteral("pemroy-dictionary-XXXXXX.dict")));
    if (!file->open() || file->write(text) != text.size() || !file->flush()) {
        throw PlatformError(QStringLiteral("The recogniser's dictionary could not be written: %1")
                                .arg(file->errorString()));
    }
    return std::unique_ptr<DecoderDictionary>(new DecoderDictionary(std::move(file)));
}

QByteArray DecoderDictionary::textOf(const QString& dictionaryPath) {
    QFile file(dictionaryPath);
    if (!file.open(QIODevice::ReadOnly)) {
        throw PlatformError(QStringLiteral("The recogniser's dictionary %1 cannot be read: %2")
                                .arg(dictionaryPath, file.errorString()));
    }
    return file.readAll();
}

DecoderDictionary::DecoderDictionary(std::unique_ptr<QTemporaryFile> file)
    : file_(std::move(file)) {}

DecoderDictionary::~DecoderDictionary() = default;

QByteArray DecoderDictionary::wordOfLine(QByteArrayView line) {
    qsizetype end = 0;
    while (end < line.size() && line[end] != ' ' && line[end] != '\t' && line[end] != '\n' &&
           line[end] != '\r') {
        ++end;
    }
    QByteArray word = line.first(end).toByteArray();
    // "word(2)": the digits in brackets number the word's further pronunciations.
    if (word.endsWith(')')) {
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
    qsizetype start = 0;
    while (start < dictionary.size()) {
        qsizetype end = dictionary.indexOf('\n', start);
        end = end < 0 ? dictionary.size() : end + 1;
        const QByteArrayView line = QByteArrayView(dictionary).sliced(start, end - start);
        if (words.contains(wordOfLine(line))) {
            kept += line;
            if (!line.endsWith('\n')) {
                kept += '\n';
            }
        }
        start = end;
    }
    kept.squeeze();
    return kept;
}

QString DecoderDictionary::path() const {
    return file_->fileName();
}

} // namespace pemroy
