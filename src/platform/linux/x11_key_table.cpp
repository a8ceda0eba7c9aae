/*
 * Translates between stored virtual key codes and X keysyms over one constant table of pairs,
 * which one function searches by code and the other by keysym. Both scan from the top and stop at
 * the first match, so the rows may stand in any order, but a code or keysym entered twice would be
 * found only through its first row. The declared array size has to equal the number of rows: a
 * larger one would add zero-filled pairs, and keysym 0 (no symbol) would then translate to code 0,
 * the letter a.
 */
#include "platform/linux/x11_key_table.h"

#include <xkbcommon/xkbcommon-keysyms.h>

#include <array>
#include <utility>

namespace pemroy::x11_key_table {
namespace {

// Stored virtual key codes are positions of a US keyboard; modifier keys are left out, since
// no hotkey consists of a modifier alone.
constexpr std::array<std::pair<quint32, quint32>, 105> kKeys{{
    // letters
    {0, XKB_KEY_a},
    {1, XKB_KEY_s},
    {2, XKB_KEY_d},
    {3, XKB_KEY_f},
    {4, XKB_KEY_h},
    {5, XKB_KEY_g},
    {6, XKB_KEY_z},
    {7, XKB_KEY_x},
    {8, XKB_KEY_c},
    {9, XKB_KEY_v},
    {11, XKB_KEY_b},
    {12, XKB_KEY_q},
    {13, XKB_KEY_w},
    {14, XKB_KEY_e},
    {15, XKB_KEY_r},
    {16, XKB_KEY_y},
    {17, XKB_KEY_t},
    {31, XKB_KEY_o},
    {32, XKB_KEY_u},
    {34, XKB_KEY_i},
    {35, XKB_KEY_p},
    {37, XKB_KEY_l},
    {38, XKB_KEY_j},
    {40, XKB_KEY_k},
    {45, XKB_KEY_n},
    {46, XKB_KEY_m},
    // digits
    {18, XKB_KEY_1},
    {19, XKB_KEY_2},
    {20, XKB_KEY_3},
    {21, XKB_KEY_4},
    {22, XKB_KEY_6},
    {23, XKB_KEY_5},
    {25, XKB_KEY_9},
    {26, XKB_KEY_7},
    {28, XKB_KEY_8},
    {29, XKB_KEY_0},
    // punctuation
    {10, XKB_KEY_section},
    {24, XKB_KEY_equal},
    {27, XKB_KEY_minus},
    {30, XKB_KEY_bracketright},
    {33, XKB_KEY_bracketleft},
    {39, XKB_KEY_apostrophe},
    {41, XKB_KEY_semicolon},
    {42, XKB_KEY_backslash},
    {43, XKB_KEY_comma},
    {44, XKB_KEY_slash},
    {47, XKB_KEY_period},
    {50, XKB_KEY_grave},
    {93, XKB_KEY_yen},
    // named keys
    {36, XKB_KEY_Return},
    {48, XKB_KEY_Tab},
    {49, XKB_KEY_space},
    {51, XKB_KEY_BackSpace},
    {53, XKB_KEY_Escape},
    {114, XKB_KEY_Help},
    {115, XKB_KEY_Home},
    {116, XKB_KEY_Prior},
    {117, XKB_KEY_Delete},
    {119, XKB_KEY_End},
    {121, XKB_KEY_Next},
    {123, XKB_KEY_Left},
    {124, XKB_KEY_Right},
    {125, XKB_KEY_Down},
    {126, XKB_KEY_Up},
    {72, XKB_KEY_XF86AudioRaiseVolume},
    {73, XKB_KEY_XF86AudioLowerVolume},
    {74, XKB_KEY_XF86AudioMute},
    // keypad
    {65, XKB_KEY_KP_Decimal},
    {67, XKB_KEY_KP_Multiply},
    {69, XKB_KEY_KP_Add},
    {71, XKB_KEY_Num_Lock},
    {75, XKB_KEY_KP_Divide},
    {76, XKB_KEY_KP_Enter},
    {78, XKB_KEY_KP_Subtract},
    {81, XKB_KEY_KP_Equal},
    {82, XKB_KEY_KP_0},
    {83, XKB_KEY_KP_1},
    {84, XKB_KEY_KP_2},
    {85, XKB_KEY_KP_3},
    {86, XKB_KEY_KP_4},
    {87, XKB_KEY_KP_5},
    {88, XKB_KEY_KP_6},
    {89, XKB_KEY_KP_7},
    {91, XKB_KEY_KP_8},
    {92, XKB_KEY_KP_9},
    // function keys
    {122, XKB_KEY_F1},
    {120, XKB_KEY_F2},
    {99, XKB_KEY_F3},
    {118, XKB_KEY_F4},
    {96, XKB_KEY_F5},
    {97, XKB_KEY_F6},
    {98, XKB_KEY_F7},
    {100, XKB_KEY_F8},
    {101, XKB_KEY_F9},
    {109, XKB_KEY_F10},
    {103, XKB_KEY_F11},
    {111, XKB_KEY_F12},
    {105, XKB_KEY_F13},
    {107, XKB_KEY_F14},
    {113, XKB_KEY_F15},
    {106, XKB_KEY_F16},
    {64, XKB_KEY_F17},
    {79, XKB_KEY_F18},
    {80, XKB_KEY_F19},
    {90, XKB_KEY_F20},
}};

} // namespace

std::optional<quint32> keysymForVirtualKeyCode(quint32 keyCode) {
    for (const auto& [code, keysym] : kKeys) {
        if (code == keyCode) {
            return keysym;
        }
    }
    // A code without a row, such as 52, ends here, and
    // X11KeyboardLayout::keycodeForVirtualKeyCode() then reports no key for it.
    return std::nullopt;
}

// Keysyms are compared exactly: XKB_KEY_a gives 0 but XKB_KEY_A gives nothing, so a caller has to
// lower the case first, as X11KeyboardLayout::virtualKeyCodeForKeycode() does.
std::optional<quint32> virtualKeyCodeForKeysym(quint32 keysym) {
    for (const auto& [code, sym] : kKeys) {
        if (sym == keysym) {
            return code;
        }
    }
    // Absence cannot be told by 0, which is the code of a real key; callers have to test the
    // optional itself, not its value.
    return std::nullopt;
}

} // namespace pemroy::x11_key_table
