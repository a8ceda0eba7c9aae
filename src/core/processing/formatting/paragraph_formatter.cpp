/*
 * Splits a long single block of text into sentences and joins them again as evenly sized
 * paragraphs. paragraphed first rules out short or already broken text, then relies on
 * splitIntoSentences returning pieces that add up to the input, so only the breaks between
 * paragraphs are new.
 */
#include "core/processing/formatting/paragraph_formatter.h"

#include "core/text/text_measure.h"

#include <vector>

namespace pemroy {
namespace {

constexpr int kMinimumCharacters = 100;
constexpr int kMinimumSentences = 4;
constexpr int kSentencesPerParagraph = 3;

bool isTerminator(QStringView c) {
    return c == u'。' || c == u'！' || c == u'？' || c == u'!' || c == u'?';
}

bool isTrailingCloser(QStringView c) {
    return c == u'」' || c == u'』' || c == u'）' || c == u')' || c == u'”' || c == u'"' ||
           c == u'\'';
}

// The closing bracket of an opening one, or 0.
char16_t closingBracket(QStringView c) {
    if (c.size() != 1) {
        return 0;
    }
    switch (c.front().unicode()) {
    case u'「':
        return u'」';
    case u'『':
        return u'』';
    case u'（':
        return u'）';
    case u'(':
        return u')';
    default:
        return 0;
    }
}

} // namespace

QStringList ParagraphFormatter::splitIntoSentences(const QString& text) {
    QStringList sentences;
    const QList<qsizetype> bounds = text::characterBoundaries(text);
    // There is one more boundary than there are characters, so bounds[i + 1] is valid for each i
    // below count.
    const qsizetype count = bounds.size() - 1;
    const auto character = [&](qsizetype i) {
        return QStringView(text).mid(bounds[i], bounds[i + 1] - bounds[i]);
    };
    std::vector<char16_t> expectedClosers;
    qsizetype sentenceStart = 0;
    for (qsizetype i = 0; i < count; ++i) {
        const QStringView c = character(i);
        if (const char16_t closer = closingBracket(c); closer != 0) {
            expectedClosers.push_back(closer);
            continue;
        }
        // Only the innermost expected closer ends a bracket, so a bracket left open keeps the rest
        // of the text in one sentence.
        if (!expectedClosers.empty()) {
            if (c.size() == 1 && c.front() == expectedClosers.back()) {
                expectedClosers.pop_back();
            }
            continue;
        }
        if (!isTerminator(c)) {
            continue;
        }
        // Takes in what follows the terminator, so "！？" does not produce a second sentence made of
        // "？" alone.
        while (i + 1 < count &&
               (isTrailingCloser(character(i + 1)) || isTerminator(character(i + 1)))) {
            ++i;
        }
        sentences.append(text.mid(bounds[sentenceStart], bounds[i + 1] - bounds[sentenceStart]));
        sentenceStart = i + 1;
    }
    // Text after the last terminator becomes a final sentence, so nothing is lost.
    if (sentenceStart < count) {
        sentences.append(text.mid(bounds[sentenceStart]));
    }
    return sentences;
}

QString ParagraphFormatter::paragraphed(const QString& text) {
    if (text::characterCount(text) < kMinimumCharacters || text.contains(u'\n')) {
        return text;
    }
    const QStringList sentences = splitIntoSentences(text);
    const qsizetype n = sentences.size();
    if (n < kMinimumSentences) {
        return text;
    }
    // Rounds up, then spreads the remainder over the first paragraphs: 7 sentences give 3
    // paragraphs of 3, 2 and 2, and 4 give two of 2, so no single sentence is left over.
    const qsizetype paragraphs = (n + kSentencesPerParagraph - 1) / kSentencesPerParagraph;
    QStringList joined;
    qsizetype next = 0;
    for (qsizetype p = 0; p < paragraphs; ++p) {
        const qsizetype size = n / paragraphs + (p < n % paragraphs ? 1 : 0);
        joined.append(sentences.mid(next, size).join(QString()));
        next += size;
    }
    return joined.join(QStringLiteral("\n\n"));
}

} // namespace pemroy
