#pragma once

#include <QString>

namespace pemroy {

// The cleaning of every piece of data that goes into the vocabulary-suggestion prompt, so that
// no piece can close a tag or break a line of the prompt.
class HistorySuggestionPromptData {
public:
    HistorySuggestionPromptData() = delete;

    static constexpr int kRequestCap = 800;
    static constexpr int kAppNameCap = 160;
    static constexpr int kAppIdentifierCap = 160;
    static constexpr int kHistoryTextCap = 260;
    static constexpr int kVocabularyTermCap = 64;
    static constexpr int kRationaleCap = 240;

    // Line and paragraph separators, control and format characters become spaces; "&", "<"
    // and ">" their full-width forms; then the text is trimmed and cut to its first
    // `maximumCharacters` user-perceived characters.
    static QString sanitize(const QString& text, int maximumCharacters);
};

} // namespace pemroy
