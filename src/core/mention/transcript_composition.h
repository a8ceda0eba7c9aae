#pragma once

#include "core/mention/file_mention.h"
#include "core/models/mention_insert_format.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <variant>

namespace pemroy {

// The speech segments of one recording and the files mentioned between them, in the order
// they happened, and their rendering as one text: for the live preview, for the text that is
// inserted (processed speech in place of the recognised one) and for the history. The k-th
// speech element, counting speech elements only, has speech index k.
class TranscriptComposition {
public:
    // A speech element holds the recogniser's text as it came (untrimmed, possibly empty).
    using Element = std::variant<QString, FileMention>;

    QList<Element> elements;

    void appendSpeech(const QString& text) { elements.append(Element(text)); }
    void appendMention(const FileMention& mention) { elements.append(Element(mention)); }

    QStringList speechTexts() const;
    QList<FileMention> mentions() const;
    bool hasMention() const;
    // A mention, or speech that is not blank.
    bool hasMeaningfulContent() const;

    // Every element in order, joined by one space: speech trimmed (blank speech left out), a
    // mention in its rendered form. `replacingSpeechTexts` stands in for the speech texts only
    // when it has exactly one entry per speech element.
    QString render(const std::optional<QStringList>& replacingSpeechTexts,
                   MentionInsertFormat format) const;
    // The speech before `speechIndex`, without mentions, trimmed and joined by one space:
    // replacement k stands in for speech k where the replacements reach that far.
    QString renderSpeechPrefix(int speechIndex, const QStringList& replacingSpeechTexts) const;

    // How one mention is written. A rendering that would hold a control character is refused:
    // an absolute path falls back to the relative one when that is clean, otherwise the
    // mention writes nothing.
    static QString renderMention(const FileMention& mention, MentionInsertFormat format);

    bool operator==(const TranscriptComposition&) const = default;
};

} // namespace pemroy
