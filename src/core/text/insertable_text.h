#pragma once

#include <QString>

namespace pemroy::text {

// The text as it may leave this program into another application, typed, pasted or put on the
// clipboard for a paste: every line break is a line feed (CR LF, CR, VT, FF and NEL become
// LF), and no control character is left but tab and line feed. A terminal takes a control
// character as a command: an ESC in pasted text can end a bracketed paste and run the rest.
QString insertable(const QString& text);

} // namespace pemroy::text
