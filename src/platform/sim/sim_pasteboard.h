#pragma once

#include "platform/backend_support/paste_audience.h"
#include "platform/interface/pasteboard.h"

#include <QSet>

#include <functional>
#include <memory>

namespace pemroy {

class SimDesktop;

// An in-memory pasteboard of any number of items with a change counter. A test can refuse
// writes, mark types whose data cannot be read, write as another application would, and watch
// each write of its user as a clipboard manager does. Who reads contents written for a paste is
// told by the desktop: the application in front has the keyboard focus, and its table of
// processes says who started whom.
class SimPasteboard : public Pasteboard {
public:
    // desktop: none serves contents written for a paste to the process named alone.
    explicit SimPasteboard(std::shared_ptr<const SimDesktop> desktop = nullptr);

    qint64 changeCount() override { return changeCount_; }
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

    // The plain text as a program of this process asks for it: a request for the contents,
    // which counts when it is the application's they were written for. When they were written
    // for a paste that this process is not served, what it is shown instead.
    std::optional<QString> pastedString(qint64 processId);
    // Called after each write, and each clearing, by this pasteboard's user, as a clipboard
    // manager hears of every new clipboard.
    void setWatcher(std::function<void()> watcher) { watcher_ = std::move(watcher); }

    // The contents as stored, unreadable types included.
    const std::vector<PasteboardItem>& items() const { return items_; }
    // Another application's copy: clears and writes in one change.
    void setItems(std::vector<PasteboardItem> items);
    void setText(const QString& text);
    // The owner of the contents serving new ones without claiming the clipboard anew (Tk
    // copying while it owns the clipboard): nothing tells of the change.
    void replaceItemsUntold(std::vector<PasteboardItem> items) { items_ = std::move(items); }
    // Types of the present contents that are listed but whose data reads fail; the next write
    // by this pasteboard's user brings readable contents.
    void setUnreadableTypes(QSet<QString> types) { unreadable_ = std::move(types); }
    // The next `count` writes are refused.
    void setRefusedWrites(int count) { refusedWrites_ = count; }
    // As a pasteboard that cannot tell who asks: contents written for one application are
    // served to everyone.
    void setServesEveryone(bool servesEveryone) { servesEveryone_ = servesEveryone; }
    int writeCount() const { return writeCount_; }
    int clearCount() const { return clearCount_; }

private:
    bool replace(const std::vector<PasteboardItem>& items, std::optional<PasteAudience> audience,
                 PasteboardItem shownToOthers);
    // Who contents written for that application are served to; none when everyone is.
    std::optional<PasteAudience> audienceOf(std::optional<qint64> recipient) const;
    // The process of the application in front, where there is one.
    std::optional<qint64> focusedProcess() const;
    static std::optional<QString> plainText(const PasteboardItem& item);

    std::vector<PasteboardItem> items_;
    QSet<QString> unreadable_;
    qint64 changeCount_ = 0;
    int refusedWrites_ = 0;
    int writeCount_ = 0;
    int clearCount_ = 0;
    bool servesEveryone_ = false;
    // Requests since this pasteboard's user last wrote; std::nullopt when another application
    // wrote last.
    std::optional<qint64> requests_;
    // Who is served the contents, when its user wrote them for a paste, and what every other
    // program is shown.
    std::optional<PasteAudience> audience_;
    PasteboardItem shownToOthers_;
    std::shared_ptr<const SimDesktop> desktop_;
    std::function<void()> watcher_;
};

} // namespace pemroy
