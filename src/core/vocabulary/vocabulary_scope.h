#pragma once

#include <QString>

#include <optional>

namespace pemroy {

// Names the one term list being edited: the global list or one application's list.
class VocabularyScope {
public:
    static VocabularyScope global() { return VocabularyScope(std::nullopt); }
    static VocabularyScope app(const QString& bundleIdentifier) {
        return VocabularyScope(bundleIdentifier);
    }

    bool isGlobal() const { return !bundleIdentifier_.has_value(); }
    // None for the global scope.
    const std::optional<QString>& bundleIdentifier() const { return bundleIdentifier_; }
    // The empty string for the global scope, else the bundle identifier.
    QString id() const { return bundleIdentifier_.value_or(QString()); }

    // Identifiers compare canonically.
    bool operator==(const VocabularyScope& other) const;

private:
    explicit VocabularyScope(std::optional<QString> bundleIdentifier)
        : bundleIdentifier_(std::move(bundleIdentifier)) {}

    std::optional<QString> bundleIdentifier_;
};

size_t qHash(const VocabularyScope& scope, size_t seed = 0);

} // namespace pemroy
