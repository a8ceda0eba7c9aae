#pragma once

#include <QString>
#include <QStringList>

namespace pemroy {

// Breaks a long dictation that came out as one block into paragraphs of about three
// sentences, without removing or changing a single character of it.
class ParagraphFormatter {
public:
    ParagraphFormatter() = delete;

    // The text with paragraphs separated by two line feeds; unchanged when it is shorter than
    // 100 characters, already has a line feed, or has fewer than 4 sentences.
    static QString paragraphed(const QString& text);

    // The sentences of a text, whose concatenation is the text. A sentence ends at 。！？!?
    // with the closing quotes, brackets and further terminators right after it; nothing ends
    // inside brackets, and an ASCII full stop ends nothing (it is a decimal point as often).
    static QStringList splitIntoSentences(const QString& text);
};

} // namespace pemroy
