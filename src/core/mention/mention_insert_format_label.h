#pragma once

#include "core/localization/display_language.h"
#include "core/localization/localizer.h"
#include "core/models/mention_insert_format.h"

#include <QString>

namespace pemroy {

// The name of an insert format as the Coding settings list it, in the given display language.
QString mentionInsertFormatLabel(MentionInsertFormat format, const Localizer& localizer,
                                 DisplayLanguage language);

} // namespace pemroy
