/*
 * Carries the outcome of one read as a variant that holds either the text or the reason there is
 * none, so a result cannot claim both.
 */
#pragma once

#include "core/output/focused_text_context_unavailable_reason.h"

#include <QString>

#include <optional>
#include <variant>

namespace pemroy {

// The text before the caret (never empty), or why there is none.
class FocusedTextContextReadResult {
public:
    // Does not check for an empty string: readBeforeCursor() turns that case into
    // emptyBeforeCursor before it calls this.
    static FocusedTextContextReadResult text(QString text) {
        return FocusedTextContextReadResult(std::move(text));
    }
    static FocusedTextContextReadResult unavailable(FocusedTextContextUnavailableReason reason) {
        return FocusedTextContextReadResult(reason);
    }

    bool isText() const { return std::holds_alternative<QString>(value_); }
    // The text; empty for an unavailable result.
    QString textValue() const { return isText() ? std::get<QString>(value_) : QString(); }
    // Empty for a text result, so a caller can test either this or isText() to tell the two
    // outcomes apart.
    std::optional<FocusedTextContextUnavailableReason> reason() const {
        return isText() ? std::nullopt
                        : std::optional(std::get<FocusedTextContextUnavailableReason>(value_));
    }

    bool operator==(const FocusedTextContextReadResult&) const = default;

private:
    explicit FocusedTextContextReadResult(
        std::variant<QString, FocusedTextContextUnavailableReason> value)
        : value_(std::move(value)) {}

    std::variant<QString, FocusedTextContextUnavailableReason> value_;
};

} // namespace pemroy
