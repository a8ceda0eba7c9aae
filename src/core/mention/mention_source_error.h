#pragma once

#include "core/localization/display_language.h"
#include "core/localization/localizer.h"

#include <QString>

#include <optional>

namespace pemroy {

// Why a repository's listing could not be had.
struct MentionSourceError {
    enum class Case {
        // git ran and failed; `text` is its first non-empty error line, or "exit <status>".
        failed,
        // No git program was found, or it could not be started.
        gitUnavailable,
        // Nothing at the registered path, or git says it is not a repository.
        notARepository,
        // A command was still running at its time limit.
        timedOut,
    };

    Case errorCase = Case::failed;
    QString text{};

    static MentionSourceError failed(QString text) { return {Case::failed, std::move(text)}; }
    static MentionSourceError gitUnavailable() { return {Case::gitUnavailable, {}}; }
    static MentionSourceError notARepository() { return {Case::notARepository, {}}; }
    static MentionSourceError timedOut() { return {Case::timedOut, {}}; }

    // The message the palette shows; none: the stored display language.
    QString message(const Localizer& localizer,
                    std::optional<DisplayLanguage> language = std::nullopt) const;
    // For the log.
    QString description() const;

    bool operator==(const MentionSourceError&) const = default;
};

} // namespace pemroy
