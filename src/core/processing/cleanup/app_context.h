#pragma once

#include <QString>

namespace pemroy {

// The application that receives the text.
struct AppContext {
    QString bundleIdentifier{};
    QString appName{};

    bool operator==(const AppContext& other) const;
};

} // namespace pemroy
