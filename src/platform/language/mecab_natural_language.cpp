#include "platform/language/mecab_natural_language.h"

#include "platform/language/cld2_language_recognizer.h"
#include "platform/language/kana_romanizer.h"
#include "platform/support/logger.h"

#include <QScopeGuard>

#include <mecab.h>
#include <unicode/ubrk.h>
#include <unicode/uchar.h>
#include <unicode/uscript.h>

#include <string_view>
#include <vector>

namespace pemroy {

struct MecabNaturalLanguage::Word {
    qsizetype start = 0;
    qsizetype length = 0;
    // The dictionary's reading in katakana; none for unknown words.
    std::optional<QString> reading;
    // For dictionary words that are proper nouns of a person, place or organisation.
    std::optional<NameTag> nameTag;
    // Not in the dictionary: MeCab made the word up from a run of one kind of character.
    bool guessed = false;
};

namespace {

// MeCab's features are comma-separated: part of speech, three subcategories, conjugation
// (two), base form, reading, pronunciation; unknown words carry only the first seven.
constexpr int kNameCategoryField = 2;
constexpr int kReadingField = 7;

// The fields of a feature string, as byte ranges, without copying.
std::vector<std::string_view> featureFields(const char* feature) {
    std::vector<std::string_view> fields;
    std::string_view rest(feature);
    while (true) {
        const size_t comma = rest.find(',');
        fields.push_back(rest.substr(0, comma));
        if (comma == std::string_view::npos) {
            return fields;
        }
        rest.remove_prefix(comma + 1);
    }
}

std::optional<NameTag> nameTagOf(const std::vector<std::string_view>& fields) {
    if (fields.size() <= kNameCategoryField || fields[0] != "名詞" || fields[1] != "固有名詞") {
        return std::nullopt;
    }
    const std::string_view category = fields[kNameCategoryField];
    if (category == "人名") {
        return NameTag::personalName;
    }
    if (category == "地域") {
        return NameTag::placeName;
    }
    if (category == "組織") {
        return NameTag::organizationName;
    }
    return std::nullopt;
}

// UTF-8 for MeCab with the UTF-16 offset of every byte position, so that node positions map
// back onto the caller's text. A lone surrogate becomes U+FFFD and NUL a space: MeCab needs
// valid, NUL-free input, and both keep one byte run per UTF-16 position.
struct Utf8Text {
    QByteArray bytes;
    std::vector<qsizetype> utf16At; // size bytes.size() + 1

    explicit Utf8Text(const QString& text) {
        bytes.reserve(text.size() * 3);
        utf16At.reserve(static_cast<size_t>(text.size()) * 3 + 1);
        for (qsizetype i = 0; i < text.size();) {
            char32_t scalar = text[i].unicode();
            qsizetype units = 1;
            if (QChar::isHighSurrogate(scalar) && i + 1 < text.size() &&
                text[i + 1].isLowSurrogate()) {
                scalar = QChar::surrogateToUcs4(text[i], text[i + 1]);
                units = 2;
            } else if (QChar::isSurrogate(scalar)) {
                scalar = 0xFFFD;
            } else if (scalar == 0) {
                scalar = u' ';
            }
            append(scalar, i);
            i += units;
        }
        utf16At.push_back(text.size());
    }

private:
    void append(char32_t scalar, qsizetype utf16Offset) {
        char encoded[4];
        int count = 0;
        if (scalar < 0x80) {
            encoded[count++] = static_cast<char>(scalar);
        } else if (scalar < 0x800) {
            encoded[count++] = static_cast<char>(0xC0 | (scalar >> 6));
            encoded[count++] = static_cast<char>(0x80 | (scalar & 0x3F));
        } else if (scalar < 0x10000) {
            encoded[count++] = static_cast<char>(0xE0 | (scalar >> 12));
            encoded[count++] = static_cast<char>(0x80 | ((scalar >> 6) & 0x3F));
            encoded[count++] = static_cast<char>(0x80 | (scalar & 0x3F));
        } else {
            encoded[count++] = static_cast<char>(0xF0 | (scalar >> 18));
            encoded[count++] = static_cast<char>(0x80 | ((scalar >> 12) & 0x3F));
            encoded[count++] = static_cast<char>(0x80 | ((scalar >> 6) & 0x3F));
            encoded[count++] = static_cast<char>(0x80 | (scalar & 0x3F));
        }
        for (int b = 0; b < count; ++b) {
            bytes.append(encoded[b]);
            utf16At.push_back(utf16Offset);
        }
    }
};

// A long text is parsed a few sentences at a time. A lattice takes some hundred bytes per byte
// of its sentence, so one for a whole long transcript is too large to keep and is allocated and
// faulted in afresh on every parse, which made a text ten times as long cost twenty times as
// much; pieces of this size reuse the kept lattices. Shorter texts are parsed whole, as are
// texts with a stretch of this size that holds no sentence end.
constexpr qsizetype kPieceBytes = 16 * 1024;

// Whether the UTF-8 text before `end` finishes with a line break, an exclamation or question
// mark, or a Japanese full stop: after one MeCab reads on much as it does at a text's start.
bool endsASentence(const QByteArray& bytes, qsizetype end) {
    const char last = bytes[end - 1];
    if (last == '\n' || last == '!' || last == '?') {
        return true;
    }
    if (end < 3) {
        return false;
    }
    const std::string_view tail(bytes.constData() + end - 3, 3);
    return tail == "\u3002" || tail == "\uFF0E" || tail == "\uFF01" || tail == "\uFF1F";
}

// Where the pieces of a text end: the whole text in one piece, or pieces of at most
// kPieceBytes that each end after a sentence end in their second half.
std::vector<qsizetype> pieceEnds(const QByteArray& bytes) {
    std::vector<qsizetype> ends;
    for (qsizetype from = 0; bytes.size() - from > kPieceBytes;) {
        qsizetype end = from + kPieceBytes;
        while (end > from + kPieceBytes / 2 && !endsASentence(bytes, end)) {
            --end;
        }
        if (end == from + kPieceBytes / 2) {
            return {bytes.size()};
        }
        ends.push_back(end);
        from = end;
    }
    ends.push_back(bytes.size());
    return ends;
}

template <typename Visit> void forEachScalar(QStringView text, Visit visit) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t scalar = text[i].unicode();
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            scalar = QChar::surrogateToUcs4(text[i], text[i + 1]);
            ++i;
        }
        visit(scalar);
    }
}

// What a token is made of, found in one pass.
struct TokenShape {
    bool hasLetterOrNumber = false;
    bool latin = true;          // Latin script, digits, punctuation and marks only
    bool compatibility = false; // half-width or full-width forms that NFKC folds
};

TokenShape shapeOf(QStringView text) {
    TokenShape shape;
    forEachScalar(text, [&](char32_t c) {
        const auto scalar = static_cast<UChar32>(c);
        if (c < 0x80) {
            shape.hasLetterOrNumber = shape.hasLetterOrNumber || u_isalnum(scalar);
            return;
        }
        shape.hasLetterOrNumber = shape.hasLetterOrNumber || u_isalnum(scalar) ||
                                  u_hasBinaryProperty(scalar, UCHAR_ALPHABETIC);
        shape.compatibility = shape.compatibility || (c >= 0xFF00 && c <= 0xFFEF);
        if (shape.latin) {
            UErrorCode status = U_ZERO_ERROR;
            const UScriptCode script = uscript_getScript(scalar, &status);
            shape.latin =
                U_SUCCESS(status) && (script == USCRIPT_LATIN || script == USCRIPT_COMMON ||
                                      script == USCRIPT_INHERITED);
        }
    });
    return shape;
}

// How a word reads in Latin letters: "" for punctuation and spaces, the word itself when it is
// already Latin, its kana romanised, else the dictionary reading romanised.
std::optional<QString> transcription(QStringView surface, const std::optional<QString>& reading) {
    const TokenShape shape = shapeOf(surface);
    if (!shape.hasLetterOrNumber) {
        return QString();
    }
    if (std::optional<QString> kana = KanaRomanizer::romanized(surface)) {
        return kana;
    }
    if (shape.latin) {
        // Full-width letters and digits read as their ASCII forms.
        return shape.compatibility ? surface.toString().normalized(QString::NormalizationForm_KC)
                                   : surface.toString();
    }
    if (reading) {
        return KanaRomanizer::romanized(*reading);
    }
    return std::nullopt;
}

bool isJapaneseLocale(const QString& identifier) {
    return identifier == QLatin1String("ja") || identifier.startsWith(QLatin1String("ja_")) ||
           identifier.startsWith(QLatin1String("ja-"));
}

// ICU's word breaks: every piece between two boundaries, tagged whether it is a word.
struct BreakPiece {
    qsizetype start = 0;
    qsizetype end = 0;
    bool isWord = false;
};

std::vector<BreakPiece> icuPieces(const QString& text, const QString& localeIdentifier) {
    std::vector<BreakPiece> pieces;
    if (text.isEmpty()) {
        return pieces;
    }
    UErrorCode status = U_ZERO_ERROR;
    const QByteArray locale = localeIdentifier.toUtf8();
    UBreakIterator* iterator =
        ubrk_open(UBRK_WORD, locale.constData(), reinterpret_cast<const UChar*>(text.utf16()),
                  static_cast<int32_t>(text.size()), &status);
    if (U_FAILURE(status)) {
        ubrk_close(iterator);
        pieces.push_back({0, text.size(), shapeOf(text).hasLetterOrNumber});
        return pieces;
    }
    int32_t start = ubrk_first(iterator);
    for (int32_t end = ubrk_next(iterator); end != UBRK_DONE; end = ubrk_next(iterator)) {
        const bool isWord = ubrk_getRuleStatus(iterator) >= UBRK_WORD_NONE_LIMIT;
        pieces.push_back({start, end, isWord});
        start = end;
    }
    ubrk_close(iterator);
    return pieces;
}

QList<LinguisticToken> icuTokens(const QString& text, const QString& localeIdentifier,
                                 TokenUnit unit) {
    QList<LinguisticToken> tokens;
    for (const BreakPiece& piece : icuPieces(text, localeIdentifier)) {
        if (unit == TokenUnit::word && !piece.isWord) {
            continue;
        }
        const QStringView surface = QStringView(text).mid(piece.start, piece.end - piece.start);
        tokens.append({piece.start, piece.end - piece.start,
                       piece.isWord ? transcription(surface, std::nullopt) : QString()});
    }
    return tokens;
}

} // namespace

MecabNaturalLanguage::MecabNaturalLanguage() = default;
MecabNaturalLanguage::~MecabNaturalLanguage() = default;

void MecabNaturalLanguage::loadDictionary() const {
    std::call_once(loaded_, [this] {
        const Logger log(QStringLiteral("MecabNaturalLanguage"));
        // No arguments: MeCab reads the system's mecabrc, which names the installed dictionary.
        std::unique_ptr<MeCab::Model> model(MeCab::createModel(""));
        if (!model) {
            log.error(QStringLiteral("Japanese dictionary unavailable: %{public}s"),
                      QString::fromUtf8(MeCab::getLastError()));
            return;
        }
        const MeCab::DictionaryInfo* info = model->dictionary_info();
        const QString charset = info ? QString::fromUtf8(info->charset).toLower() : QString();
        if (charset != QLatin1String("utf-8") && charset != QLatin1String("utf8")) {
            log.error(QStringLiteral("Japanese dictionary is not UTF-8: %{public}s"), charset);
            return;
        }
        std::unique_ptr<MeCab::Tagger> tagger(model->createTagger());
        if (!tagger) {
            log.error(QStringLiteral("Japanese tagger unavailable: %{public}s"),
                      QString::fromUtf8(MeCab::getLastError()));
            return;
        }
        model_ = std::move(model);
        tagger_ = std::move(tagger);
    });
}

bool MecabNaturalLanguage::hasJapaneseDictionary() const {
    loadDictionary();
    return tagger_ != nullptr;
}

std::unique_ptr<MeCab::Lattice> MecabNaturalLanguage::takeLattice() const {
    {
        const std::lock_guard lock(latticesMutex_);
        if (!spareLattices_.empty()) {
            std::unique_ptr<MeCab::Lattice> lattice = std::move(spareLattices_.back());
            spareLattices_.pop_back();
            return lattice;
        }
    }
    return std::unique_ptr<MeCab::Lattice>(model_->createLattice());
}

void MecabNaturalLanguage::returnLattice(std::unique_ptr<MeCab::Lattice> lattice,
                                         qsizetype sentenceBytes) const {
    // A lattice keeps the memory of the longest sentence it parsed: keep only ordinary ones.
    constexpr qsizetype kLargestKeptSentenceBytes = 64 * 1024;
    constexpr size_t kSpareLattices = 4;
    if (sentenceBytes > kLargestKeptSentenceBytes) {
        return;
    }
    lattice->clear();
    const std::lock_guard lock(latticesMutex_);
    if (spareLattices_.size() < kSpareLattices) {
        spareLattices_.push_back(std::move(lattice));
    }
}

QList<MecabNaturalLanguage::Word> MecabNaturalLanguage::japaneseWords(const QString& text) const {
    QList<Word> words;
    if (text.isEmpty() || !hasJapaneseDictionary()) {
        return words;
    }
    const Utf8Text utf8(text);
    const char* begin = utf8.bytes.constData();
    // A word is at least one character. Reserving that bound costs only address space, while
    // growing the list on a long text copies it and touches fresh pages at every step.
    words.reserve(text.size());
    // The model and tagger are shared; a lattice per parse keeps parsing thread-safe.
    const auto parse = [&](qsizetype from, qsizetype to) {
        std::unique_ptr<MeCab::Lattice> lattice = takeLattice();
        const auto giveBack = qScopeGuard([&] { returnLattice(std::move(lattice), to - from); });
        lattice->set_sentence(begin + from, static_cast<size_t>(to - from));
        if (!tagger_->parse(lattice.get())) {
            return false;
        }
        for (const MeCab::Node* node = lattice->bos_node(); node != nullptr; node = node->next) {
            if (node->stat == MECAB_BOS_NODE || node->stat == MECAB_EOS_NODE || node->length == 0) {
                continue;
            }
            const auto startByte = static_cast<size_t>(node->surface - begin);
            const size_t endByte = startByte + node->length;
            if (endByte >= utf8.utf16At.size()) {
                continue;
            }
            const qsizetype start = utf8.utf16At[startByte];
            const qsizetype end = utf8.utf16At[endByte];
            if (end <= start) {
                continue;
            }
            const std::vector<std::string_view> fields = featureFields(node->feature);
            Word word{start, end - start, std::nullopt, std::nullopt, node->stat == MECAB_UNK_NODE};
            if (fields.size() > kReadingField && fields[kReadingField] != "*") {
                const std::string_view reading = fields[kReadingField];
                word.reading =
                    QString::fromUtf8(reading.data(), static_cast<qsizetype>(reading.size()));
            }
            // Unknown words get their categories from their characters alone ("Hello" would be
            // an organisation), so only dictionary words count as names.
            if (node->stat == MECAB_NOR_NODE) {
                word.nameTag = nameTagOf(fields);
            }
            words.append(std::move(word));
        }
        return true;
    };
    qsizetype from = 0;
    for (const qsizetype end : pieceEnds(utf8.bytes)) {
        if (!parse(from, end)) {
            return {};
        }
        from = end;
    }
    return words;
}

QList<LinguisticToken> MecabNaturalLanguage::tokens(const QString& text,
                                                    const QString& localeIdentifier,
                                                    TokenUnit unit) const {
    if (!isJapaneseLocale(localeIdentifier) || !hasJapaneseDictionary()) {
        return icuTokens(text, localeIdentifier, unit);
    }
    const QList<Word> words = japaneseWords(text);
    QList<LinguisticToken> tokens;
    // Each word, and before each a gap where the words leave one.
    tokens.reserve(unit == TokenUnit::wordBoundary ? 2 * words.size() + 1 : words.size());
    qsizetype covered = 0;
    const auto addGap = [&](qsizetype until) {
        if (unit == TokenUnit::wordBoundary && until > covered) {
            tokens.append({covered, until - covered, QString()});
        }
    };
    for (const Word& word : words) {
        addGap(word.start);
        const QStringView surface = QStringView(text).mid(word.start, word.length);
        if (unit == TokenUnit::wordBoundary || shapeOf(surface).hasLetterOrNumber) {
            tokens.append(
                {word.start, word.length, transcription(surface, word.reading), word.guessed});
        }
        covered = word.start + word.length;
    }
    addGap(text.size());
    return tokens;
}

QList<NameTagRange> MecabNaturalLanguage::nameTags(const QString& text) const {
    QList<NameTagRange> tags;
    for (const Word& word : japaneseWords(text)) {
        if (word.nameTag) {
            tags.append({word.start, word.length, *word.nameTag});
        }
    }
    return tags;
}

std::optional<QString>
MecabNaturalLanguage::dominantLanguage(const QString& text,
                                       const QStringList& hintLanguages) const {
    return Cld2LanguageRecognizer::dominantLanguage(text, hintLanguages);
}

LanguageRanking MecabNaturalLanguage::languageRanking(const QString& text,
                                                      const QStringList& hintLanguages) const {
    return Cld2LanguageRecognizer::languageRanking(text, hintLanguages);
}

} // namespace pemroy
