/*
 * Turns a hotkey's key code and modifier flags into the text a user reads. Two constant tables are
 * merged on first use into one hash, keyLabel() looks codes up in it, and displayString() puts the
 * modifier text in front.
 */
#include "core/hotkey/hotkey_display_formatter.h"

#include "core/hotkey/stored_modifier_mapper.h"

#include <QHash>

namespace pemroy {
namespace {

// Labels are UTF-8, since the arrows lie outside ASCII, and so are decoded with fromUtf8().
struct KeyLabel {
    quint32 keyCode;
    const char* label;
};

// Named keys and punctuation.
constexpr KeyLabel kNamedKeys[] = {
    {49, "Space"},  {36, "Return"},  {48, "Tab"},     {51, "Delete"},  {117, "Forward Delete"},
    {53, "Escape"}, {123, "\u2190"}, {124, "\u2192"}, {126, "\u2191"}, {125, "\u2193"},
    {27, "-"},      {24, "="},       {33, "["},       {30, "]"},       {42, "\\"},
    {41, ";"},      {39, "'"},       {43, ","},       {47, "."},       {44, "/"},
    {50, "`"},
};

// Letters, digits and function keys.
constexpr KeyLabel kCharacterKeys[] = {
    {0, "A"},   {11, "B"},   {8, "C"},    {2, "D"},     {14, "E"},    {3, "F"},     {5, "G"},
    {4, "H"},   {34, "I"},   {38, "J"},   {40, "K"},    {37, "L"},    {46, "M"},    {45, "N"},
    {31, "O"},  {35, "P"},   {12, "Q"},   {15, "R"},    {1, "S"},     {17, "T"},    {32, "U"},
    {9, "V"},   {13, "W"},   {7, "X"},    {16, "Y"},    {6, "Z"},     {29, "0"},    {18, "1"},
    {19, "2"},  {20, "3"},   {21, "4"},   {23, "5"},    {22, "6"},    {26, "7"},    {28, "8"},
    {25, "9"},  {122, "F1"}, {120, "F2"}, {99, "F3"},   {118, "F4"},  {96, "F5"},   {97, "F6"},
    {98, "F7"}, {100, "F8"}, {101, "F9"}, {109, "F10"}, {103, "F11"}, {111, "F12"},
};

const QHash<quint32, QString>& keyLabels() {
    // Built once, on first use (thread-safe static initialisation), then only read.
    static const QHash<quint32, QString> labels = [] {
        QHash<quint32, QString> table;
        for (const KeyLabel& entry : kNamedKeys) {
            table.insert(entry.keyCode, QString::fromUtf8(entry.label));
        }
        // insert() replaces an earlier entry, so a code added to both tables would take its label
        // from this one. At present the tables share no code.
        for (const KeyLabel& entry : kCharacterKeys) {
            table.insert(entry.keyCode, QString::fromUtf8(entry.label));
        }
        return table;
    }();
    return labels;
}

} // namespace

// Code 36 gives "Return". A code in neither table still gets a readable text, so callers need no
// error path.
QString HotkeyDisplayFormatter::keyLabel(quint32 keyCode) {
    const auto found = keyLabels().constFind(keyCode);
    return found != keyLabels().constEnd() ? *found
                                           : QStringLiteral("Key ") + QString::number(keyCode);
}

// Nothing is inserted between the two parts, so the last "+" in "Alt+Space" has to come from
// symbols(); with no modifiers, a separator there would show in front of the key.
QString HotkeyDisplayFormatter::displayString(const HotkeyConfiguration& configuration) {
    return StoredModifierMapper::symbols(configuration.modifierFlags) +
           keyLabel(configuration.keyCode);
}

} // namespace pemroy
