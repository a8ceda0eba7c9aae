#include "platform/linux/linux_clipboard_key_chords.h"

#include <gtest/gtest.h>

namespace pemroy {
namespace {

// Terminals are known by desktop-file id or window class, whatever their letter case; the
// program running inside keeps Control+V and Control+C. Each terminal gets the chord it binds
// out of the box (checked against the real ones under Xvfb in linux_text_insertion_test).
TEST(LinuxClipboardKeyChordsTest, EachTerminalGetsTheChordItBinds) {
    const PasteChord controlV{KeyChord{'v', true}, PasteChord::Source::clipboard};
    const PasteChord controlShiftV{KeyChord{'v', true, true}, PasteChord::Source::clipboard};
    const PasteChord shiftInsertPrimary{KeyChord::shiftInsert(),
                                        PasteChord::Source::primarySelection};
    const PasteChord controlAltV{KeyChord{'v', true, false, true}, PasteChord::Source::clipboard};
    struct Case {
        const char* bundleIdentifier;
        bool terminal;
        PasteChord paste;
        KeyChord copy;
    };
    const KeyChord controlC{'c', true};
    const KeyChord controlShiftC{'c', true, true};
    const Case cases[] = {
        {"org.gnome.Terminal", true, controlShiftV, controlShiftC},
        {"org.kde.konsole", true, controlShiftV, controlShiftC},
        {"org.gnome.Console", true, controlShiftV, controlShiftC},
        {"xfce4-terminal", true, controlShiftV, controlShiftC},
        {"Xfce4-terminal", true, controlShiftV, controlShiftC},
        {"kitty", true, controlShiftV, controlShiftC},
        {"Alacritty", true, controlShiftV, controlShiftC},
        {"XTerm", true, shiftInsertPrimary, controlShiftC},
        {"UXTerm", true, shiftInsertPrimary, controlShiftC},
        {"URxvt", true, controlAltV, KeyChord{'c', true, false, true}},
        {"rxvt-unicode", true, controlAltV, KeyChord{'c', true, false, true}},
        {"org.gnome.TextEditor", false, controlV, controlC},
        {"firefox", false, controlV, controlC},
        {"", false, controlV, controlC},
    };
    const LinuxClipboardKeyChords chords;
    for (const Case& c : cases) {
        const QString id = QString::fromUtf8(c.bundleIdentifier);
        EXPECT_EQ(chords.isTerminalEmulator(id), c.terminal) << c.bundleIdentifier;
        EXPECT_EQ(chords.paste(id), c.paste) << c.bundleIdentifier;
        EXPECT_EQ(chords.copy(id), c.copy) << c.bundleIdentifier;
    }
}

} // namespace
} // namespace pemroy
