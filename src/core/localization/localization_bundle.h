#pragma once

#include "platform/support/resource_bundle.h"

#include <QString>

namespace pemroy {

// The localisation folder of a language inside the resource bundle.
class LocalizationBundle {
public:
    LocalizationBundle() = delete;

    // The folder "<identifier>.lproj" (or its lower-case form); the resource bundle itself
    // when neither exists, so a lookup never fails. Looked up anew on every call.
    static Bundle bundle(const ResourceBundle& resources, const QString& languageIdentifier);
};

} // namespace pemroy
