#pragma once

#include "platform/interface/pasteboard.h"

#include <QSet>

#include <functional>

namespace pemroy {

// An in-memory pasteboard of any number of items with a change counter. A test can refuse
// writes, mark types whose data cannot be read, and write as another application would.
class SimPasteboard : public Pasteboard {
public:
    qint64 changeCount() override { return changeCount_; }
    std::vector<QStringList> itemTypes() override;
    std::optional<QByteArray> data(int itemIndex, const QString& type) override;
    std::optional<QString> string() override;
    void clearContents() override;
    bool writeItems(const std::vector<PasteboardItem>& items) override;
    std::optional<qint64> contentRequests() override;

    // The plain text as another application pastes it: a request for the contents.
    std::optional<QString> pastedString();

    // The contents as stored, unreadable types included.
    const std::vector<PasteboardItem>& items() const { return items_; }
    // Another application's copy: clears and writes in one change.
    void setItems(std::vector<PasteboardItem> items);
    void setText(const QString& text);
    // Types of the present contents that are listed but whose data reads fail; the next write
    // by this pasteboard's user brings readable contents.
    void setUnreadableTypes(QSet<QString> types) { unreadable_ = std::move(types); }
    // The next `count` writes are refused.
    void setRefusedWrites(int count) { refusedWrites_ = count; }
    int writeCount() const { return writeCount_; }
    int clearCount() const { return clearCount_; }

private:
    std::vector<PasteboardItem> items_;
    QSet<QString> unreadable_;
    qint64 changeCount_ = 0;
    int refusedWrites_ = 0;
    int writeCount_ = 0;
    int clearCount_ = 0;
    // Requests since this pasteboard's user last wrote; std::nullopt when another application
    // wrote last.
    std::optional<qint64> requests_;
};

} // namespace pemroy
