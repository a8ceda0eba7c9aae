// The hotkeys a new user starts with are free on the stock desktops of Debian 12, and a hotkey
// stored before keeps the form it was stored in.

#include "core/coding/settings_keys.h"
#include "core/hotkey/hotkey_display_formatter.h"
#include "core/state/application_events.h"
#include "core/storage/settings_store.h"
#include "support/scoped_platform.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QSet>

#include <vector>

#include <gtest/gtest.h>

namespace pemroy {
namespace {

// Every binding of the stock desktops, by chord in lower case ("ctrl+alt+space"), each as
// "desktop: where it is bound".
QHash<QString, QStringList> stockBindings() {
    QFile file(QDir(QStringLiteral(PEMROY_TEST_DATA_DIR))
                   .filePath(QStringLiteral("desktop_default_bindings.tsv")));
    QHash<QString, QStringList> bindings;
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        return bindings;
    }
    for (const QString& line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
        const QStringList fields = line.split(QLatin1Char('\t'));
        if (line.startsWith(QLatin1Char('#')) || fields.size() != 3) {
            continue;
        }
        bindings[fields[1].toLower()].append(fields[0] + QStringLiteral(": ") + fields[2]);
    }
    return bindings;
}

TEST(DefaultHotkeysTest, NoStockDesktopBindsTheDefaults) {
    const QHash<QString, QStringList> bindings = stockBindings();
    QSet<QString> desktops;
    for (const QStringList& places : bindings) {
        for (const QString& place : places) {
            desktops.insert(place.section(QStringLiteral(": "), 0, 0));
        }
    }
    ASSERT_EQ(desktops, (QSet<QString>{QStringLiteral("GNOME"), QStringLiteral("KDE"),
                                       QStringLiteral("Xfce"), QStringLiteral("Cinnamon"),
                                       QStringLiteral("MATE"), QStringLiteral("openbox")}));
    // The list is read as the check reads it: the window menu is where every desktop has it.
    ASSERT_EQ(bindings.value(QStringLiteral("alt+space")).size(), 6)
        << bindings.value(QStringLiteral("alt+space")).join(u", ").toStdString();

    std::vector<HotkeyConfiguration> hotkeys{SettingsStore::kDefaultHotkey,
                                             SettingsStore::kDefaultTranslationHotkey};
    hotkeys.insert(hotkeys.end(), SettingsStore::kDictationHotkeyAlternatives.begin(),
                   SettingsStore::kDictationHotkeyAlternatives.end());
    for (const HotkeyConfiguration& hotkey : hotkeys) {
        const QString chord = HotkeyDisplayFormatter::displayString(hotkey);
        EXPECT_EQ(bindings.value(chord.toLower()), QStringList())
            << chord.toStdString() << " is bound by a stock desktop";
    }
}

TEST(DefaultHotkeysTest, ANewUserGetsTheDefaultsAndAStoredHotkeyKeepsItsForm) {
    test::ScopedPlatform platform;
    ApplicationEvents events;
    {
        const SettingsStore store(*platform->defaults, events);
        EXPECT_EQ(HotkeyDisplayFormatter::displayString(store.hotkeyConfiguration()),
                  QStringLiteral("Ctrl+Alt+Space"));
        EXPECT_EQ(HotkeyDisplayFormatter::displayString(store.translationHotkeyConfiguration()),
                  QStringLiteral("Ctrl+Alt+Shift+T"));
        EXPECT_FALSE(store.defaults().hasStoredValue(settings_keys::hotkeyModifierFlags));
    }
    // The hotkeys a user kept from an earlier version, the old defaults among them.
    platform->defaults->setInteger(settings_keys::hotkeyKeyCode, 49);
    platform->defaults->setInteger(settings_keys::hotkeyModifierFlags, 0x800);
    platform->defaults->setInteger(settings_keys::translationHotkeyKeyCode, 17);
    platform->defaults->setInteger(settings_keys::translationHotkeyModifierFlags, 0x1800);
    const SettingsStore store(*platform->defaults, events);
    EXPECT_EQ(store.hotkeyConfiguration(), (HotkeyConfiguration{49, 0x800}));
    EXPECT_EQ(store.translationHotkeyConfiguration(), (HotkeyConfiguration{17, 0x1800}));
    EXPECT_EQ(store.defaults().integerForKey(settings_keys::hotkeyModifierFlags), 0x800);
}

} // namespace
} // namespace pemroy
