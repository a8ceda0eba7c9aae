#pragma once

#include "platform/interface/natural_language.h"

#include <memory>
#include <mutex>
#include <vector>

namespace MeCab {
class Lattice;
class Model;
class Tagger;
} // namespace MeCab

namespace pemroy {

// Japanese words, readings and name tags from MeCab with the installed dictionary (found
// through the system's mecabrc), romanised with our own kana table; word breaks of other
// languages from ICU. The dictionary is loaded on first use; without one, Japanese text falls
// back to ICU word breaks, and only kana and Latin words then have a reading.
class MecabNaturalLanguage : public NaturalLanguage {
public:
    MecabNaturalLanguage();
    ~MecabNaturalLanguage() override;

    QList<LinguisticToken> tokens(const QString& text, const QString& localeIdentifier,
                                  TokenUnit unit) const override;
    QList<NameTagRange> nameTags(const QString& text) const override;
    // By CLD2 (see Cld2LanguageRecognizer).
    std::optional<QString> dominantLanguage(const QString& text,
                                            const QStringList& hintLanguages) const override;
    LanguageRanking languageRanking(const QString& text,
                                    const QStringList& hintLanguages) const override;

    // Whether the Japanese dictionary could be loaded.
    bool hasJapaneseDictionary() const;

private:
    struct Word;
    QList<Word> japaneseWords(const QString& text) const;
    void loadDictionary() const;
    std::unique_ptr<MeCab::Lattice> takeLattice() const;
    void returnLattice(std::unique_ptr<MeCab::Lattice> lattice, qsizetype sentenceBytes) const;

    mutable std::once_flag loaded_;
    mutable std::unique_ptr<MeCab::Model> model_;
    mutable std::unique_ptr<MeCab::Tagger> tagger_;
    // Parsing a sentence fills a lattice's node pools; reusing lattices of ordinary sentences
    // saves allocating them anew on every call. Declared after the model they belong to.
    mutable std::mutex latticesMutex_;
    mutable std::vector<std::unique_ptr<MeCab::Lattice>> spareLattices_;
};

} // namespace pemroy
