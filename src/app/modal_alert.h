#pragma once

#include "core/localization/display_language.h"
#include "core/localization/localizer.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace pemroy {

class InsertionFollowUp;

// A warning whose answer its caller waits for: the dictation's error alerts and the
// hotkey-failure alert. The program goes on meanwhile: its hotkeys, its tray menu and its other
// windows work while the alert is up. Main thread only.
class ModalAlert {
public:
    // What the alert says and offers; the first button answers kFirstButtonResponse, each
    // following one the next number.
    struct Content {
        QString title;
        QString informativeText;
        QStringList buttons;
        // A failure that may yet turn out a success, or that asks the user to answer the
        // application's own question: the alert closes by itself when it does or once they
        // have, answering as its last button.
        std::shared_ptr<InsertionFollowUp> withdrawnWhenSeen = nullptr;
        bool operator==(const Content&) const = default;
    };
    static constexpr int kFirstButtonResponse = 1000;

    // Shows the alert and returns the answer. Tests put a presenter of their own in its place.
    using Presenter = std::function<int(const Content&)>;

    ModalAlert() = delete;

    // A warning-style message box in front of the application the user works in and of the
    // program's other windows, which leaves the keyboard where it is, run until it is answered
    // (or the program ends). Closing it without choosing answers as the last button.
    static int run(const Content& content);
    // Through `presenter` when there is one, else run().
    static int present(const Content& content, const Presenter& presenter);

    // The title of the button that only closes an alert, in the display language given (the
    // stored one when none is).
    static QString closeButtonTitle(const Localizer& localizer,
                                    std::optional<DisplayLanguage> language = std::nullopt);
};

} // namespace pemroy
