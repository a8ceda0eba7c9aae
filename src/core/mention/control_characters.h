#pragma once

#include <QStringView>

namespace pemroy::mention {

// Whether the text holds a character that changes how the text around it reads or runs: a C0
// control (U+0000-U+001F), DEL, a C1 control (U+0080-U+009F), a line or paragraph separator
// (U+2028, U+2029) or a bidirectional control (U+061C, U+200E, U+200F, U+202A-U+202E,
// U+2066-U+2069). Typed into a terminal, a control (ESC, a line feed) ends a bracketed paste
// and runs whatever follows; a separator breaks the line; a bidirectional control shows one
// name as another (U+202E then "gnp.exe" reads "exe.png") and reverses the words typed after it. So
// a file name holding one is never offered or typed.
inline bool containsControlCharacters(QStringView text) {
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x20 || (u >= 0x7F && u <= 0x9F)) {
            return true;
        }
        if (u == 0x061C || u == 0x200E || u == 0x200F || (u >= 0x2028 && u <= 0x202E) ||
            (u >= 0x2066 && u <= 0x2069)) {
            return true;
        }
    }
    return false;
}

} // namespace pemroy::mention
