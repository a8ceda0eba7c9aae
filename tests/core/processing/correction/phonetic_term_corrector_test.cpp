/*
 * Checks how words in dictated text are swapped for vocabulary terms that sound like them. A
 * vocabulary is first turned into terms paired with a normalised reading key, and text is then
 * corrected by comparing the keys of its words with those terms. The tests follow that path from
 * key to term to corrected text, and spend much of their effort on words that must stay as they
 * are. The last one applies the same correction to a whole recognition result, where segments and
 * confidence have to stay consistent with the new text. Each test that needs word splitting,
 * readings or the log builds its own scoped platform.
 */
#include "core/processing/correction/phonetic_term_corrector.h"

#include "platform/support/log_store.h"
#include "support/scoped_platform.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace pemroy {
namespace {

TEST(PhoneticTermCorrectorTest, NormalisesReadingsThatSoundAlikeToOneKey) {
    struct Case {
        const char* name;
        QString reading;
        QString expected;
    };
    // The key folds sounds that are easily confused into one spelling: sh becomes s, ch and ts
    // become t, j becomes z, v becomes b, l becomes r, f becomes h and q becomes k. Coffee shows
    // two steps together: f turns into h, and the doubled letters shrink, which gives cohe.
    // Characters left over after folding width, case and accents are dropped, spaces included.
    const std::vector<Case> cases = {
        {"merged sounds in table order", QStringLiteral("shachitsujivlfq"),
         QStringLiteral("satituzibrhk")},
        {"diacritics and long vowels", QStringLiteral("Tōkyō kōhī"), QStringLiteral("tokyokohi")},
        {"width and case", QStringLiteral("ＪＥＩＳＯＮ"), QStringLiteral("zeison")},
        {"doubled letters collapse", QStringLiteral("coffee"), QStringLiteral("cohe")},
        {"only ASCII letters and digits stay", QStringLiteral("C++ 2.0 東京"),
         QStringLiteral("c20")},
        {"empty", QString(), QString()},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PhoneticTermCorrector::normalizeReading(c.reading), c.expected) << c.name;
    }
    // Both sides reduce to zeison, one through j becoming z and the other through the double s
    // collapsing.
    EXPECT_EQ(PhoneticTermCorrector::normalizeReading(QStringLiteral("jeison")),
              PhoneticTermCorrector::normalizeReading(QStringLiteral("zeisson")));
}

TEST(PhoneticTermCorrectorTest, BuildsTermsWithLongEnoughReadings) {
    test::ScopedPlatform platform;
    const QList<PhoneticTerm> terms = PhoneticTermCorrector::makeTerms(
        {QStringLiteral("React"), QStringLiteral("Go"), QStringLiteral("ジェイソン"),
         QStringLiteral("東京タワー"), QStringLiteral("Vue"), QStringLiteral("React"),
         QStringLiteral("한국어")},
        *platform->naturalLanguage);
    // Go and Vue are left out because their keys are too short to match reliably, and the Korean
    // word yields no term. Order is kept and React appears twice, so duplicates in the vocabulary
    // are not merged at this stage.
    EXPECT_EQ(terms, (QList<PhoneticTerm>{
                         {QStringLiteral("React"), QStringLiteral("react")},
                         {QStringLiteral("ジェイソン"), QStringLiteral("zeison")},
                         {QStringLiteral("東京タワー"), QStringLiteral("toukyoutawa")},
                         {QStringLiteral("React"), QStringLiteral("react")},
                     }));
}

TEST(PhoneticTermCorrectorTest, ReplacesWordsThatReadLikeExactlyOneTerm) {
    test::ScopedPlatform platform;
    struct Case {
        const char* name;
        QStringList vocabulary;
        QString text;
        QString expected;
    };
    // A word is replaced when one term is closest and close enough. Reactz is one letter from both
    // Reactx and Reacty, so the tie leaves it alone until an exact third term breaks it. Keys
    // decide the length, not the spelling: reach becomes reat and shift becomes siht, four letters
    // each, one short of react and swiht. In the e-mail case the address stays while the bare word
    // after it is corrected, so protection covers the span and not the whole text.
    const std::vector<Case> cases = {
        {"letter case only",
         {QStringLiteral("React")},
         QStringLiteral("I use react daily"),
         QStringLiteral("I use React daily")},
        {"one letter off a five-letter key",
         {QStringLiteral("React")},
         QStringLiteral("Reakt hooks"),
         QStringLiteral("React hooks")},
        {"katakana without its long vowel",
         {QStringLiteral("テンソルフロー")},
         QStringLiteral("テンソルフロを使う"),
         QStringLiteral("テンソルフローを使う")},
        {"already written as the term",
         {QStringLiteral("React")},
         QStringLiteral("React and React"),
         QStringLiteral("React and React")},
        {"two terms equally close",
         {QStringLiteral("Reactx"), QStringLiteral("Reacty")},
         QStringLiteral("reactz"),
         QStringLiteral("reactz")},
        {"a closer third term wins",
         {QStringLiteral("Reactx"), QStringLiteral("Reacty"), QStringLiteral("Reactz")},
         QStringLiteral("reactz"),
         QStringLiteral("Reactz")},
        {"below the threshold",
         {QStringLiteral("Kubernetes")},
         QStringLiteral("Kubrick"),
         QStringLiteral("Kubrick")},
        // A short dictated word would match a longer term by one letter.
        {"short word near a term",
         {QStringLiteral("React")},
         QStringLiteral("I can reach you"),
         QStringLiteral("I can reach you")},
        {"short word near another term",
         {QStringLiteral("Swift")},
         QStringLiteral("shift the work"),
         QStringLiteral("shift the work")},
        {"inside a link",
         {QStringLiteral("Kubernetes")},
         QStringLiteral("see https://kubernetes.io now"),
         QStringLiteral("see https://kubernetes.io now")},
        {"inside an e-mail address",
         {QStringLiteral("Kubernetes")},
         QStringLiteral("mail kubernetes@example.com or kubernetes"),
         QStringLiteral("mail kubernetes@example.com or Kubernetes")},
        {"inside a file path",
         {QStringLiteral("Kubernetes")},
         QStringLiteral("edit docs/kubernetes.md"),
         QStringLiteral("edit docs/kubernetes.md")},
        {"no terms", {}, QStringLiteral("react"), QStringLiteral("react")},
        {"empty text", {QStringLiteral("React")}, QString(), QString()},
    };
    for (const Case& c : cases) {
        const QList<PhoneticTerm> terms =
            PhoneticTermCorrector::makeTerms(c.vocabulary, *platform->naturalLanguage);
        EXPECT_EQ(PhoneticTermCorrector::apply(terms, c.text, *platform->naturalLanguage),
                  c.expected)
            << c.name;
    }
}

// Words of the language that merely read like a term stay as the recogniser wrote them: an
// inflected form of the word the term is named after, another word one sound away.
TEST(PhoneticTermCorrectorTest, LeavesOrdinaryWordsThatReadLikeATerm) {
    test::ScopedPlatform platform;
    struct Case {
        const char* name;
        QStringList vocabulary;
        QString text;
    };
    // Closeness of keys alone must not be enough to replace a word. Reacts and redact are each one
    // letter longer than react. Least becomes reast, one letter from react, which is the same
    // distance as the reakt that does get replaced. Selling becomes sering and sharing becomes
    // saring, each one letter from spring. A looser rule for these would also have to keep the
    // replacements in the test above working.
    const std::vector<Case> cases = {
        {"inflected form of the term's word",
         {QStringLiteral("React")},
         QStringLiteral("the acid reacts with water")},
        {"another word with one sound more",
         {QStringLiteral("React")},
         QStringLiteral("please redact the names")},
        {"another word with one sound changed",
         {QStringLiteral("React")},
         QStringLiteral("at least once")},
        {"derived word", {QStringLiteral("Electron")}, QStringLiteral("in electronic form")},
        {"other consonants", {QStringLiteral("Spring")}, QStringLiteral("selling and sharing")},
    };
    for (const Case& c : cases) {
        const QList<PhoneticTerm> terms =
            PhoneticTermCorrector::makeTerms(c.vocabulary, *platform->naturalLanguage);
        EXPECT_EQ(
            PhoneticTermCorrector::apply(terms, c.text, *platform->naturalLanguage).toStdString(),
            c.text.toStdString())
            << c.name;
    }
}

QString testDataPath(const QString& name) {
    // The macro has to expand to a string literal, because it is joined to the slash at compile
    // time.
    return QStringLiteral(PEMROY_TEST_DATA_DIR "/") + name;
}

QStringList wordsOf(const QString& text) {
    // Matches runs of ASCII letters, so digits, punctuation and apostrophes split words: don't
    // gives don and t. Being static, the pattern is compiled once.
    static const QRegularExpression kWord(QStringLiteral("[A-Za-z]+"));
    QStringList words;
    QRegularExpressionMatchIterator matches = kWord.globalMatch(text);
    while (matches.hasNext()) {
        words.append(matches.next().captured());
    }
    return words;
}

// Prose that nobody here wrote, with a vocabulary of terms that developers dictate: none of
// its words is a misheard term, so every word the corrector changes is a mistake.
TEST(PhoneticTermCorrectorTest, ChangesNoWordOfOrdinaryProse) {
    test::ScopedPlatform platform;
    QFile file(testDataPath(QStringLiteral("GPL-3")));
    // An unopened file would read as empty prose, in which no word can change, and the test would
    // pass without checking anything.
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << qPrintable(file.fileName());
    const QString prose = QString::fromUtf8(file.readAll());
    const QList<PhoneticTerm> terms = PhoneticTermCorrector::makeTerms(
        {
            "React",     "Kubernetes", "GitHub",        "PostgreSQL", "TypeScript", "JavaScript",
            "Python",    "Docker",     "Angular",       "Redis",      "MongoDB",    "GraphQL",
            "Terraform", "Jenkins",    "Ansible",       "Django",     "Webpack",    "Kotlin",
            "Swift",     "Golang",     "Elasticsearch", "Nginx",      "Laravel",    "Svelte",
            "Redux",     "Firebase",   "Tailwind",      "Kafka",      "Grafana",    "Prometheus",
        },
        *platform->naturalLanguage);
    // A term dropped for lack of a usable key would quietly weaken the test, so all 30 must be
    // present.
    ASSERT_EQ(terms.size(), 30);

    const QStringList before = wordsOf(prose);
    const QStringList after =
        wordsOf(PhoneticTermCorrector::apply(terms, prose, *platform->naturalLanguage));
    // The words are compared by position, which works because a replacement here puts one ASCII
    // word in place of another. If words were merged or split, the pairs would shift and the loop
    // could read past the end of the shorter list.
    ASSERT_EQ(after.size(), before.size());
    QStringList changed;
    for (qsizetype i = 0; i < before.size(); ++i) {
        if (after[i] != before[i]) {
            changed.append(before[i] + QStringLiteral(" -> ") + after[i]);
        }
    }
    EXPECT_TRUE(changed.isEmpty())
        << changed.size() << " words changed: " << qPrintable(changed.join(QStringLiteral(", ")));
}

// The dictated word and the vocabulary term are the user's own: the line keeps the measures
// and redacts both.
TEST(PhoneticTermCorrectorTest, LogsTheClosestTermWhenAskedWithoutTheWords) {
    test::ScopedPlatform platform;
    const QList<PhoneticTerm> terms =
        PhoneticTermCorrector::makeTerms({QStringLiteral("React")}, *platform->naturalLanguage);
    // The last argument asks for the match details to be logged; the corrected text itself is not
    // needed here.
    PhoneticTermCorrector::apply(terms, QStringLiteral("reakt"), *platform->naturalLanguage, true);
    const QStringList lines = platform->logStore->recentLines(5);
    const QString joined = lines.join(u'\n');
    // One of five letters differs between reakt and react, so the similarity is 4/5 = 0.800. That
    // equals the threshold and still replaces, so the comparison includes the limit.
    EXPECT_TRUE(joined.contains(
        QStringLiteral("PhoneticMatch token=<private> tokenKey=<private> bestTerm=<private> "
                       "bestKey=<private> similarity=0.800 threshold=0.80 verdict=replace")))
        << qPrintable(joined);
    // Ignoring case makes this cover the term React and its key react as well as the dictated
    // word, in all of the fetched lines.
    EXPECT_FALSE(joined.contains(QStringLiteral("reakt"), Qt::CaseInsensitive));
    EXPECT_FALSE(joined.contains(QStringLiteral("react"), Qt::CaseInsensitive));
    // The summary counts replacements, and the text had one word to replace.
    EXPECT_TRUE(joined.contains(QStringLiteral("フォネティック補正を適用 count=1")))
        << qPrintable(joined);
}

TEST(PhoneticTermCorrectorTest, CorrectsRecognitionResultsSegmentBySegment) {
    test::ScopedPlatform platform;
    const QList<PhoneticTerm> terms =
        PhoneticTermCorrector::makeTerms({QStringLiteral("React")}, *platform->naturalLanguage);
    // The two segment texts join to exactly the text of the result below, which is what lets the
    // correction work segment by segment.
    const TranscriptionSegment first{QStringLiteral("I like "),
                                     TranscriptionTimeRange{0, 1},
                                     {QStringLiteral("I liked ")},
                                     {{QStringLiteral("I like "), 0, 7, 0.9, std::nullopt}}};
    const TranscriptionSegment second{QStringLiteral("react"),
                                      TranscriptionTimeRange{1, 2},
                                      {QStringLiteral("rack")},
                                      {{QStringLiteral("react"), 0, 5, 0.2, std::nullopt}}};
    const TranscriptionResult result{QStringLiteral("I like react"),
                                     QStringLiteral("en-US"),
                                     1200,
                                     QStringLiteral("apple"),
                                     0.6,
                                     {first, second}};

    EXPECT_EQ(
        PhoneticTermCorrector::apply(QList<PhoneticTerm>(), result, *platform->naturalLanguage),
        result);

    const TranscriptionResult corrected =
        PhoneticTermCorrector::apply(terms, result, *platform->naturalLanguage);
    EXPECT_EQ(corrected.text, QStringLiteral("I like React"));
    ASSERT_EQ(corrected.segments.size(), 2);
    EXPECT_EQ(corrected.segments[0], first);
    // The changed segment keeps its time range but loses its alternatives and its detailed
    // entries, since they describe the old wording.
    EXPECT_EQ(
        corrected.segments[1],
        (TranscriptionSegment{QStringLiteral("React"), TranscriptionTimeRange{1, 2}, {}, {}}));
    // The 0.2 went away with the entries of the changed segment, so the confidence comes from the
    // remaining 0.9 and not from the 0.6 of the input.
    EXPECT_EQ(corrected.confidence, 0.9);
    EXPECT_EQ(corrected.language, result.language);
    EXPECT_EQ(corrected.durationMs, result.durationMs);
    EXPECT_EQ(corrected.provider, result.provider);

    TranscriptionResult unsegmented = result;
    unsegmented.text = QStringLiteral("I really like react");
    const TranscriptionResult whole =
        PhoneticTermCorrector::apply(terms, unsegmented, *platform->naturalLanguage);
    EXPECT_EQ(whole.text, QStringLiteral("I really like React"));
    EXPECT_TRUE(whole.segments.isEmpty());
    EXPECT_EQ(whole.confidence, std::nullopt);

    // With no segments and no matching word the result comes back equal, its confidence of 0.5
    // included.
    const TranscriptionResult untouched{QStringLiteral("nothing here"), {}, 0, {}, 0.5, {}};
    EXPECT_EQ(PhoneticTermCorrector::apply(terms, untouched, *platform->naturalLanguage),
              untouched);
}

} // namespace
} // namespace pemroy
