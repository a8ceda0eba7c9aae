#include "platform/linux/espeak_pronouncer.h"

#include "platform/linux/cmu_phone_mapping.h"
#include "support/skip_unless_ci.h"

#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace pemroy {
namespace {

using namespace Qt::StringLiterals;

bool hasEspeak() {
    return !QStandardPaths::findExecutable(u"espeak-ng"_s).isEmpty();
}

// Words the model's dictionary lacks, as the recogniser is taught them: all in one run of the
// program, so the lines of its answer must stay with their words, also around a word it says
// nothing for.
TEST(EspeakPronouncerTest, WordsToTheModelsPhones) {
    if (!hasEspeak()) {
        PEMROY_SKIP_UNLESS_CI() << "espeak-ng is not installed (scripts/bootstrap)";
    }
    struct Case {
        QString word;
        std::optional<QString> phones;
    };
    const std::vector<Case> cases = {
        {u"Kubernetes"_s, u"K Y UW B ER N IY T S"_s},
        {u"PostgreSQL"_s, u"P OW S T G ER R EH S K Y UW EH L"_s},
        {u"TypeScript"_s, u"T AY P S K R IH P T"_s},
        {u"..."_s, std::nullopt},
        {u"GraphQL"_s, u"G R AE F K Y UW EH L"_s},
        {u"Nginx"_s, u"EH N JH IH N EH K S"_s},
        {u"two words"_s, std::nullopt},
        {u"Redis"_s, u"R IH D IY Z"_s},
        {u"Django"_s, u"JH AE NG G OW"_s},
        {u"Terraform"_s, u"T EH R AH F AO R M"_s},
        {u"kubectl"_s, u"K Y UW B EH K T AH L"_s},
        {u"k8s"_s, u"K EY EY T Z"_s},
    };
    QStringList words;
    for (const Case& c : cases) {
        words.append(c.word);
    }
    const QList<std::optional<QStringList>> phonemes = EspeakPronouncer().pronounce(words);
    ASSERT_EQ(phonemes.size(), words.size());
    for (qsizetype i = 0; i < words.size(); ++i) {
        const std::optional<QStringList> phones =
            phonemes[i] ? CmuPhoneMapping::phonesOf(*phonemes[i]) : std::nullopt;
        ASSERT_EQ(phones.has_value(), cases[i].phones.has_value()) << words[i].toStdString();
        if (phones) {
            EXPECT_EQ(phones->join(u' '), *cases[i].phones) << words[i].toStdString();
        }
    }
}

// A program that is missing, fails or hangs costs the words their pronunciation, nothing more.
TEST(EspeakPronouncerTest, AProgramThatDoesNotAnswerGivesNothing) {
    const QTemporaryDir dir;
    const QString hanging = dir.filePath(u"hanging"_s);
    QFile script(hanging);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\nexec sleep 30\n");
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::ExeOwner);

    const QStringList words = {u"Kubernetes"_s, u"Nginx"_s};
    const QList<std::optional<QStringList>> nothing(words.size());
    EXPECT_EQ(EspeakPronouncer(dir.filePath(u"missing"_s)).pronounce(words), nothing);
    EXPECT_EQ(EspeakPronouncer(u"false"_s).pronounce(words), nothing);
    EXPECT_EQ(EspeakPronouncer(hanging, 300).pronounce(words), nothing);
    EXPECT_TRUE(EspeakPronouncer().pronounce({}).isEmpty());
}

} // namespace
} // namespace pemroy
