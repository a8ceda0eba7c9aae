#pragma once

#include "platform/linux/memory_file.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QSet>
#include <QString>

#include <memory>

namespace pemroy {

// The pronunciation dictionary a decoder loads: the model's dictionary cut to the words its
// language model scores. A decoder never hears a word its language model lacks, yet holds every
// word of its dictionary, and each word costs it memory in the dictionary and in the search: the
// US English model's dictionary has 126,000 words, its language model 73,000, and the cut saves
// some 14 MB of every decoder without changing what it recognises. Any thread.
class DecoderDictionary {
public:
    // Reads the language model's words (a fraction of a second and, for that time, the model's
    // size in memory) and keeps the cut dictionary in a file held in memory (about 2 MB) that
    // lives as long as the object. Throws PlatformError when a file cannot be read or made.
    static std::unique_ptr<DecoderDictionary> make(const QString& modelDictionaryPath,
                                                   const QString& languageModelPath);
    ~DecoderDictionary();
    DecoderDictionary(const DecoderDictionary&) = delete;
    DecoderDictionary& operator=(const DecoderDictionary&) = delete;

    // The text of a dictionary file. Throws PlatformError when it cannot be read.
    static QByteArray textOf(const QString& dictionaryPath);
    // The lines of `dictionary` (a dictionary file's text) whose word, without the mark of a
    // second pronunciation ("read(2)"), is among `words`, in their order; each ends with a
    // line break.
    static QByteArray linesOfWords(const QByteArray& dictionary, const QSet<QByteArray>& words);
    // The same lines by word, for words in UTF-8 text.
    static QHash<QString, QByteArray> linesByWord(const QByteArray& dictionary,
                                                  const QSet<QString>& words);
    // The word a dictionary line spells: "read(2) R EH D" gives "read".
    static QByteArray wordOfLine(QByteArrayView line);

    QString path() const;

private:
    explicit DecoderDictionary(const QByteArray& text);

    const MemoryFile file_;
};

} // namespace pemroy
