/*
 * Splits text into tokens with their Latin transcription and finds the names of people, places and
 * organisations in it. For a Japanese locale the words come from MeCab, whose byte positions are
 * mapped back to UTF-16 offsets; for other locales, or without a usable dictionary, they come from
 * ICU's word breaks, which bring no readings. The dictionary is loaded by the first call that
 * needs it, and the model and tagger are then shared by later calls. Name tags rest on the
 * dictionary alone, so without it there are none.
 */
#include "platform/linux/mecab_natural_language.h"

#include "platform/linux/kana_romanizer.h"
#include "platform/logger.h"

#include <mecab.h>
#include <unicode/ubrk.h>
#include <unicode/uchar.h>
#include <unicode/uscript.h>

#include <vector>

namespace pemroy {

struct MecabNaturalLanguage::Word {
    // Start and length count UTF-16 units of the caller's text, not bytes of the copy handed to
    // MeCab.
    qsizetype start = 0;
    qsizetype length = 0;
    // The dictionary's features: part of speech, three subcategories, conjugation (two),
    // base form, reading, pronunciation; unknown words carry only the first seven.
    QStringList features;
    // Found in the dictionary, not guessed from its characters.
    bool known = false;
};

namespace {

// Indexes into Word::features. The list's size is checked before they are used, since an unknown
// word has no entry at kReading.
constexpr int kPartOfSpeech = 0;
constexpr int kSubcategory = 1;
constexpr int kNameCategory = 2;
constexpr int kReading = 7;

// UTF-8 for MeCab with the UTF-16 offset of every byte position, so that node positions map
// back onto the caller's text. A lone surrogate becomes U+FFFD and NUL a space: MeCab needs
// valid, NUL-free input, and both keep one byte run per UTF-16 position.
struct Utf8Text {
    QByteArray bytes;
    // For "aあ" (one byte, then three) this holds 0, 1, 1, 1, 2: the bytes 1 to 4 of the second
    // character map to the UTF-16 range 1 to 2.
    std::vector<qsizetype> utf16At; // size bytes.size() + 1

    explicit Utf8Text(const QString& text) {
        // Three bytes per UTF-16 unit is the most needed: a surrogate pair takes four bytes for
        // its two units.
        bytes.reserve(text.size() * 3);
        utf16At.reserve(static_cast<size_t>(text.size()) * 3 + 1);
        for (qsizetype i = 0; i < text.size();) {
            char32_t scalar = text[i].unicode();
            qsizetype units = 1;
            // A high surrogate at the very end of the text fails the bounds check and is handled
            // as a lone one below.
            if (QChar::isHighSurrogate(scalar) && i + 1 < text.size() &&
                text[i + 1].isLowSurrogate()) {
                scalar = QChar::surrogateToUcs4(text[i], text[i + 1]);
                units = 2;
            } else if (QChar::isSurrogate(scalar)) {
                scalar = 0xFFFD;
            } else if (scalar == 0) {
                scalar = u' ';
            }
            // Each byte of a surrogate pair gets the offset of the pair's first unit, so no mapped
            // range can begin or end inside a pair.
            append(scalar, i);
            i += units;
        }
        // The entry past the last byte gives a word that ends the text its end offset.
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
            // "あ" (U+3042) takes this branch and becomes E3 81 82: the top four bits, then twice
            // six bits.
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

// Visits a surrogate pair as one scalar. A lone surrogate is passed on with its own value, not
// replaced as in Utf8Text.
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

bool hasLetterOrNumber(QStringView text) {
    bool found = false;
    forEachScalar(text, [&](char32_t c) {
        // The alphabetic property adds characters that u_isalnum leaves out, such as the letter
        // number "〇".
        found = found || u_isalnum(static_cast<UChar32>(c)) ||
                u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC);
    });
    return found;
}

// Latin letters, digits and the punctuation around them ("C++", "v2.0", "café").
bool isLatinWord(QStringView text) {
    bool latin = true;
    forEachScalar(text, [&](char32_t c) {
        // ICU functions do nothing when handed a status that already holds a failure, so each
        // scalar starts with a fresh one.
        UErrorCode status = U_ZERO_ERROR;
        const UScriptCode script = uscript_getScript(static_cast<UChar32>(c), &status);
        latin =
            latin && U_SUCCESS(status) &&
            (script == USCRIPT_LATIN || script == USCRIPT_COMMON || script == USCRIPT_INHERITED);
    });
    return latin;
}

// How a word reads in Latin letters: "" for punctuation and spaces, the word itself when it is
// already Latin, its kana romanised, else the dictionary reading romanised.
std::optional<QString> transcription(QStringView surface, const std::optional<QString>& reading) {
    // Must come first: isLatinWord also accepts bare punctuation, which would then be returned as
    // its own transcription instead of "".
    if (!hasLetterOrNumber(surface)) {
        return QString();
    }
    if (KanaRomanizer::isKana(surface)) {
        return KanaRomanizer::romanized(surface);
    }
    // The compatibility form turns full-width letters into plain ones, so "Ａｂｃ" passes as Latin
    // and reads "Abc".
    const QString folded = surface.toString().normalized(QString::NormalizationForm_KC);
    if (isLatinWord(folded)) {
        return folded;
    }
    if (reading && KanaRomanizer::isKana(*reading)) {
        return KanaRomanizer::romanized(*reading);
    }
    // No value means a word whose reading is unknown, such as kanji without a dictionary entry;
    // the empty string means there is nothing to read.
    return std::nullopt;
}

// Accepts "ja", "ja_JP" and "ja-JP", but not another code that merely starts with the same
// letters, such as "jam".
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
    // The iterator reads the text in place, so the string has to stay unchanged until ubrk_close.
    UBreakIterator* iterator =
        ubrk_open(UBRK_WORD, locale.constData(), reinterpret_cast<const UChar*>(text.utf16()),
                  static_cast<int32_t>(text.size()), &status);
    if (U_FAILURE(status)) {
        ubrk_close(iterator);
        // Without an iterator the whole text becomes a single piece, so the result still covers
        // it.
        pieces.push_back({0, text.size(), hasLetterOrNumber(text)});
        return pieces;
    }
    int32_t start = ubrk_first(iterator);
    for (int32_t end = ubrk_next(iterator); end != UBRK_DONE; end = ubrk_next(iterator)) {
        // The rule status describes the piece that ends at the boundary just reached. Values below
        // the limit stand for spaces and punctuation: "a b" gives the word 0 to 1, the non-word 1
        // to 2 and the word 2 to 3.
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
        // With no reading to pass on, a kanji word found by ICU gets no transcription, while kana
        // and Latin words still get theirs.
        tokens.append({piece.start, piece.end - piece.start,
                       piece.isWord ? transcription(surface, std::nullopt) : QString()});
    }
    return tokens;
}

} // namespace

MecabNaturalLanguage::MecabNaturalLanguage() = default;
MecabNaturalLanguage::~MecabNaturalLanguage() = default;

void MecabNaturalLanguage::loadDictionary() const {
    // An early return counts as done for call_once: a failed load is logged once and not tried
    // again by this object.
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
        // Missing dictionary information leaves the charset empty, which is refused like a foreign
        // one. Sentences go in and features come out as UTF-8, so another charset would garble
        // both.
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
        // Set only after every check has passed, so a non-null tagger_ implies a non-null model_,
        // which japaneseWords relies on.
        model_ = std::move(model);
        tagger_ = std::move(tagger);
    });
}

bool MecabNaturalLanguage::hasJapaneseDictionary() const {
    loadDictionary();
    // call_once makes the load visible to each thread that returns from it, so the pointer can be
    // read without a lock.
    return tagger_ != nullptr;
}

// Words come in text order. The list is empty for empty text, a missing dictionary or a failed
// parse, and callers cannot tell these apart.
QList<MecabNaturalLanguage::Word> MecabNaturalLanguage::japaneseWords(const QString& text) const {
    QList<Word> words;
    if (text.isEmpty() || !hasJapaneseDictionary()) {
        return words;
    }
    const Utf8Text utf8(text);
    // The model and tagger are shared; a lattice per call keeps parsing thread-safe.
    std::unique_ptr<MeCab::Lattice> lattice(model_->createLattice());
    // The nodes' surfaces point into these bytes, so utf8 has to outlive the loop below, which
    // subtracts the buffer's start from them.
    lattice->set_sentence(utf8.bytes.constData(), static_cast<size_t>(utf8.bytes.size()));
    if (!tagger_->parse(lattice.get())) {
        return words;
    }
    const char* begin = utf8.bytes.constData();
    for (const MeCab::Node* node = lattice->bos_node(); node != nullptr; node = node->next) {
        if (node->stat == MECAB_BOS_NODE || node->stat == MECAB_EOS_NODE || node->length == 0) {
            continue;
        }
        // The surface starts after any white space before the word, so spaces belong to no word
        // and show up as gaps between words.
        const auto startByte = static_cast<size_t>(node->surface - begin);
        const size_t endByte = startByte + node->length;
        // An end equal to the byte count is still valid, as the table has one entry more than
        // there are bytes.
        if (endByte >= utf8.utf16At.size()) {
            continue;
        }
        const qsizetype start = utf8.utf16At[startByte];
        const qsizetype end = utf8.utf16At[endByte];
        if (end <= start) {
            continue;
        }
        words.append({start, end - start, QString::fromUtf8(node->feature).split(QLatin1Char(',')),
                      node->stat == MECAB_NOR_NODE});
    }
    return words;
}

QList<LinguisticToken> MecabNaturalLanguage::tokens(const QString& text,
                                                    const QString& localeIdentifier,
                                                    TokenUnit unit) const {
    if (!isJapaneseLocale(localeIdentifier) || !hasJapaneseDictionary()) {
        return icuTokens(text, localeIdentifier, unit);
    }
    QList<LinguisticToken> tokens;
    qsizetype covered = 0;
    // Covers what lies between the previous word and this one, so that the wordBoundary tokens
    // join up without holes. It reads `covered`, which therefore moves on only after the word is
    // added.
    const auto addGap = [&](qsizetype until) {
        if (unit == TokenUnit::wordBoundary && until > covered) {
            tokens.append({covered, until - covered, QString()});
        }
    };
    for (const Word& word : japaneseWords(text)) {
        addGap(word.start);
        const QStringView surface = QStringView(text).mid(word.start, word.length);
        const std::optional<QString> reading =
            word.features.size() > kReading ? std::optional(word.features[kReading]) : std::nullopt;
        if (unit == TokenUnit::wordBoundary || hasLetterOrNumber(surface)) {
            tokens.append({word.start, word.length, transcription(surface, reading)});
        }
        covered = word.start + word.length;
    }
    // Covers the text after the last word, or the whole text when the parse gave no words.
    addGap(text.size());
    return tokens;
}

// Takes no locale: text of whatever language is run through the Japanese dictionary. The features
// compared are Japanese: 名詞 is a noun, 固有名詞 a proper noun.
QList<NameTagRange> MecabNaturalLanguage::nameTags(const QString& text) const {
    QList<NameTagRange> tags;
    for (const Word& word : japaneseWords(text)) {
        // Unknown words get their categories from their characters alone ("Hello" would be an
        // organisation), so only dictionary words count as names.
        if (!word.known || word.features.size() <= kNameCategory ||
            word.features[kPartOfSpeech] != QStringLiteral("名詞") ||
            word.features[kSubcategory] != QStringLiteral("固有名詞")) {
            continue;
        }
        // Person (人名), region (地域) and organisation (組織) are tagged; a proper noun of another
        // category is left out.
        const QString& category = word.features[kNameCategory];
        if (category == QStringLiteral("人名")) {
            tags.append({word.start, word.length, NameTag::personalName});
        } else if (category == QStringLiteral("地域")) {
            tags.append({word.start, word.length, NameTag::placeName});
        } else if (category == QStringLiteral("組織")) {
            tags.append({word.start, word.length, NameTag::organizationName});
        }
    }
    return tags;
}

} // namespace pemroy
