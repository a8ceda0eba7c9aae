#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

namespace pemroy {

// The window that text is for: the top-level window that had the keyboard focus when the user
// asked for the text (the hotkey's press). Made once, then asked at every write: whatever has
// the focus later is not the target.
struct TargetWindow {
    // The desktop's id of the window.
    quint64 window = 0;
    // The local process that made the window; std::nullopt where none can be told (a program
    // of another host, shown over the network).
    std::optional<qint64> processId;
    // How the user knows the window: its title, else its application's name.
    QString name;

    bool operator==(const TargetWindow&) const = default;
};

} // namespace pemroy
