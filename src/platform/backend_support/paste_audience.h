#pragma once

#include <QtGlobal>

#include <functional>
#include <optional>

namespace pemroy {

// Who reads a paste's text, told by process: the one answer every pasteboard gives to "is this
// request the application's, and is it served at all".
//
// The application asks from its own process, over as many connections to the desktop as it
// likes (alacritty asks over several). A program the user runs under the window that has the
// keyboard focus when it asks (`xclip -o` typed into a terminal) is the user's choice, as a
// paste by hand into that window is: it is served, but its request is not the application's.
// So is a program the application started (a clipboard manager typed into the terminal the text
// is pasted into): the user runs it there, and it reads what it likes. Every other program (a
// clipboard manager reading each new clipboard from behind) is neither.
class PasteAudience {
public:
    // The parent of a process; std::nullopt when it has none or it cannot be told.
    using ParentLookup = std::function<std::optional<qint64>(qint64)>;

    // The application a paste is for: the process named, else the one whose window has the
    // keyboard focus as the text is written (the paste key goes there). Ids of 0 and below are
    // unknown processes; std::nullopt when neither is known.
    static std::optional<qint64> recipientOf(std::optional<qint64> named,
                                             std::optional<qint64> focused);

    // recipient: the application's process; none where it cannot be told, which leaves the
    // programs in front alone served.
    PasteAudience(std::optional<qint64> recipient, ParentLookup parentOf);

    const std::optional<qint64>& recipient() const { return recipient_; }
    // Whether a request of that process is the application's own.
    bool isApplication(std::optional<qint64> requestor) const;
    // Whether that process is served the text; `focused`: the process of the window that has
    // the keyboard focus as it asks.
    bool serves(std::optional<qint64> requestor, std::optional<qint64> focused) const;

private:
    // Whether `process` is `ancestor` or was started by it, at any remove.
    bool descends(std::optional<qint64> process, std::optional<qint64> ancestor) const;

    std::optional<qint64> recipient_;
    ParentLookup parentOf_;
};

} // namespace pemroy
