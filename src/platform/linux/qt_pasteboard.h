#pragma once

#include "platform/interface/pasteboard.h"
#include "platform/linux/selection_request_gate.h"
#include "platform/linux/x11_selection_owner_probe.h"

#include <QClipboard>
#include <QObject>

#include <cstdint>
#include <memory>
#include <optional>

namespace pemroy {

// The desktop's clipboard (the X11 CLIPBOARD selection), or its primary selection (PRIMARY),
// through QClipboard. It holds one item; its representations are the MIME types the owner
// offers. Needs a QGuiApplication; without one the pasteboard is empty and refuses writes.
//
// While this process owns the selection, every program that pastes asks it for the data: such
// requests are counted, this process's own reads aside. Data written for a paste is served to
// the application it is pasted into and the programs the user runs in front, and only the
// application's requests count (SelectionRequestGate).
//
// The change count grows with each write of ours and each change by another program. X11
// reports the latter late, and a report can even arrive after a write of ours that it
// preceded; so while this process holds the clipboard, the X server's answer to "who owns it"
// decides instead of the reports.
class QtPasteboard : public Pasteboard {
public:
    explicit QtPasteboard(QClipboard::Mode mode = QClipboard::Clipboard);
    // Lets go of contents written for a paste or left for the user, which are for their readers
    // alone: as the program ends, Qt hands what this process holds on the clipboard to the
    // desktop's clipboard manager, for every program to read and for its history to keep.
    ~QtPasteboard() override;
    QtPasteboard(const QtPasteboard&) = delete;
    QtPasteboard& operator=(const QtPasteboard&) = delete;

    qint64 changeCount() override;
    std::vector<QStringList> itemTypes() override;
    std::optional<QByteArray> data(int itemIndex, const QString& type) override;
    std::optional<QString> string() override;
    void clearContents() override;
    bool writeItems(const std::vector<PasteboardItem>& items) override;
    bool writeItemsForPaste(const std::vector<PasteboardItem>& items,
                            const PasteboardItem& shownToOthers,
                            std::optional<qint64> recipientProcessId) override;
    bool writeItemsAdmitting(const std::vector<PasteboardItem>& items,
                             const PasteAdmission& admission) override;
    std::optional<PasteAdmission> admission() override;
    std::optional<qint64> contentRequests() override;

    // Shared with the data this pasteboard hands to the clipboard, which may outlive it.
    struct RequestCounter {
        qint64 requests = 0;
        bool readingOwnContents = false;
        // Whether the request being answered is the application's.
        bool requestIsApplications = true;
    };

private:
    void noteReportedChange();
    const QMimeData* contents() const;
    // The selection's atom, asked of the X server once; std::nullopt off X11.
    std::optional<std::uint32_t> selection() const;
    std::optional<std::uint32_t> owner() const;
    // Writes the first item, served as `admission` says.
    bool write(const std::vector<PasteboardItem>& items, const PasteAdmission& admission);

    const QClipboard::Mode mode_;
    // Asked before the owner's formats are: a hung owner is not waited for.
    X11SelectionOwnerProbe ownerProbe_;
    // The selection's atom, once asked of the X server.
    mutable std::optional<std::uint32_t> atom_;
    const std::shared_ptr<RequestCounter> counter_ = std::make_shared<RequestCounter>();
    SelectionRequestGate gate_{
        [counter = counter_](bool application) { counter->requestIsApplications = application; }};

    // Receives the clipboard's change signal for as long as this pasteboard lives.
    QObject receiver_;
    qint64 changeCount_ = 0;
    bool writing_ = false;
    // The X window that owned the clipboard right after our last write, while we think we
    // still own it.
    std::optional<std::uint32_t> ownWrite_;
};

} // namespace pemroy
