#pragma once

#include "platform/interface/system_languages.h"

namespace pemroy {

// The desktop's preferred languages, from the locale environment (LANGUAGE, LC_ALL, LANG).
class LocaleSystemLanguages : public SystemLanguages {
public:
    QStringList preferredLanguages() const override;
};

} // namespace pemroy
