#include "platform/linux/linux_clipboard_key_chords.h"

#include <QHash>

#include <optional>

namespace pemroy {
namespace {

struct TerminalChords {
    PasteChord paste;
    CopyChord copy;
};

constexpr KeyChord kControlShiftV{'v', true, true};
constexpr KeyChord kControlShiftC{'c', true, true};
constexpr CopyChord kCopyFromPrimarySelection{KeyChord{}, CopyChord::Source::primarySelection};

// Terminals built on VTE, Konsole and most newer ones: Control+Shift+V pastes the clipboard,
// Control+Shift+C copies to it.
constexpr TerminalChords kShiftedChords{{kControlShiftV, PasteChord::Source::clipboard},
                                        {kControlShiftC, CopyChord::Source::clipboard}};
// xterm binds no clipboard key (Control+Shift+C reaches the program as ^C); Shift+Insert pastes
// the primary selection, which holds whatever was selected last.
constexpr TerminalChords kXtermChords{
    {KeyChord::shiftInsert(), PasteChord::Source::primarySelection}, kCopyFromPrimarySelection};
// rxvt-unicode pastes the clipboard with Control+Alt+V, and asks before pasting text with
// control characters (its confirm-paste extension, on by default). Its Control+Alt+C copies
// only where its clipboard extension is on, and otherwise reaches the program as Escape and ^C;
// what is selected is in the primary selection either way.
constexpr TerminalChords kRxvtChords{
    {KeyChord{'v', true, false, true}, PasteChord::Source::clipboard, true},
    kCopyFromPrimarySelection};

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
        {QStringLiteral("sakura"), kShiftedChords},
        {QStringLiteral("guake"), kShiftedChords},
        {QStringLiteral("tilda"), kShiftedChords},
        {QStringLiteral("roxterm"), kShiftedChords},
        {QStringLiteral("st"), kShiftedChords},
        {QStringLiteral("st-256color"), kShiftedChords},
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

CopyChord LinuxClipboardKeyChords::copy(const RunningApplication& application) const {
    if (const std::optional<TerminalChords> chords = terminal(application.bundleIdentifier)) {
        return chords->copy;
    }
    return CopyChord{KeyChord{'c', true}, CopyChord::Source::clipboard};
}

bool LinuxClipboardKeyChords::isTerminalEmulator(const QString& bundleIdentifier) const {
    return terminal(bundleIdentifier).has_value();
}

} // namespace pemroy
