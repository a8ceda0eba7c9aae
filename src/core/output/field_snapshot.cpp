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

// The text with its no-break spaces as plain ones: a web page's editor turns a space next to
// what was put in into a no-break space, so that it stays visible.
QString withPlainSpaces(QStringView text) {
    QString plain = text.toString();
    plain.replace(QChar(0x00A0), QLatin1Char(' '));
    return plain;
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
    const QString head = withPlainSpaces(QStringView(value).left(start));
    const QString tail = withPlainSpaces(QStringView(value).mid(end));
    const QString now = withPlainSpaces(*after);
    if (password) {
        // The bullets before the write stand for the characters the field held, the selected
        // ones among them.
        if (codePoints(*after) == codePoints(head) + codePoints(text) + codePoints(tail)) {
            return Verdict::shows;
        }
    } else if (now.size() >= head.size() + tail.size() && now.startsWith(head) &&
               now.endsWith(tail)) {
        const QStringView inserted =
            QStringView(now).mid(head.size(), now.size() - head.size() - tail.size());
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
