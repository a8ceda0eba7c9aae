#pragma once

#include <QtGlobal>

namespace pemroy {

// A key with modifiers, as a synthetic key press: a letter key (by the lower-case letter it
// types on a plain layout) or a named key, and the modifiers held around it.
struct KeyChord {
    // Keys other than letters that a chord may use.
    enum class NamedKey { none, insert, del };

    char key = 'v'; // the letter, when namedKey is none
    bool control = false;
    bool shift = false;
    bool alt = false;
    NamedKey namedKey = NamedKey::none;

    bool operator==(const KeyChord&) const = default;

    // Shift+Insert, and Control+Shift+Insert with `control`.
    static constexpr KeyChord shiftInsert(bool control = false) {
        return KeyChord{'\0', control, true, false, NamedKey::insert};
    }
    // Delete, alone: what takes a field's selection away.
    static constexpr KeyChord deleteKey() {
        return KeyChord{'\0', false, false, false, NamedKey::del};
    }
};

} // namespace pemroy
