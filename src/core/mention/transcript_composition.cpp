/*
 * Renders a recording's speech and file mentions, held as one ordered list of variants, into a
 * single line of text. Replacement texts are matched to speech elements by speech index, which
 * counts blank speech too, so the counting must happen before blank text is left out. Mentions go
 * through renderMention(), which may yield nothing, and empty parts are dropped before joining so
 * that no double spaces arise.
 */
#include "core/mention/transcript_composition.h"

#include "core/mention/control_characters.h"
#include "core/text/text_measure.h"

namespace pemroy {
namespace {

QString formatted(const FileMention& mention, MentionInsertFormat format) {
    switch (format) {
    case MentionInsertFormat::atRelativePath:
        return QLatin1Char('@') + mention.relativePath;
    case MentionInsertFormat::relativePath:
        return mention.relativePath;
    case MentionInsertFormat::absolutePath:
        break;
    }
    // One trailing slash is removed so that "/repo" and "/repo/" both give "/repo/src/a.cpp"; a
    // root of "/" becomes empty and gives "/src/a.cpp".
    QString root = mention.repositoryPath;
    if (root.endsWith(QLatin1Char('/'))) {
        root.chop(1);
    }
    return root + QLatin1Char('/') + mention.relativePath;
}

} // namespace

QStringList TranscriptComposition::speechTexts() const {
    QStringList texts;
    for (const Element& element : elements) {
        if (const auto* speech = std::get_if<QString>(&element)) {
            texts.append(*speech);
        }
    }
    return texts;
}

QList<FileMention> TranscriptComposition::mentions() const {
    QList<FileMention> found;
    for (const Element& element : elements) {
        if (const auto* mention = std::get_if<FileMention>(&element)) {
            found.append(*mention);
        }
    }
    return found;
}

bool TranscriptComposition::hasMention() const {
    for (const Element& element : elements) {
        if (std::holds_alternative<FileMention>(element)) {
            return true;
        }
    }
    return false;
}

// A mention counts even if render() would later write nothing for it.
bool TranscriptComposition::hasMeaningfulContent() const {
    for (const Element& element : elements) {
        if (const auto* speech = std::get_if<QString>(&element)) {
            if (!text::trimmedWhitespaceAndNewlines(*speech).isEmpty()) {
                return true;
            }
        } else {
            return true;
        }
    }
    return false;
}

QString TranscriptComposition::renderMention(const FileMention& mention,
                                             MentionInsertFormat format) {
    const QString rendered = formatted(mention, format);
    if (!mention::containsControlCharacters(rendered)) {
        return rendered;
    }
    // Only the absolute form has something to fall back to: a line break in the repository's path
    // still leaves a usable relative path, while one in the relative path spoils all three
    // formats.
    if (format == MentionInsertFormat::absolutePath &&
        !mention::containsControlCharacters(mention.relativePath)) {
        return mention.relativePath;
    }
    return QString();
}

QString TranscriptComposition::render(const std::optional<QStringList>& replacingSpeechTexts,
                                      MentionInsertFormat format) const {
    const QStringList own = speechTexts();
    // A list of another length cannot be matched to the elements, so it is ignored as a whole.
    // Either way chosen has one entry per speech element, which keeps the index below in range.
    const QStringList& chosen = replacingSpeechTexts && replacingSpeechTexts->size() == own.size()
                                    ? *replacingSpeechTexts
                                    : own;
    QStringList parts;
    qsizetype speechIndex = 0;
    for (const Element& element : elements) {
        if (std::holds_alternative<QString>(element)) {
            // The index advances for blank speech as well. Speech "fix ", a mention of src/a.cpp
            // and speech " now" give "fix @src/a.cpp now" in the at-relative format.
            const QString trimmed = text::trimmedWhitespaceAndNewlines(chosen[speechIndex++]);
            if (!trimmed.isEmpty()) {
                parts.append(trimmed);
            }
        } else {
            const QString rendered = renderMention(std::get<FileMention>(element), format);
            if (!rendered.isEmpty()) {
                parts.append(rendered);
            }
        }
    }
    return parts.join(QLatin1Char(' '));
}

// Unlike render(), this accepts a replacement list that is too short: for speech a, b, c with
// speechIndex 2 and the single replacement A, the result is "A b". A speechIndex of 0 gives an
// empty text.
QString TranscriptComposition::renderSpeechPrefix(int speechIndex,
                                                  const QStringList& replacingSpeechTexts) const {
    QStringList parts;
    int index = 0;
    for (const Element& element : elements) {
        const auto* speech = std::get_if<QString>(&element);
        if (!speech) {
            continue;
        }
        if (index >= speechIndex) {
            break;
        }
        const QString& taken =
            replacingSpeechTexts.size() > index ? replacingSpeechTexts[index] : *speech;
        const QString trimmed = text::trimmedWhitespaceAndNewlines(taken);
        if (!trimmed.isEmpty()) {
            parts.append(trimmed);
        }
        ++index;
    }
    return parts.join(QLatin1Char(' '));
}

} // namespace pemroy
