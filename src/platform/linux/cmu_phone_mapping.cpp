#include "platform/linux/cmu_phone_mapping.h"

#include <QHash>

namespace pemroy::CmuPhoneMapping {
namespace {

struct Mapping {
    const char16_t* phoneme;
    const char* phones;
};

// Every phoneme espeak-ng's US English voice writes, with the phones the CMU dictionary
// writes for it. Where the two conventions differ, the choice is the dictionary's most common
// one, found by aligning the voice's spelling of 20,000 dictionary words with the dictionary:
// a flap or glottal stop is written T, a reduced vowel AH or IH as the voice marks it, and an
// r-coloured vowel is the vowel followed by R. Loan sounds the model lacks take their nearest
// English phone (x K, nasal vowels vowel and N).
constexpr Mapping kMappings[] = {
    // consonants
    {u"b", "B"},
    {u"d", "D"},
    {u"dʒ", "JH"},
    {u"f", "F"},
    {u"ɡ", "G"},
    {u"h", "HH"},
    {u"j", "Y"},
    {u"k", "K"},
    {u"l", "L"},
    {u"ɬ", "L"},
    {u"m", "M"},
    {u"n", "N"},
    {u"n̩", "AH N"},
    {u"ŋ", "NG"},
    {u"p", "P"},
    {u"r", "R"},
    {u"ɹ", "R"},
    {u"s", "S"},
    {u"ʃ", "SH"},
    {u"t", "T"},
    {u"ɾ", "T"},
    {u"ʔ", "T"},
    {u"tʃ", "CH"},
    {u"θ", "TH"},
    {u"ð", "DH"},
    {u"v", "V"},
    {u"w", "W"},
    {u"x", "K"},
    {u"z", "Z"},
    {u"ʒ", "ZH"},
    // vowels
    {u"a", "AE"},
    {u"æ", "AE"},
    {u"ɑ", "AA"},
    {u"ɑː", "AA"},
    {u"ɑ̃", "AA N"},
    {u"ɐ", "AH"},
    {u"ʌ", "AH"},
    {u"ə", "AH"},
    {u"e", "EH"},
    {u"ɛ", "EH"},
    {u"ɜ", "ER"},
    {u"ɜː", "ER"},
    {u"ɚ", "ER"},
    {u"i", "IY"},
    {u"iː", "IY"},
    {u"ɪ", "IH"},
    {u"ᵻ", "IH"},
    {u"o", "OW"},
    {u"oː", "AO"},
    {u"ɔ", "AO"},
    {u"ɔː", "AO"},
    {u"ɔ̃", "AO N"},
    {u"ʊ", "UH"},
    {u"u", "UW"},
    {u"uː", "UW"},
    // diphthongs and vowels with their r or l
    {u"aɪ", "AY"},
    {u"aɪə", "AY AH"},
    {u"aɪɚ", "AY ER"},
    {u"aʊ", "AW"},
    {u"eɪ", "EY"},
    {u"iə", "IY AH"},
    {u"oʊ", "OW"},
    {u"ɔɪ", "OY"},
    {u"əl", "AH L"},
    {u"ɑːɹ", "AA R"},
    {u"ɛɹ", "EH R"},
    {u"ɪɹ", "IH R"},
    {u"oːɹ", "AO R"},
    {u"ɔːɹ", "AO R"},
    {u"ʊɹ", "UH R"},
};

const QHash<QString, QStringList>& table() {
    static const QHash<QString, QStringList> phones = [] {
        QHash<QString, QStringList> made;
        for (const Mapping& mapping : kMappings) {
            made.insert(QString::fromUtf16(mapping.phoneme),
                        QString::fromLatin1(mapping.phones).split(u' '));
        }
        return made;
    }();
    return phones;
}

// Primary and secondary stress.
QString withoutStress(QString phoneme) {
    phoneme.remove(QChar(0x02C8));
    phoneme.remove(QChar(0x02CC));
    return phoneme;
}

} // namespace

std::optional<QStringList> phonesOf(const QStringList& ipaPhonemes) {
    QStringList phones;
    for (const QString& written : ipaPhonemes) {
        const QString phoneme = withoutStress(written);
        if (phoneme.isEmpty()) {
            continue;
        }
        const auto found = table().constFind(phoneme);
        if (found == table().constEnd()) {
            return std::nullopt;
        }
        phones += *found;
    }
    if (phones.isEmpty()) {
        return std::nullopt;
    }
    return phones;
}

} // namespace pemroy::CmuPhoneMapping
