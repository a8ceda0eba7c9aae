/*
 * Checks the mapping from the voice's phonemes to the recogniser's phones from two sides. The
 * first test splits whole spellings into phonemes, passes each list to phonesOf and compares the
 * joined result with the expected phones, or with no result at all. The second passes phonemes
 * singly and looks up each returned phone in the model's own set. The tests share no state and can
 * run in either order.
 */
#include "platform/linux/cmu_phone_mapping.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace pemroy {
namespace {

using namespace Qt::StringLiterals;

// The voice's spellings as it writes them (phonemes apart by "_", words of one line apart by
// spaces), with the phones the recogniser is taught.
TEST(CmuPhoneMappingTest, SpellingsOfTheVoice) {
    struct Case {
        const char* word;
        QString ipa;
        // Empty when the whole word must be refused: one unknown phoneme is enough, so "k_ˈɒ_t"
        // gives no partial "K T".
        std::optional<QString> phones;
    };
    const std::vector<Case> cases = {
        {"Kubernetes", u"k_j_ˈuː_b_ɚ_n_ˌiː_t_s"_s, u"K Y UW B ER N IY T S"_s},
        {"PostgreSQL", u"p_ˈoʊ_s_t_ɡ_ɚ_ɹ ˌɛ_s_k_j_ˌuː_ˈɛ_l"_s,
         u"P OW S T G ER R EH S K Y UW EH L"_s},
        {"TypeScript", u"t_ˈaɪ_p s_k_ɹ_ˈɪ_p_t"_s, u"T AY P S K R IH P T"_s},
        {"Nginx", u"ˈɛ_n_dʒ_ɪ_n ˌɛ_k_s"_s, u"EH N JH IH N EH K S"_s},
        {"Terraform (r-coloured vowel, reduced vowel)", u"t_ˈɛ_ɹ_ɐ_f_ˌɔːɹ_m"_s,
         u"T EH R AH F AO R M"_s},
        {"pytorch (flap, ch)", u"p_ˈaɪ_ɾ_ɔːɹ_tʃ"_s, u"P AY T AO R CH"_s},
        {"threatening (glottal stop, syllabic n)", u"θ_ɹ_ˈɛ_ʔ_n̩_ɪ_ŋ"_s, u"TH R EH T AH N IH NG"_s},
        {"Redis (reduced i)", u"ɹ_ᵻ_d_ˈi_z"_s, u"R IH D IY Z"_s},
        {"empty phonemes between separators are skipped", u"m_ˈiː_ɾ_ɪ__ɚ"_s, u"M IY T IH ER"_s},
        {"a phoneme outside the table gives nothing", u"k_ˈɒ_t"_s, std::nullopt},
        {"nothing to say gives nothing", u""_s, std::nullopt},
        {"stress alone gives nothing", u"ˈ"_s, std::nullopt},
    };
    for (const Case& c : cases) {
        // Splitting keeps empty parts: "ɪ__ɚ" becomes "ɪ", "", "ɚ", and an empty spelling becomes
        // a list holding one empty string, so phonesOf has to cope with both.
        const QStringList phonemes = c.ipa.split(QRegularExpression(u"[_ ]"_s));
        const std::optional<QStringList> phones = CmuPhoneMapping::phonesOf(phonemes);
        // Ends the test on a mismatch, so c.phones is known to hold a value when it is
        // dereferenced below.
        ASSERT_EQ(phones.has_value(), c.phones.has_value()) << c.word;
        if (phones) {
            EXPECT_EQ(phones->join(u' '), *c.phones) << c.word;
        }
    }
}

// Every phone the table gives is one the model has: a phone it lacks makes the decoder refuse
// the whole dictionary.
TEST(CmuPhoneMappingTest, GivesOnlyTheModelsPhones) {
    // Written out by hand and without stress marks; a phoneme added to the table is covered here
    // only once it is listed too.
    const QStringList everyPhoneme = {
        u"b"_s,  u"d"_s,   u"dʒ"_s,  u"f"_s,   u"ɡ"_s,   u"h"_s,   u"j"_s,  u"k"_s,  u"l"_s,
        u"ɬ"_s,  u"m"_s,   u"n"_s,   u"n̩"_s,   u"ŋ"_s,   u"p"_s,   u"r"_s,  u"ɹ"_s,  u"s"_s,
        u"ʃ"_s,  u"t"_s,   u"ɾ"_s,   u"ʔ"_s,   u"tʃ"_s,  u"θ"_s,   u"ð"_s,  u"v"_s,  u"w"_s,
        u"x"_s,  u"z"_s,   u"ʒ"_s,   u"a"_s,   u"æ"_s,   u"ɑ"_s,   u"ɑː"_s, u"ɑ̃"_s,  u"ɐ"_s,
        u"ʌ"_s,  u"ə"_s,   u"e"_s,   u"ɛ"_s,   u"ɜ"_s,   u"ɜː"_s,  u"ɚ"_s,  u"i"_s,  u"iː"_s,
        u"ɪ"_s,  u"ᵻ"_s,   u"o"_s,   u"oː"_s,  u"ɔ"_s,   u"ɔː"_s,  u"ɔ̃"_s,  u"ʊ"_s,  u"u"_s,
        u"uː"_s, u"aɪ"_s,  u"aɪə"_s, u"aɪɚ"_s, u"aʊ"_s,  u"eɪ"_s,  u"iə"_s, u"oʊ"_s, u"ɔɪ"_s,
        u"əl"_s, u"ɑːɹ"_s, u"ɛɹ"_s,  u"ɪɹ"_s,  u"oːɹ"_s, u"ɔːɹ"_s, u"ʊɹ"_s,
    };
    // The context-independent phones of the model's definition (en-us/mdef), fillers aside.
    const QStringList modelPhones =
        u"AA AE AH AO AW AY B CH D DH EH ER EY F G HH IH IY JH K L M N NG OW OY P R S SH T TH "
        u"UH UW V W Y Z ZH"_s.split(u' ');
    for (const QString& phoneme : everyPhoneme) {
        const std::optional<QStringList> phones = CmuPhoneMapping::phonesOf({phoneme});
        ASSERT_TRUE(phones) << phoneme.toStdString();
        // One phoneme can give several phones, as "ɔːɹ" gives "AO R", so each is looked up
        // separately.
        for (const QString& phone : *phones) {
            EXPECT_TRUE(modelPhones.contains(phone)) << phoneme.toStdString();
        }
    }
}

} // namespace
} // namespace pemroy
