#pragma once

#include "platform/interface/pasteboard.h"

#include <QObject>

#include <cstdint>
#include <optional>

namespace pemroy {

// The desktop's clipboard (the X11 CLIPBOARD selection) through QClipboard. It holds one item;
// its representations are the MIME types the owner offers. Needs a QGuiApplication; without
// one the pasteboard is empty and refuses writes.
//
// The change count grows with each write of ours and each change by another program. X11
// reports the latter late, and a report can even arrive after a write of ours that it
// preceded; so while this process holds the clipboard, the X server's answer to "who owns it"
// decides instead of the reports.
class QtPasteboard : public Pasteboard {
public:
    QtPasteboard();

    qint64 changeCount() override;
    std::vector<QStringList> itemTypes() override;
    std::optional<QByteArray> data(int itemIndex, const QString& type) override;
    std::optional<QString> string() override;
    void clearContents() override;
    bool writeItems(const std::vector<PasteboardItem>& items) override;

private:
    void noteReportedChange();

    // Receives the clipboard's change signal for as long as this pasteboard lives.
    QObject receiver_;
    qint64 changeCount_ = 0;
    bool writing_ = false;
    // The X window that owned the clipboard right after our last write, while we think we
    // still own it.
    std::optional<std::uint32_t> ownWrite_;
};

} // namespace pemroy
