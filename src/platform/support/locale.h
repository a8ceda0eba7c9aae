#pragma once

#include <QString>

namespace pemroy {

// A locale named by its BCP-47 identifier ("ja-JP", "zh-Hant-TW"). Identifiers with
// underscores ("en_US") are accepted too. Parsing follows ICU.
class Locale {
public:
    Locale() = default;
    explicit Locale(const QString& identifier);

    // The canonical BCP-47 identifier, e.g. "zh-Hans-TW"; empty for the empty locale.
    const QString& identifier() const { return identifier_; }
    // Empty when the identifier names no language.
    const QString& languageCode() const { return language_; }
    const QString& scriptCode() const { return script_; }
    const QString& regionCode() const { return region_; }

    bool operator==(const Locale& other) const { return identifier_ == other.identifier_; }

private:
    QString identifier_;
    QString language_;
    QString script_;
    QString region_;
};

} // namespace pemroy
