/*
 * Checks the tables that turn Qt key events into a stored key code and modifier mask, and those
 * that turn the stored pair into text. The calls are static and share no state, so the tests can
 * run in any order. The numbers are the stored form itself: changing a mapping changes what an
 * already saved hotkey means.
 */
#include "core/hotkey/hotkey_display_formatter.h"
#include "core/hotkey/stored_modifier_mapper.h"
#include "core/hotkey/virtual_key_code_mapper.h"

#include <gtest/gtest.h>

namespace pemroy {
namespace {

TEST(HotkeyDisplayFormatterTest, DisplayStrings) {
    struct Case {
        quint32 keyCode;
        quint32 modifierFlags;
        const char* expected;
    };
    // Labels come in the fixed order Ctrl, Alt, Shift, Super, whatever the bits. For example,
    // 0x1800 is 0x1000 for Ctrl plus 0x800 for Alt, giving "Ctrl+Alt+T" with key 17. Key code 0 is
    // the letter A, not an absent key.
    const Case cases[] = {
        {49, 0x800, "Alt+Space"},
        {17, 0x1800, "Ctrl+Alt+T"},
        {0, 0x300, "Shift+Super+A"},
        {29, 0x1F00, "Ctrl+Alt+Shift+Super+0"}, // 0x400 is no modifier of ours
        {76, 0x1000, "Ctrl+Key 76"},
        {42, 0x100, "Super+\\"},
        {50, 0x900, "Alt+Super+`"},
        {123, 0x4800, "Alt+\u2190"}, // AltGr has no label
        {117, 0, "Forward Delete"},
        {111, 0x200, "Shift+F12"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HotkeyDisplayFormatter::displayString({c.keyCode, c.modifierFlags}),
                  QString::fromUtf8(c.expected))
            << c.keyCode << "/" << c.modifierFlags;
    }
}

TEST(HotkeyDisplayFormatterTest, SixtyNineKeysHaveLabelsAndTheRestShowTheirCode) {
    int labelled = 0;
    for (quint32 code = 0; code < 256; ++code) {
        const QString label = HotkeyDisplayFormatter::keyLabel(code);
        // A label equal to the fallback text counts as no label. Giving another key a label
        // therefore raises the total expected below.
        if (label == QStringLiteral("Key %1").arg(code)) {
            continue;
        }
        ++labelled;
        EXPECT_FALSE(label.isEmpty()) << code;
    }
    EXPECT_EQ(labelled, 69);
    EXPECT_EQ(HotkeyDisplayFormatter::keyLabel(10), QStringLiteral("Key 10"));
}

TEST(StoredModifierMapperTest, EventModifiersToStoredMask) {
    struct Case {
        const char* name;
        Qt::KeyboardModifiers modifiers;
        quint32 expected;
    };
    // Each modifier adds its own bit: 0x1000 + 0x800 + 0x200 + 0x100 is 0x1B00 for all four.
    const Case cases[] = {
        {"none", Qt::NoModifier, 0},
        {"Ctrl", Qt::ControlModifier, 0x1000},
        {"Alt", Qt::AltModifier, 0x800},
        {"Shift", Qt::ShiftModifier, 0x200},
        {"Super", Qt::MetaModifier, 0x100},
        {"all four", Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier | Qt::MetaModifier,
         0x1B00},
        {"keypad and AltGr are ignored", Qt::KeypadModifier | Qt::GroupSwitchModifier, 0},
        {"Shift on the keypad", Qt::KeypadModifier | Qt::ShiftModifier, 0x200},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(StoredModifierMapper::carbonFlags(c.modifiers), c.expected) << c.name;
    }
    EXPECT_EQ(StoredModifierMapper::symbols(0), QString());
    // The text ends in "+" so that a key label can follow directly. The extra 0x400 in 0x1F00 adds
    // nothing to it.
    EXPECT_EQ(StoredModifierMapper::symbols(0x1F00), QStringLiteral("Ctrl+Alt+Shift+Super+"));
}

TEST(VirtualKeyCodeMapperTest, QtKeysToStoredKeyCodes) {
    struct Case {
        const char* name;
        int key;
        Qt::KeyboardModifiers modifiers;
        std::optional<quint32> expected;
    };
    // The modifiers help to choose the key: Key_2 is 19 on the main row but 84 with the keypad
    // modifier, and "@" with Shift goes back to 19. An unknown key gives nullopt, because 0
    // already means A.
    const Case cases[] = {
        {"letter", Qt::Key_A, Qt::ControlModifier, 0},
        {"digit", Qt::Key_2, Qt::NoModifier, 19},
        {"shifted digit gives its key", Qt::Key_At, Qt::ShiftModifier, 19},
        {"keypad digit", Qt::Key_2, Qt::KeypadModifier, 84},
        {"keypad Enter", Qt::Key_Enter, Qt::KeypadModifier, 76},
        {"Return", Qt::Key_Return, Qt::NoModifier, 36},
        {"Backspace is the stored Delete", Qt::Key_Backspace, Qt::NoModifier, 51},
        {"Delete is the stored Forward Delete", Qt::Key_Delete, Qt::NoModifier, 117},
        {"F5", Qt::Key_F5, Qt::NoModifier, 96},
        {"no such key", Qt::Key_VolumeMute, Qt::NoModifier, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(VirtualKeyCodeMapper::fromQtKey(c.key, c.modifiers), c.expected) << c.name;
    }
    EXPECT_TRUE(VirtualKeyCodeMapper::isModifierKey(Qt::Key_Control));
    // Caps Lock counts as a modifier key here, although no case above gives it a bit in the stored
    // mask.
    EXPECT_TRUE(VirtualKeyCodeMapper::isModifierKey(Qt::Key_CapsLock));
    EXPECT_FALSE(VirtualKeyCodeMapper::isModifierKey(Qt::Key_A));
}

} // namespace
} // namespace pemroy
