#pragma once

#include "core/output/pasteboard_snapshot.h"
#include "platform/interface/pasteboard.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace pemroy {

// What a restart carries from the program to the new process that replaces it, so that the
// user loses nothing: the windows that were open, the composer's text, and what this process
// held on the clipboard (the text left there for the user after a failure, or the user's own
// contents it put back after a paste), which goes with the process that holds it. Written by
// the old process into the user's runtime folder before the new one starts; the new one takes
// it over and removes the file, which tells the old one that it may go.
struct RestartHandover {
    bool settingsOpen = false;
    // The settings window's tab, by its place (General first).
    int settingsTab = 0;
    bool onboardingOpen = false;
    bool composerOpen = false;
    // What the composer held, open or not.
    QString composerText;
    // The clipboard's contents as this process held them; none when another program holds it.
    std::optional<PasteboardSnapshot> clipboard;

    bool operator==(const RestartHandover&) const = default;

    QByteArray toJson() const;
    // None when the bytes are not a handover.
    static std::optional<RestartHandover> fromJson(const QByteArray& json);

    // In the user's runtime folder ($XDG_RUNTIME_DIR), beside the instance lock.
    static QString defaultFilePath();
    // The file's owner alone reads it. The system's reason on failure.
    std::optional<QString> write(const QString& path) const;
    static std::optional<RestartHandover> read(const QString& path);

    // Puts the clipboard's contents back on `pasteboard` as the old process served them (text
    // left for the user marked and served as the paste's own), unless the clipboard has
    // changed hands since: what the old process showed other programs is still what they see,
    // data and all, or nothing is there. Whether it did.
    bool restoreClipboard(Pasteboard& pasteboard) const;
};

} // namespace pemroy
