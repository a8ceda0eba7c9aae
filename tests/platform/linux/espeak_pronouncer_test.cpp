#include "platform/linux/espeak_pronouncer.h"

#include "platform/linux/cmu_phone_mapping.h"
#include "support/log_lines.h"
#include "support/scaled_time.h"
#include "support/scoped_platform.h"
#include "support/skip_unless_ci.h"

#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

namespace pemroy {
namespace {

using namespace Qt::StringLiterals;

bool hasEspeak() {
    return !QStandardPaths::findExecutable(u"espeak-ng"_s).isEmpty();
}

// Words the model's dictionary lacks, as the recogniser is taught them: many in one run of the
// program, so the lines of its answer must stay with their words, also around a word it says
// nothing for, and around one it answers with two lines (an ellipsis inside a word, a word of
// hundreds of letters), which costs only that word.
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
        {u"wait...what"_s, std::nullopt},
        {u"k8s"_s, u"K EY EY T Z"_s},
        {QString(800, u'a'), std::nullopt},
        {u"Redis"_s, u"R IH D IY Z"_s},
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
        ASSERT_EQ(phones.has_value(), cases[i].phones.has_value())
            << words[i].left(40).toStdString();
        if (phones) {
            EXPECT_EQ(phones->join(u' '), *cases[i].phones) << words[i].left(40).toStdString();
        }
    }
}

// A stand-in for the program in `dir`, running the shell script `body`.
QString scriptIn(const QTemporaryDir& dir, const QString& name, const QByteArray& body) {
    const QString path = dir.filePath(name);
    QFile script(path);
    if (script.open(QIODevice::WriteOnly)) {
        script.write("#!/bin/sh\n" + body);
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::ExeOwner);
    }
    return path;
}

// A program that is missing, fails or hangs costs the words their pronunciation, nothing more.
TEST(EspeakPronouncerTest, AProgramThatDoesNotAnswerGivesNothing) {
    const QTemporaryDir dir;
    const QString hanging = scriptIn(dir, u"hanging"_s, "exec sleep 30\n");

    const QStringList words = {u"Kubernetes"_s, u"Nginx"_s};
    const QList<std::optional<QStringList>> nothing(words.size());
    EXPECT_EQ(EspeakPronouncer(dir.filePath(u"missing"_s)).pronounce(words), nothing);
    EXPECT_EQ(EspeakPronouncer(u"false"_s).pronounce(words), nothing);
    EXPECT_EQ(EspeakPronouncer(hanging, 300).pronounce(words), nothing);
    EXPECT_TRUE(EspeakPronouncer().pronounce({}).isEmpty());
}

// Every word's line is "x_<word>", but for words the stand-in answers with two lines or fails
// on: each costs only itself, and the log says how many were left out and why.
TEST(EspeakPronouncerTest, AWordTheProgramCannotAnswerCostsOnlyItself) {
    const test::ScopedPlatform platform;
    const QTemporaryDir dir;
    const QString program = scriptIn(dir, u"picky"_s,
                                     "while IFS= read -r word; do\n"
                                     "  case \"$word\" in\n"
                                     "    split) echo x_sp; echo x_lit ;;\n"
                                     "    crash) exit 3 ;;\n"
                                     "    *) echo \"x_$word\" ;;\n"
                                     "  esac\n"
                                     "done\n");
    struct Case {
        QString word;
        std::optional<QStringList> phonemes;
    };
    const std::vector<Case> cases = {
        {u"one"_s, QStringList{u"x"_s, u"one"_s}},     {u"split"_s, std::nullopt},
        {u"two"_s, QStringList{u"x"_s, u"two"_s}},     {u"crash"_s, std::nullopt},
        {u"three"_s, QStringList{u"x"_s, u"three"_s}}, {u"split"_s, std::nullopt},
        {u"four"_s, QStringList{u"x"_s, u"four"_s}},
    };
    QStringList words;
    for (const Case& c : cases) {
        words.append(c.word);
    }
    const QList<std::optional<QStringList>> phonemes = EspeakPronouncer(program).pronounce(words);
    ASSERT_EQ(phonemes.size(), words.size());
    for (qsizetype i = 0; i < words.size(); ++i) {
        EXPECT_EQ(phonemes[i], cases[i].phonemes) << i << " " << words[i].toStdString();
    }
    EXPECT_EQ(test::loggedLineCount(u"answered 2 of 7 words with other than one line"_s, 10), 1);
    EXPECT_EQ(test::loggedLineCount(u"failed on 1 of 7 words"_s, 10), 1);
}

// Thousands of words are spelled in batches, each within the time a run is allowed, where one
// run of them all would take longer (the stand-in takes 2 ms a word, as espeak-ng does on a
// loaded machine).
TEST(EspeakPronouncerTest, ALongListIsSpelledInBatchesEachWithinItsTime) {
    const QTemporaryDir dir;
    // The stand-in's work and the limit stretch alike with the machine's load: a batch takes
    // half the limit, the whole list one and a half times it.
    const QByteArray perWord_s = QByteArray::number(0.002 * test::timeFactor());
    const QString program = scriptIn(dir, u"slow"_s,
                                     "count=0\n"
                                     "while IFS= read -r word; do\n"
                                     "  count=$((count + 1)); echo \"x_$word\"\n"
                                     "done\n"
                                     "exec sleep \"$(awk -v n=$count 'BEGIN { print n * " +
                                         perWord_s + " }')\"\n");
    QStringList words;
    for (int i = 0; i < 3 * int(EspeakPronouncer::kBatchWords); ++i) {
        words.append(u"w%1"_s.arg(i));
    }
    const QList<std::optional<QStringList>> phonemes =
        EspeakPronouncer(program, test::scaled(2 * int(EspeakPronouncer::kBatchWords) * 2))
            .pronounce(words);
    ASSERT_EQ(phonemes.size(), words.size());
    const qsizetype spelled = std::count_if(phonemes.cbegin(), phonemes.cend(),
                                            [](const auto& word) { return word.has_value(); });
    EXPECT_EQ(spelled, words.size());
    EXPECT_EQ(phonemes.back(), (QStringList{u"x"_s, words.back()}));
}

// A caller that gives up (the program quits) does not wait for the program's time to be up.
TEST(EspeakPronouncerTest, StopsAtOnceWhenItsCallerGivesUp) {
    const QTemporaryDir dir;
    const QString hanging = scriptIn(dir, u"hanging"_s, "exec sleep 60\n");
    std::atomic<bool> stopped = false;
    const EspeakPronouncer pronouncer(hanging, 60000, [&stopped] { return stopped.load(); });
    std::thread stopper([&stopped] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        stopped = true;
    });
    QElapsedTimer elapsed;
    elapsed.start();
    const QList<std::optional<QStringList>> nothing(2);
    EXPECT_EQ(pronouncer.pronounce({u"Kubernetes"_s, u"Nginx"_s}), nothing);
    EXPECT_LT(elapsed.elapsed(), 20000);
    stopper.join();
}

} // namespace
} // namespace pemroy
