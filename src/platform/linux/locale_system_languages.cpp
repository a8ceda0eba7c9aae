#include "platform/linux/locale_system_languages.h"

#include <QLocale>

namespace pemroy {

QStringList LocaleSystemLanguages::preferredLanguages() const {
    return QLocale::system().uiLanguages();
}

} // namespace pemroy
