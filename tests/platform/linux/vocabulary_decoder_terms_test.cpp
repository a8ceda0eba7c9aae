#include "platform/linux/vocabulary_decoder_terms.h"

#include "platform/linux/espeak_pronouncer.h"
#include "platform/linux/pocket_sphinx_decoder_pool.h"
#include "platform/linux/pocket_sphinx_speech_engine.h"
#include "platform/support/wav_file_reader.h"
#include "support/skip_unless_ci.h"
#include "support/synthesized_speech.h"

#include <QStandardPaths>
#include <QTemporaryDir>

#include <pocketsphinx.h>
#include <sphinxbase/ckd_alloc.h>
#include <sphinxbase/ngram_model.h>

#include <gtest/gtest.h>

#include <cmath>

namespace pemroy {
namespace {

using namespace Qt::StringLiterals;
using DictionaryWord = VocabularyDecoderTerms::DictionaryWord;

TEST(VocabularyDecoderTermsTest, WordsOfATerm) {
    struct Case {
        QString term;
        QStringList words;
    };
    const std::vector<Case> cases = {
        {u"Kubernetes"_s, {u"Kubernetes"_s}},
        {u"  Visual   Studio\tCode "_s, {u"Visual"_s, u"Studio"_s, u"Code"_s}},
        {u"Redis, (beta)"_s, {u"Redis"_s, u"beta"_s}},
        {u"\u201CC++\u201D .NET Node.js"_s, {u"C++"_s, u".NET"_s, u"Node.js"_s}},
        {u"GPT-4"_s, {u"GPT-4"_s}},
        // Words of other scripts, punctuation alone, and what the dictionary file would read
        // as a second pronunciation are no words for the US English model.
        {u"ジェイソン Jason"_s, {u"Jason"_s}},
        {u"Привет"_s, {}},
        {u"- / +"_s, {}},
        {u"f(x)"_s, {}},
        {u""_s, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(VocabularyDecoderTerms::wordsOf(c.term), c.words) << c.term.toStdString();
    }
}

// A dictionary word is heard as the dictionary writes it; any other word is added as the term
// spells it, with the pronouncer's phonemes in the model's phones. Only the missing words are
// spelled, all at once, each once, whatever its case.
TEST(VocabularyDecoderTermsTest, DictionaryWordsAndAdditions) {
    const QHash<QString, QByteArray> dictionary = {{u"docker"_s, "docker D AA K ER\n"},
                                                   {u"visual"_s, "visual V IH ZH AH W AH L\n"},
                                                   {u"studio"_s, "studio S T UW D IY OW\n"},
                                                   {u"code"_s, "code K OW D\n"}};
    QList<QStringList> asked;
    const VocabularyDecoderTerms::Pronounce pronounce = [&asked](const QStringList& words) {
        asked.append(words);
        QList<std::optional<QStringList>> phonemes;
        for (const QString& word : words) {
            if (word == u"Kubernetes"_s) {
                phonemes.append(u"k j ˈuː b ɚ n ˌiː t s"_s.split(u' '));
            } else if (word == u"C++"_s) {
                phonemes.append(u"s ˈiː p l ˈʌ s p l ˈʌ s"_s.split(u' '));
            } else if (word == u"Zyx"_s) {
                phonemes.append(QStringList{u"ɒ"_s}); // no phones for it
            } else {
                phonemes.append(std::nullopt);
            }
        }
        return phonemes;
    };
    const VocabularyDecoderTerms terms({u"Docker"_s, u"Kubernetes"_s, u"Visual Studio Code"_s,
                                        u"kubernetes"_s, u"DOCKER"_s, u"C++"_s, u"Zyx"_s,
                                        u"Unsayable"_s},
                                       dictionary, pronounce);

    EXPECT_EQ(asked, (QList<QStringList>{{u"Kubernetes"_s, u"C++"_s, u"Zyx"_s, u"Unsayable"_s}}));
    EXPECT_EQ(terms.words(), (QStringList{u"docker"_s, u"visual"_s, u"studio"_s, u"code"_s,
                                          u"Kubernetes"_s, u"C++"_s}));
    EXPECT_EQ(terms.additions(),
              (QList<DictionaryWord>{{u"Kubernetes"_s, u"K Y UW B ER N IY T S"_s.split(u' ')},
                                     {u"C++"_s, u"S IY P L AH S P L AH S"_s.split(u' ')}}));
    EXPECT_EQ(terms.leftOut(), (QStringList{u"Zyx"_s, u"Unsayable"_s}));
}

// ---- In a decoder of the installed model ----

class VocabularyDecoderTermsDecoderTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!pool_->hasModel()) {
            PEMROY_SKIP_UNLESS_CI() << "the pocketsphinx-en-us model is not installed";
        }
        if (QStandardPaths::findExecutable(u"espeak-ng"_s).isEmpty()) {
            PEMROY_SKIP_UNLESS_CI() << "espeak-ng is not installed (scripts/bootstrap)";
        }
        lease_ = pool_->lease();
    }

    VocabularyDecoderTerms termsOf(const QStringList& terms) const {
        return VocabularyDecoderTerms::make(terms, pool_->dictionaryPath(), EspeakPronouncer());
    }
    ps_decoder_s* decoder() const { return &lease_->decoder(); }
    // The word's phones in the decoder's dictionary; empty when it has none.
    std::string phonesOf(const char* word) const {
        char* phones = ps_lookup_word(decoder(), word);
        const std::string spelled = phones != nullptr ? phones : "";
        ckd_free(phones);
        return spelled;
    }
    bool knows(const char* word) const { return !phonesOf(word).empty(); }
    // The language model's probability of the word after no particular word, base 10.
    double log10Probability(const char* word) const {
        ngram_model_t* model = ps_get_lm(decoder(), ps_get_search(decoder()));
        return logmath_log_to_log10(ps_get_logmath(decoder()), ngram_probv(model, word, nullptr));
    }

    const std::shared_ptr<PocketSphinxDecoderPool> pool_ =
        PocketSphinxDecoderPool::make(PocketSphinxSpeechEngine::defaultModelDirectory());
    std::shared_ptr<PocketSphinxDecoderPool::Lease> lease_;
};

// The words a term brings are heard at least with the terms' probability; ordinary words keep
// exactly theirs. Terms that are replaced or withdrawn leave nothing behind.
TEST_F(VocabularyDecoderTermsDecoderTest, TermsComeAndGo) {
    const double floor = VocabularyDecoderTerms::kLog10Probability - 0.01;
    const QStringList ordinary = {u"the"_s, u"weather"_s, u"python"_s, u"deploy"_s};
    std::vector<double> before;
    for (const QString& word : ordinary) {
        before.push_back(log10Probability(word.toUtf8().constData()));
    }
    ASSERT_FALSE(knows("Kubernetes"));
    // In the model's dictionary, never in its language model: the decoder could not hear it,
    // so its dictionary leaves it out.
    ASSERT_FALSE(knows("docker"));
    ASSERT_LT(log10Probability("docker"), -20);

    const VocabularyDecoderTerms first = termsOf({u"Kubernetes"_s, u"Docker"_s});
    EXPECT_FALSE(first.isAppliedTo(decoder()));
    first.applyTo(decoder(), pool_->decoderDictionaryPath());
    EXPECT_TRUE(first.isAppliedTo(decoder()));
    EXPECT_TRUE(termsOf({u"Kubernetes"_s, u"Docker"_s}).isAppliedTo(decoder()));
    EXPECT_TRUE(knows("Kubernetes"));
    // A term's word of the model's dictionary is said as the dictionary says it.
    EXPECT_EQ(phonesOf("docker"), "D AA K ER");
    EXPECT_GE(log10Probability("Kubernetes"), floor);
    EXPECT_GE(log10Probability("docker"), floor);
    for (std::size_t i = 0; i < before.size(); ++i) {
        EXPECT_NEAR(log10Probability(ordinary[qsizetype(i)].toUtf8().constData()), before[i], 1e-3)
            << ordinary[qsizetype(i)].toStdString();
    }

    const VocabularyDecoderTerms second = termsOf({u"Terraform"_s});
    EXPECT_FALSE(second.isAppliedTo(decoder()));
    second.applyTo(decoder(), pool_->decoderDictionaryPath());
    EXPECT_TRUE(second.isAppliedTo(decoder()));
    EXPECT_FALSE(first.isAppliedTo(decoder()));
    EXPECT_TRUE(knows("Terraform"));
    EXPECT_FALSE(knows("Kubernetes"));
    EXPECT_FALSE(knows("docker"));
    EXPECT_LT(log10Probability("docker"), -20);

    const VocabularyDecoderTerms none = termsOf({});
    none.applyTo(decoder(), pool_->decoderDictionaryPath());
    EXPECT_TRUE(none.isAppliedTo(decoder()));
    EXPECT_FALSE(knows("Terraform"));
    for (std::size_t i = 0; i < before.size(); ++i) {
        EXPECT_NEAR(log10Probability(ordinary[qsizetype(i)].toUtf8().constData()), before[i], 1e-3);
    }
}

// Many new words, each followed by frequent ones: the decoder recognises the sentences and
// writes words of its dictionary or of the terms. (New words put into the decoder's own model
// crash the decoder on such speech once about ten of them are there.)
TEST_F(VocabularyDecoderTermsDecoderTest, DecodesSpeechWithManyNewWords) {
    const QStringList termList = {u"Kubernetes"_s, u"PostgreSQL"_s, u"TypeScript"_s, u"GraphQL"_s,
                                  u"Nginx"_s,      u"Redis"_s,      u"Django"_s,     u"Terraform"_s,
                                  u"Webpack"_s,    u"MongoDB"_s,    u"kubectl"_s,    u"Grafana"_s};
    const VocabularyDecoderTerms terms = termsOf(termList);
    ASSERT_GE(terms.additions().size(), 10);
    terms.applyTo(decoder(), pool_->decoderDictionaryPath());

    const QTemporaryDir dir;
    const QString path = test::synthesizeSpeech(
        dir.path(),
        {u"we moved the service from Nginx to Kubernetes and the database to PostgreSQL"_s,
         u"Redis is in front of it and the rest is TypeScript with a GraphQL layer"_s},
        0.5);
    WavFileReader file(path);
    const PcmBuffer samples = file.read(file.length());
    ASSERT_EQ(ps_start_utt(decoder()), 0);
    ASSERT_GE(ps_process_raw(decoder(), samples.int16Samples().data(),
                             samples.int16Samples().size(), FALSE, TRUE),
              0);
    ASSERT_EQ(ps_end_utt(decoder()), 0);
    int32 score = 0;
    const char* hypothesis = ps_get_hyp(decoder(), &score);
    ASSERT_NE(hypothesis, nullptr);
    const QStringList heard = QString::fromUtf8(hypothesis).split(u' ', Qt::SkipEmptyParts);
    EXPECT_GE(heard.size(), 5) << hypothesis;
    // The dictionary's own words are in lower case.
    for (const QString& word : heard) {
        EXPECT_TRUE(word == word.toLower() || terms.words().contains(word)) << word.toStdString();
    }
}

} // namespace
} // namespace pemroy
