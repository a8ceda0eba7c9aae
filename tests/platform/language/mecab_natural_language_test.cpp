/*
 * Runs the tokenizer over Japanese and other text and checks where its tokens fall, how they are
 * spelled in Latin letters, which are marked as guessed and which ranges are tagged as names.
 * Tokens hold a start and a length into the text, so surfaces cuts the words back out of it.
 * Joined wordBoundary pieces must give the input again, which shows up lost, repeated or misplaced
 * text. The expected readings and cuts rest on the installed dictionary, so the fixture demands
 * one first.
 */
#include "platform/language/mecab_natural_language.h"

#include <gtest/gtest.h>

namespace pemroy {
namespace {

const QString kJapanese = QStringLiteral("ja_JP");

QString transcriptionOf(const QList<LinguisticToken>& tokens) {
    QString result;
    for (const LinguisticToken& token : tokens) {
        result += token.latinTranscription.value_or(QStringLiteral("<none>"));
    }
    return result;
}

QStringList surfaces(const QString& text, const QList<LinguisticToken>& tokens) {
    QStringList result;
    for (const LinguisticToken& token : tokens) {
        result.append(text.mid(token.start, token.length));
    }
    return result;
}

class MecabNaturalLanguageTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so a missing dictionary gives
        // this message instead of a row of wrong readings.
        ASSERT_TRUE(language.hasJapaneseDictionary())
            << "the Japanese dictionary of scripts/bootstrap is not installed";
    }
    MecabNaturalLanguage language;
};

TEST_F(MecabNaturalLanguageTest, ReadsJapaneseWordsInLatinLetters) {
    struct Case {
        const char* name;
        QString text;
        QString expected;
    };
    // Readings follow the kana as written, not as spoken: は stays ha and きょう gives kyou, without a
    // macron. を still gives o, so React18を使う becomes React18, o, tsukau. Full-width letters come
    // out as plain ASCII.
    const std::vector<Case> cases = {
        {"unknown katakana name", QStringLiteral("ジェイソン"), QStringLiteral("jeison")},
        {"kanji words by their reading", QStringLiteral("今日はいい天気"),
         QStringLiteral("kyouhaiitenki")},
        {"the same words in kana", QStringLiteral("きょうはいいてんき"),
         QStringLiteral("kyouhaiitenki")},
        {"Latin word and digits keep their letters", QStringLiteral("React18を使う"),
         QStringLiteral("React18otsukau")},
        {"full-width Latin letters", QStringLiteral("ＡＢＣ"), QStringLiteral("ABC")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(transcriptionOf(language.tokens(c.text, kJapanese, TokenUnit::word)), c.expected)
            << c.name;
    }
}

TEST_F(MecabNaturalLanguageTest, WordUnitsSkipSpacesAndPunctuationThatBoundaryUnitsCover) {
    const QString text = QStringLiteral("東京、 タワー。");
    const QList<LinguisticToken> words = language.tokens(text, kJapanese, TokenUnit::word);
    EXPECT_EQ(surfaces(text, words),
              (QStringList{QStringLiteral("東京"), QStringLiteral("タワー")}));

    const QList<LinguisticToken> pieces = language.tokens(text, kJapanese, TokenUnit::wordBoundary);
    EXPECT_EQ(surfaces(text, pieces).join(QString()), text);
    // The comma's transcription must be present and empty. An optional without a value does not
    // equal QString(), so a missing one fails here.
    for (const LinguisticToken& piece : pieces) {
        if (text.mid(piece.start, piece.length) == QStringLiteral("、")) {
            EXPECT_EQ(piece.latinTranscription, QString());
        }
    }
}

TEST_F(MecabNaturalLanguageTest, OtherLanguagesUseTheirWordBreaks) {
    const QString text = QStringLiteral("Hello, wonderful world.");
    EXPECT_EQ(surfaces(text, language.tokens(text, QStringLiteral("en_US"), TokenUnit::word)),
              (QStringList{QStringLiteral("Hello"), QStringLiteral("wonderful"),
                           QStringLiteral("world")}));
    // An empty locale must work too, and its boundary pieces still cover the spaces and
    // punctuation.
    EXPECT_EQ(
        surfaces(text, language.tokens(text, QString(), TokenUnit::wordBoundary)).join(QString()),
        text);
}

TEST_F(MecabNaturalLanguageTest, MarksWordsTheDictionaryLacksAsGuessed) {
    struct Case {
        const char* name;
        QString text;
        QStringList guessed; // the words not in the dictionary, in order
    };
    // The edges of a guessed token need not be those of the unknown word: ぇいそんを leaves out the じ
    // before it and takes in the particle を after it.
    const std::vector<Case> cases = {
        {"dictionary words", QStringLiteral("あいさつをする"), {}},
        {"a lone kana after a word", QStringLiteral("かいぎ"), {QStringLiteral("ぎ")}},
        {"an unknown kana word cut with its neighbours",
         QStringLiteral("この関数はじぇいそんを返す"),
         {QStringLiteral("ぇいそんを")}},
        {"an unknown katakana name",
         QStringLiteral("ギットハブにプッシュする"),
         {QStringLiteral("ギットハブ")}},
    };
    for (const Case& c : cases) {
        QStringList guessed;
        for (const LinguisticToken& token : language.tokens(c.text, kJapanese, TokenUnit::word)) {
            if (token.guessed) {
                guessed.append(c.text.mid(token.start, token.length));
            }
        }
        EXPECT_EQ(guessed, c.guessed) << c.name;
    }
    for (const LinguisticToken& token :
         language.tokens(QStringLiteral("Hello world"), QStringLiteral("en_US"), TokenUnit::word)) {
        EXPECT_FALSE(token.guessed) << "word breaks without a dictionary guess nothing";
    }
}

// A long transcript is read a few sentences at a time: every sentence of it must come out as it
// does on its own, at its own place, with nothing lost or read twice where two pieces meet.
TEST_F(MecabNaturalLanguageTest, ReadsALongTextAsItsSentencesAlone) {
    // The sentences end in different ways, with 。, ？, ！ and a line feed, so the long text offers
    // each of these as a place to break.
    const QStringList sentences = {
        QStringLiteral("田中さんは東京の会議であいさつをしました。"),
        QStringLiteral("この関数はじぇいそんを返すのでしょうか？"),
        QStringLiteral("あいだに試合がありました！"),
        QStringLiteral("明日の午後にまた話しましょう\n"),
    };
    QString text;
    QList<LinguisticToken> expected;
    qsizetype names = 0;
    while (text.toUtf8().size() < 100 * 1024) {
        for (const QString& sentence : sentences) {
            for (LinguisticToken token :
                 language.tokens(sentence, kJapanese, TokenUnit::wordBoundary)) {
                // A lone sentence counts from its own start, and text does not hold it yet, so
                // text.size() is the place it will take. The first sentence has 21 characters, so
                // a token at 0 in the second is expected at 21. Appending the sentence before this
                // loop would shift every token too far.
                token.start += text.size();
                expected.append(token);
            }
            names += language.nameTags(sentence).size();
            text += sentence;
        }
    }
    const QList<LinguisticToken> tokens = language.tokens(text, kJapanese, TokenUnit::wordBoundary);
    EXPECT_EQ(surfaces(text, tokens).join(QString()), text);
    // The loop below indexes both lists by the same i, so their sizes must agree before it starts.
    ASSERT_EQ(tokens.size(), expected.size());
    for (qsizetype i = 0; i < tokens.size(); ++i) {
        ASSERT_EQ(tokens[i], expected[i])
            << "token " << i << ": " << text.mid(tokens[i].start, tokens[i].length).toStdString();
    }
    // A name lost or read twice where two pieces meet would change this count.
    EXPECT_EQ(language.nameTags(text).size(), names);

    // Without a sentence end to break at, the text is read whole.
    const QString unbroken = QStringLiteral("あいさつ").repeated(8 * 1024);
    // あいさつ takes 12 bytes in UTF-8, so the 8,192 copies make 98,304 bytes without one sentence
    // end.
    EXPECT_EQ(surfaces(unbroken, language.tokens(unbroken, kJapanese, TokenUnit::wordBoundary))
                  .join(QString()),
              unbroken);
}

TEST_F(MecabNaturalLanguageTest, TagsDictionaryNamesOnly) {
    const QString text = QStringLiteral("田中さんは東京のトヨタでHelloと言った");
    QStringList found;
    for (const NameTagRange& tag : language.nameTags(text)) {
        found.append(text.mid(tag.start, tag.length) + QLatin1Char(':') +
                     QString::number(static_cast<int>(tag.tag)));
    }
    // Tags are compared by the integer values of their enumerators, so renumbering the enum
    // changes these strings. Hello gets no tag.
    EXPECT_EQ(found, (QStringList{QStringLiteral("田中:0"), QStringLiteral("東京:1"),
                                  QStringLiteral("トヨタ:2")}));
}

TEST_F(MecabNaturalLanguageTest, AwkwardTextKeepsPositionsInsideTheText) {
    struct Case {
        const char* name;
        QString text;
    };
    // These are texts where byte offsets and QString positions easily drift apart: a lone
    // surrogate has no valid UTF-8 form, a NUL ends a C string, and 😀 is two QChars but four UTF-8
    // bytes. The long text has 99,000 characters, 9 for each copy.
    const std::vector<Case> cases = {
        {"empty", QString()},
        {"lone surrogates",
         QStringLiteral("東京") + QChar(0xD800) + QStringLiteral("タワー") + QChar(0xDC00)},
        {"NUL inside", QStringLiteral("東京") + QChar(0) + QStringLiteral("タワー")},
        {"emoji and mixed scripts", QStringLiteral("😀東京Towerタワー한국어")},
        {"long text", QStringLiteral("東京タワーへ行く。").repeated(11'000)},
    };
    for (const Case& c : cases) {
        for (const QString& locale : {kJapanese, QStringLiteral("en_US")}) {
            const QList<LinguisticToken> pieces =
                language.tokens(c.text, locale, TokenUnit::wordBoundary);
            EXPECT_EQ(surfaces(c.text, pieces).join(QString()), c.text) << c.name;
        }
        // The end is checked directly because QString::mid would quietly shorten a range that runs
        // past the text.
        for (const NameTagRange& tag : language.nameTags(c.text)) {
            EXPECT_LE(tag.end(), c.text.size()) << c.name;
        }
    }
}

} // namespace
} // namespace pemroy
