#pragma once

#include <QString>

namespace pemroy {

// What the composer reports about its translation.
struct TranslationComposerStatus {
    enum class Kind {
        // Nothing to report: no translation runs, the last one succeeded, or the source is empty.
        idle,
        translating,
        // The source is longer than the limit; nothing was translated.
        overCharacterLimit,
        // No source and target language could be resolved from the settings.
        pairUnresolved,
        // The direction's model is not installed.
        modelNotInstalled,
        // A translation, a preparation or a settle failed; `message` is shown.
        failed,
    };

    Kind kind = Kind::idle;
    // The text shown for a failure; empty for the other kinds.
    QString message;

    static TranslationComposerStatus of(Kind kind) { return {kind, {}}; }
    static TranslationComposerStatus failure(QString message) {
        return {Kind::failed, std::move(message)};
    }
    bool operator==(const TranslationComposerStatus&) const = default;
};

} // namespace pemroy
