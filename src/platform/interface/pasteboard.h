#pragma once

#include "platform/interface/paste_admission.h"
#include "platform/interface/pasteboard_item.h"
#include "platform/support/async/async_mutex.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace pemroy {

// The desktop's clipboard, or its primary selection, as items of typed data. Main thread only.
class Pasteboard {
public:
    // The standard plain-text type; its data is UTF-8.
    static inline const QString plainTextType = QStringLiteral("text/plain");

    virtual ~Pasteboard() = default;

    // Grows by at least one on every change of the contents, by this process or another.
    virtual qint64 changeCount() = 0;
    // The types of each item, in order; empty when the pasteboard holds nothing.
    virtual std::vector<QStringList> itemTypes() = 0;
    // The data of one item for one type; std::nullopt when it cannot be read.
    virtual std::optional<QByteArray> data(int itemIndex, const QString& type) = 0;
    // The plain text of the first item that has one.
    virtual std::optional<QString> string() = 0;
    // Empties the pasteboard.
    virtual void clearContents() = 0;
    // Replaces the contents with these items; false when the pasteboard refused them. A
    // pasteboard that holds one item at a time keeps the first.
    virtual bool writeItems(const std::vector<PasteboardItem>& items) = 0;
    // As writeItems(), for the one application they are pasted into: the process
    // `recipientProcessId` where it is known, else the one whose window has the keyboard focus.
    // For as long as the contents are these, they are served to the application's own process
    // and to the programs of whichever window has the keyboard focus when they ask (the user's
    // paste by hand, a program the user runs there, the application's own children while it is
    // in front); every other program that asks for them (a clipboard manager reads, keeps and
    // may take over each new clipboard) is shown `shownToOthers` as all the pasteboard holds.
    // Only the application's requests count in contentRequests(). A pasteboard that cannot tell
    // the application's requests from others' serves and counts everyone's, as after
    // writeItems().
    virtual bool writeItemsForPaste(const std::vector<PasteboardItem>& items,
                                    const PasteboardItem& shownToOthers,
                                    std::optional<qint64> recipientProcessId) = 0;
    // As writeItemsForPaste(), for the audience an earlier write was served to (admission()).
    virtual bool writeItemsAdmitting(const std::vector<PasteboardItem>& items,
                                     const PasteAdmission& admission) = 0;
    // Who the present contents are served to, while they are what this process wrote for a
    // paste; std::nullopt when they are served to everyone, or are another program's.
    virtual std::optional<PasteAdmission> admission() = 0;
    // How many times other programs have asked for the data this process wrote last, since it
    // wrote it: an application that pastes asks once. std::nullopt when the pasteboard cannot
    // tell, or when the contents are no longer this process's.
    virtual std::optional<qint64> contentRequests() = 0;

    // Work that puts something on the pasteboard for a moment and takes the user's contents
    // back afterwards holds this lock for the whole of it, so that two such pieces of work
    // never capture each other's temporary contents.
    AsyncMutex& exclusiveUse() { return exclusiveUse_; }

private:
    AsyncMutex exclusiveUse_;
};

} // namespace pemroy
