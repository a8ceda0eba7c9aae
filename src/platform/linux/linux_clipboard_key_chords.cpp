#include "platform/linux/linux_clipboard_key_chords.h"

#include <QHash>

#include <optional>

namespace pemroy {
namespace {

struct TerminalChords {
    PasteChord paste;
    KeyChord copy;
};

constexpr KeyChord kControlShiftV{'v', true, true};
constexpr KeyChord kControlShiftC{'c', true, true};

// Terminals built on VTE, Konsole and most newer ones: Control+Shift+V pastes the clipboard.
constexpr TerminalChords kShiftedChords{{kControlShiftV, PasteChord::Source::clipboard},
                                        kControlShiftC};
// xterm binds no clipboard key; Shift+Insert pastes the primary selection. Copying is done by
// selecting, which a key cannot do.
constexpr TerminalChords kXtermChords{
    {KeyChord::shiftInsert(), PasteChord::Source::primarySelection}, kControlShiftC};
// rxvt-unicode pastes the clipboard with Control+Alt+V and copies with Control+Alt+C, which
// leaves the user's primary selection alone.
constexpr TerminalChords kRxvtChords{
    {KeyChord{'v', true, false, true}, PasteChord::Source::clipboard},
    KeyChord{'c', true, false, true}};

// Desktop-file ids and window classes, lower case.
const QHash<QString, TerminalChords>& terminals() {
    static const QHash<QString, TerminalChords> table{
        {QStringLiteral("org.gnome.terminal"), kShiftedChords},
        {QStringLiteral("gnome-terminal-server"), kShiftedChords},
        {QStringLiteral("org.gnome.console"), kShiftedChords},
        {QStringLiteral("kgx"), kShiftedChords},
        {QStringLiteral("org.kde.konsole"), kShiftedChords},
        {QStringLiteral("konsole"), kShiftedChords},
        {QStringLiteral("xfce4-terminal"), kShiftedChords},
        {QStringLiteral("org.xfce.terminal"), kShiftedChords},
        {QStringLiteral("kitty"), kShiftedChords},
        {QStringLiteral("alacritty"), kShiftedChords},
        {QStringLiteral("foot"), kShiftedChords},
        {QStringLiteral("footclient"), kShiftedChords},
        {QStringLiteral("wezterm"), kShiftedChords},
        {QStringLiteral("org.wezfurlong.wezterm"), kShiftedChords},
        {QStringLiteral("tilix"), kShiftedChords},
        {QStringLiteral("com.gexperts.tilix"), kShiftedChords},
        {QStringLiteral("terminator"), kShiftedChords},
        {QStringLiteral("lxterminal"), kShiftedChords},
        {QStringLiteral("mate-terminal"), kShiftedChords},
        {QStringLiteral("qterminal"), kShiftedChords},
        {QStringLiteral("com.mitchellh.ghostty"), kShiftedChords},
        {QStringLiteral("terminology"), kShiftedChords},
        {QStringLiteral("io.elementary.terminal"), kShiftedChords},
        {QStringLiteral("xterm"), kXtermChords},
        {QStringLiteral("uxterm"), kXtermChords},
        {QStringLiteral("debian-xterm"), kXtermChords},
        {QStringLiteral("debian-uxterm"), kXtermChords},
        {QStringLiteral("urxvt"), kRxvtChords},
        {QStringLiteral("urxvtc"), kRxvtChords},
        {QStringLiteral("rxvt-unicode"), kRxvtChords},
    };
    return table;
}

std::optional<TerminalChords> terminal(const QString& bundleIdentifier) {
    const auto found = terminals().constFind(bundleIdentifier.toLower());
    return found != terminals().constEnd() ? std::optional(*found) : std::nullopt;
}

} // namespace

PasteChord LinuxClipboardKeyChords::paste(const QString& bundleIdentifier) const {
    const std::optional<TerminalChords> chords = terminal(bundleIdentifier);
    return chords ? chords->paste : PasteChord{KeyChord{'v', true}, PasteChord::Source::clipboard};
}

KeyChord LinuxClipboardKeyChords::copy(const QString& bundleIdentifier) const {
    const std::optional<TerminalChords> chords = terminal(bundleIdentifier);
    return chords ? chords->copy : KeyChord{'c', true};
}

bool LinuxClipboardKeyChords::isTerminalEmulator(const QString& bundleIdentifier) const {
    return terminal(bundleIdentifier).has_value();
}

} // namespace pemroy
