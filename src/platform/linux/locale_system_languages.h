#pragma once

#include "platform/interface/system_languages.h"

#include <QString>

#include <functional>

namespace pemroy {

// The desktop's preferred languages, read from the locale environment as gettext reads the
// language of a program's messages: the LANGUAGE list ("fr:en"), unless the locale is C; else
// the locale of LC_ALL, LC_MESSAGES or LANG, the first one set; "C" when none is. Entries
// become BCP-47 identifiers ("fr_FR.UTF-8" gives "fr-FR"). A language the program lacks is
// no reason to pick another the user did not name: the display language then falls back to
// English, as untranslated programs read.
class LocaleSystemLanguages : public SystemLanguages {
public:
    // The value of an environment variable; empty when it is unset.
    using Environment = std::function<QString(const char* name)>;

    // Reads the process's environment at each call.
    LocaleSystemLanguages();
    explicit LocaleSystemLanguages(Environment environment);

    QStringList preferredLanguages() const override;

private:
    const Environment environment_;
};

} // namespace pemroy
