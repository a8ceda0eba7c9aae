#pragma once

#include "app/modal_alert.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace pemroy {

// The desktop's own settings, opened where the user grants what insertion needs: reading and
// writing other applications' text fields (the accessibility bus) and sending them the paste
// keystroke. Main thread only.
class DesktopSettings {
public:
    enum class Pane {
        accessibility,
        inputMonitoring,
    };
    struct Command {
        QString program;
        QStringList arguments;
        bool operator==(const Command&) const = default;
    };

    DesktopSettings() = delete;

    // The installed settings program (GNOME's, then KDE's) with its page nearest to the pane.
    static std::optional<Command> command(Pane pane);
    // Starts that program; without one, says in an alert where the setting lives.
    static void open(const Localizer& localizer, Pane pane,
                     const ModalAlert::Presenter& presentAlert = {});
    // What the alert says when no settings program is installed.
    static ModalAlert::Content helpAlert(const Localizer& localizer, Pane pane);
};

} // namespace pemroy
