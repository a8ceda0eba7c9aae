#pragma once

#include <QStringView>

namespace pemroy::mention {

// Whether the text holds a C0 control (U+0000-U+001F), DEL or a C1 control (U+0080-U+009F).
// Typed into a terminal, such a character (ESC, a line feed) ends a bracketed paste and runs
// whatever follows, so a file name holding one is never offered or typed.
inline bool containsControlCharacters(QStringView text) {
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x20 || (u >= 0x7F && u <= 0x9F)) {
            return true;
        }
    }
    return false;
}

} // namespace pemroy::mention
