/*
 * Declares a language list that starts as en-US alone and can be replaced at run time, with one
 * mutex for reader and writer.
 */
#pragma once

#include "platform/interface/system_languages.h"

#include <mutex>

namespace pemroy {

// Preferred languages that a test sets.
class SimSystemLanguages : public SystemLanguages {
public:
    explicit SimSystemLanguages(QStringList languages = {QStringLiteral("en-US")});
    QStringList preferredLanguages() const override;
    void setPreferredLanguages(const QStringList& languages);

private:
    mutable std::mutex mutex_;
    QStringList languages_;
};

} // namespace pemroy
