#pragma once

#include "core/localization/speech_recognition_locale.h"
#include "core/processing/cleanup/profile.h"
#include "platform/support/resource_bundle.h"

#include <QHash>
#include <QList>

namespace pemroy {

// The per-application profiles shipped with the program, one JSON list per speech language
// ("DefaultProfiles_<language>.json" in the resource bundle). Read once at start-up.
class DefaultProfilesLoader {
public:
    DefaultProfilesLoader() = delete;

    using ProfilesByLocale = QHash<SpeechRecognitionLocale, QList<Profile>>;

    // Every speech locale with its list; automatic shares the English file.
    static ProfilesByLocale loadAll(const ResourceBundle& bundle);
    // One locale's list; any problem gives an empty list and one logged line.
    static QList<Profile> load(SpeechRecognitionLocale locale, const ResourceBundle& bundle);
    static QString resourceName(SpeechRecognitionLocale locale);

    // The general profile of a list (the first without applications), else one built for the
    // locale. The built profile keeps one key per locale, so rules, examples and candidates
    // scoped by that key keep applying from one recording to the next.
    static Profile generalProfile(const QList<Profile>& profiles, SpeechRecognitionLocale locale);
};

inline size_t qHash(SpeechRecognitionLocale value, size_t seed = 0) {
    return ::qHash(static_cast<int>(value), seed);
}

} // namespace pemroy
