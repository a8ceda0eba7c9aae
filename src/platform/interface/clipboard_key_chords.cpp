/*
 * Picks the Control+V or Control+C chord for an application and adds Shift when its identifier is
 * in one fixed set of terminal emulators, so an entry added there changes pasting and copying
 * together.
 */
#include "platform/interface/clipboard_key_chords.h"

#include <QSet>

namespace pemroy {

// The third value is `shift`: "kitty" gives Control+Shift+V, an unlisted identifier plain
// Control+V.
KeyChord ClipboardKeyChords::paste(const QString& bundleIdentifier) {
    return KeyChord{'v', true, isTerminalEmulator(bundleIdentifier)};
}

// Shift matters here because plain Control+C in a terminal interrupts the program running inside.
KeyChord ClipboardKeyChords::copy(const QString& bundleIdentifier) {
    return KeyChord{'c', true, isTerminalEmulator(bundleIdentifier)};
}

bool ClipboardKeyChords::isTerminalEmulator(const QString& bundleIdentifier) {
    // Desktop-file ids and window classes, lower case.
    static const QSet<QString> terminals{
        QStringLiteral("org.gnome.terminal"),
        QStringLiteral("gnome-terminal-server"),
        QStringLiteral("org.gnome.console"),
        QStringLiteral("kgx"),
        QStringLiteral("org.kde.konsole"),
        QStringLiteral("konsole"),
        QStringLiteral("xfce4-terminal"),
        QStringLiteral("xterm"),
        QStringLiteral("uxterm"),
        QStringLiteral("kitty"),
        QStringLiteral("alacritty"),
        QStringLiteral("foot"),
        QStringLiteral("footclient"),
        QStringLiteral("wezterm"),
        QStringLiteral("org.wezfurlong.wezterm"),
        QStringLiteral("tilix"),
        QStringLiteral("com.gexperts.tilix"),
        QStringLiteral("terminator"),
        QStringLiteral("urxvt"),
        QStringLiteral("lxterminal"),
        QStringLiteral("mate-terminal"),
        QStringLiteral("qterminal"),
        QStringLiteral("com.mitchellh.ghostty"),
        QStringLiteral("terminology"),
        QStringLiteral("io.elementary.terminal"),
    };
    // Only the argument is lowered, so an entry containing a capital would never match. The whole
    // identifier must be equal: "Konsole" matches, "konsole.desktop" does not, nor does an empty
    // one.
    return terminals.contains(bundleIdentifier.toLower());
}

} // namespace pemroy
