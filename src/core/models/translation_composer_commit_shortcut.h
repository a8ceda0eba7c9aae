#pragma once

#include "core/coding/raw_value_table.h"

namespace pemroy {

// The key that commits the translation composer: Return alone, or with the command modifier.
enum class TranslationComposerCommitShortcut {
    enter,
    commandEnter,
};

inline constexpr RawValueTable<TranslationComposerCommitShortcut, 2>
    kTranslationComposerCommitShortcutRawValues{{
        {TranslationComposerCommitShortcut::enter, "enter"},
        {TranslationComposerCommitShortcut::commandEnter, "commandEnter"},
    }};

inline QString toRaw(TranslationComposerCommitShortcut value) {
    return rawValueIn(kTranslationComposerCommitShortcutRawValues, value);
}
inline std::optional<TranslationComposerCommitShortcut>
translationComposerCommitShortcutFromRaw(QStringView raw) {
    return valueForRawIn(kTranslationComposerCommitShortcutRawValues, raw);
}

} // namespace pemroy
