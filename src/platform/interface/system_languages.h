#pragma once

#include <QStringList>

namespace pemroy {

// The user's preferred languages, most preferred first, as BCP-47 identifiers.
class SystemLanguages {
public:
    virtual ~SystemLanguages() = default;
    virtual QStringList preferredLanguages() const = 0;
};

} // namespace pemroy
