#include "platform/interface/clipboard_key_chords.h"

#include <gtest/gtest.h>

namespace pemroy {
namespace {

// Terminals are known by desktop-file id or window class, whatever their letter case; the
// program running inside keeps Control+V and Control+C.
TEST(ClipboardKeyChordsTest, TerminalsTakeTheShiftedChords) {
    struct Case {
        const char* bundleIdentifier;
        bool terminal;
    };
    const Case cases[] = {
        {"org.gnome.Terminal", true},
        {"org.kde.konsole", true},
        {"org.gnome.Console", true},
        {"xfce4-terminal", true},
        {"kitty", true},
        {"Alacritty", true},
        {"XTerm", true},
        {"org.gnome.TextEditor", false},
        {"firefox", false},
        {"", false},
    };
    for (const Case& c : cases) {
        const QString id = QString::fromUtf8(c.bundleIdentifier);
        EXPECT_EQ(ClipboardKeyChords::isTerminalEmulator(id), c.terminal) << c.bundleIdentifier;
        EXPECT_EQ(ClipboardKeyChords::paste(id), (KeyChord{'v', true, c.terminal}))
            << c.bundleIdentifier;
        EXPECT_EQ(ClipboardKeyChords::copy(id), (KeyChord{'c', true, c.terminal}))
            << c.bundleIdentifier;
    }
}

} // namespace
} // namespace pemroy
