#pragma once

#include "platform/pasteboard.h"

#include <QObject>

namespace pemroy {

// The desktop's clipboard (the X11 CLIPBOARD selection) through QClipboard. It holds one item;
// its representations are the MIME types the owner offers. The change count grows with every
// change Qt reports, by this process or another. Needs a QGuiApplication; without one the
// pasteboard is empty and refuses writes.
class QtPasteboard : public Pasteboard {
public:
    QtPasteboard();

    qint64 changeCount() override { return changeCount_; }
    std::vector<QStringList> itemTypes() override;
    std::optional<QByteArray> data(int itemIndex, const QString& type) override;
    std::optional<QString> string() override;
    void clearContents() override;
    bool writeItems(const std::vector<PasteboardItem>& items) override;

private:
    // Receives the clipboard's change signal for as long as this pasteboard lives.
    QObject receiver_;
    qint64 changeCount_ = 0;
};

} // namespace pemroy
