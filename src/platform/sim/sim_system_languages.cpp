/*
 * Keeps one language list behind a mutex, so a reader gets a whole copy even while another thread
 * replaces the list.
 */
#include "platform/sim/sim_system_languages.h"

namespace pemroy {

SimSystemLanguages::SimSystemLanguages(QStringList languages) : languages_(std::move(languages)) {}

QStringList SimSystemLanguages::preferredLanguages() const {
    std::lock_guard lock(mutex_);
    return languages_;
}

void SimSystemLanguages::setPreferredLanguages(const QStringList& languages) {
    std::lock_guard lock(mutex_);
    languages_ = languages;
}

} // namespace pemroy
