#pragma once

#include <QtGlobal>

namespace pemroy {

// A key with modifiers, as a synthetic key press: a letter key (by the lower-case letter it
// types on a plain layout) and the modifiers held around it.
struct KeyChord {
    char key = 'v';
    bool control = false;
    bool shift = false;

    bool operator==(const KeyChord&) const = default;
};

} // namespace pemroy
