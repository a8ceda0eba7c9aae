#pragma once

namespace pemroy {

// Where the text of a recording goes: the application that was in front when the hotkey was
// pressed, or the translation composer whose panel was open then.
enum class TranscriptionDestination {
    frontmostApplication,
    translationComposer,
};

} // namespace pemroy
