#pragma once

#include <QString>

namespace pemroy {

// What the focused field held when the translation hotkey was pressed.
struct TranslationComposerFieldSnapshot {
    // False: no field could be read (the two texts are then empty).
    bool editable = false;
    // Empty when nothing is selected or the selection could not be read.
    QString selectedText;
    QString entireValue;

    static TranslationComposerFieldSnapshot unreadable() { return {}; }
    static TranslationComposerFieldSnapshot field(QString selectedText, QString entireValue) {
        return {true, std::move(selectedText), std::move(entireValue)};
    }
    bool operator==(const TranslationComposerFieldSnapshot&) const = default;
};

} // namespace pemroy
