#include "core/output/field_snapshot.h"

#include <algorithm>

namespace pemroy {
namespace {

QString withoutWhitespace(QStringView text) {
    QString kept;
    kept.reserve(text.size());
    for (const QChar character : text) {
        if (!character.isSpace()) {
            kept.append(character);
        }
    }
    return kept;
}

// Characters as a password entry counts them: one bullet for each code point.
qsizetype codePoints(QStringView text) {
    return text.toUcs4().size();
}

} // namespace

FieldSnapshot::Verdict FieldSnapshot::judge(const std::optional<QString>& after,
                                            const QString& text) const {
    if (!after) {
        return Verdict::unreadable;
    }
    const qsizetype start = std::clamp<qsizetype>(selection.start, 0, value.size());
    const qsizetype end = std::clamp<qsizetype>(selection.end(), start, value.size());
    const QStringView head = QStringView(value).left(start);
    const QStringView tail = QStringView(value).mid(end);
    if (password) {
        // The bullets before the write stand for the characters the field held, the selected
        // ones among them.
        if (codePoints(*after) == codePoints(head) + codePoints(text) + codePoints(tail)) {
            return Verdict::shows;
        }
    } else if (after->size() >= head.size() + tail.size() && after->startsWith(head) &&
               after->endsWith(tail)) {
        const QStringView inserted =
            QStringView(*after).mid(head.size(), after->size() - head.size() - tail.size());
        // What was selected is gone only when the text comes first: a paste that landed inside
        // the selection leaves the selection's own characters before it.
        if (inserted == text || withoutWhitespace(inserted).startsWith(withoutWhitespace(text))) {
            return Verdict::shows;
        }
    }
    return *after == value ? Verdict::unchanged : Verdict::changedOtherwise;
}

QString FieldSnapshot::withSelectionReplacedBy(const QString& text) const {
    const qsizetype start = std::clamp<qsizetype>(selection.start, 0, value.size());
    const qsizetype count = std::clamp<qsizetype>(selection.length, 0, value.size() - start);
    QString replaced = value;
    replaced.replace(start, count, text);
    return replaced;
}

QString FieldSnapshot::selectedText() const {
    const qsizetype start = std::clamp<qsizetype>(selection.start, 0, value.size());
    const qsizetype count = std::clamp<qsizetype>(selection.length, 0, value.size() - start);
    return value.mid(start, count);
}

QString verdictLabel(FieldSnapshot::Verdict verdict) {
    switch (verdict) {
    case FieldSnapshot::Verdict::shows:
        return QStringLiteral("shows");
    case FieldSnapshot::Verdict::unchanged:
        return QStringLiteral("unchanged");
    case FieldSnapshot::Verdict::changedOtherwise:
        return QStringLiteral("changedOtherwise");
    case FieldSnapshot::Verdict::unreadable:
        return QStringLiteral("unreadable");
    }
    return {};
}

} // namespace pemroy
