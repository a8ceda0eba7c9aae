#include "platform/linux/linux_clipboard_key_chords.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

namespace pemroy {
namespace {

// Terminals are known by desktop-file id or window class, whatever their letter case; the
// program running inside keeps Control+V and Control+C. Each terminal gets the chord it binds
// out of the box (checked against the real ones under Xvfb in linux_text_insertion_test);
// xterm and rxvt-unicode, whose keys could reach the program as ^C, are copied from through
// the primary selection with no key at all.
TEST(LinuxClipboardKeyChordsTest, EachTerminalGetsTheChordItBinds) {
    const PasteChord controlV{KeyChord{'v', true}, PasteChord::Source::clipboard};
    const PasteChord controlShiftV{KeyChord{'v', true, true}, PasteChord::Source::clipboard};
    const PasteChord shiftInsertPrimary{KeyChord::shiftInsert(),
                                        PasteChord::Source::primarySelection};
    // rxvt-unicode asks before it pastes a line break.
    const PasteChord controlAltV{KeyChord{'v', true, false, true}, PasteChord::Source::clipboard,
                                 true};
    struct Case {
        const char* bundleIdentifier;
        bool terminal;
        PasteChord paste;
        CopyChord copy;
    };
    const CopyChord controlC{KeyChord{'c', true}, CopyChord::Source::clipboard};
    const CopyChord controlShiftC{KeyChord{'c', true, true}, CopyChord::Source::clipboard};
    const CopyChord primary{KeyChord{}, CopyChord::Source::primarySelection};
    const Case cases[] = {
        {"org.gnome.Terminal", true, controlShiftV, controlShiftC},
        {"org.kde.konsole", true, controlShiftV, controlShiftC},
        {"org.gnome.Console", true, controlShiftV, controlShiftC},
        {"xfce4-terminal", true, controlShiftV, controlShiftC},
        {"Xfce4-terminal", true, controlShiftV, controlShiftC},
        {"kitty", true, controlShiftV, controlShiftC},
        {"Alacritty", true, controlShiftV, controlShiftC},
        {"XTerm", true, shiftInsertPrimary, primary},
        {"UXTerm", true, shiftInsertPrimary, primary},
        {"URxvt", true, controlAltV, primary},
        {"rxvt-unicode", true, controlAltV, primary},
        {"st-256color", true, controlShiftV, controlShiftC},
        {"Sakura", true, controlShiftV, controlShiftC},
        {"org.gnome.TextEditor", false, controlV, controlC},
        {"firefox", false, controlV, controlC},
        {"", false, controlV, controlC},
    };
    const LinuxClipboardKeyChords chords;
    for (const Case& c : cases) {
        const QString id = QString::fromUtf8(c.bundleIdentifier);
        EXPECT_EQ(chords.isTerminalEmulator(id), c.terminal) << c.bundleIdentifier;
        EXPECT_EQ(chords.paste(id), c.paste) << c.bundleIdentifier;
        EXPECT_EQ(chords.copy(RunningApplication{0, id, id}), c.copy) << c.bundleIdentifier;
    }
}

// An editor or IDE with a terminal panel holds a pseudo-terminal for the shell in it, as every
// terminal emulator does: that makes it no terminal, and its selection is copied as any other
// (the focused element's accessibility role tells a terminal the table does not know). The
// test process itself plays the editor.
TEST(LinuxClipboardKeyChordsTest, AProgramHoldingAPseudoTerminalIsCopiedFromAsAnyOther) {
    const LinuxClipboardKeyChords chords;
    const RunningApplication application{QCoreApplication::applicationPid(),
                                         QStringLiteral("org.example.Editor"),
                                         QStringLiteral("Editor")};
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    EXPECT_EQ(chords.copy(application),
              (CopyChord{KeyChord{'c', true}, CopyChord::Source::clipboard}));
    EXPECT_FALSE(chords.isTerminalEmulator(application.bundleIdentifier));
    ::close(master);
}

} // namespace
} // namespace pemroy
