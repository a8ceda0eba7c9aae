/*
 * Keeps clipboard items in memory and decides, for a program that pastes, whether it gets them or
 * a substitute. The three writing methods meet in replace(), which swaps items, audience and
 * substitute together and moves the change counter; pastedString() later checks that audience
 * against the process in front. clearContents() and setItems() drop the audience and the request
 * count, so contentRequests() has a value only after a replace() that neither of them has
 * followed.
 */
#include "platform/sim/sim_pasteboard.h"

#include "platform/sim/sim_desktop.h"

namespace pemroy {

SimPasteboard::SimPasteboard(std::shared_ptr<const SimDesktop> desktop)
    : desktop_(std::move(desktop)) {}

std::optional<qint64> SimPasteboard::focusedProcess() const {
    const SimApplicationRef front = desktop_ ? desktop_->frontmost() : nullptr;
    return front ? std::optional(front->identity.processId) : std::nullopt;
}

std::vector<QStringList> SimPasteboard::itemTypes() {
    std::vector<QStringList> types;
    for (const PasteboardItem& item : items_) {
        QStringList itemTypes;
        for (const auto& [type, data] : item.representations) {
            itemTypes << type;
        }
        types.push_back(itemTypes);
    }
    return types;
}

std::optional<QByteArray> SimPasteboard::data(int itemIndex, const QString& type) {
    // The range is checked before the cast below, where a negative index would turn into a huge
    // one. An unreadable type gives no data here although itemTypes() still lists it.
    if (itemIndex < 0 || itemIndex >= static_cast<int>(items_.size()) ||
        unreadable_.contains(type)) {
        return std::nullopt;
    }
    for (const auto& [itemType, data] : items_[static_cast<size_t>(itemIndex)].representations) {
        if (itemType == type) {
            return data;
        }
    }
    return std::nullopt;
}

std::optional<QString> SimPasteboard::plainText(const PasteboardItem& item) {
    for (const auto& [type, data] : item.representations) {
        if (type == plainTextType) {
            return QString::fromUtf8(data);
        }
    }
    return std::nullopt;
}

// Reads through data(), so plain text marked unreadable is passed over. With an image as item 0
// and text as item 1, the text of item 1 is returned.
std::optional<QString> SimPasteboard::string() {
    for (int index = 0; index < static_cast<int>(items_.size()); ++index) {
        if (const std::optional<QByteArray> bytes = data(index, plainTextType)) {
            return QString::fromUtf8(*bytes);
        }
    }
    return std::nullopt;
}

void SimPasteboard::clearContents() {
    items_.clear();
    unreadable_.clear();
    ++changeCount_;
    ++clearCount_;
    // Empty rather than 0: pastedString() counts nothing until the next replace(). The old
    // substitute may stay, because it is read only while there is an audience.
    requests_.reset();
    audience_.reset();
    if (watcher_) {
        watcher_();
    }
}

bool SimPasteboard::writeItems(const std::vector<PasteboardItem>& items) {
    return replace(items, std::nullopt, {});
}

bool SimPasteboard::writeItemsForPaste(const std::vector<PasteboardItem>& items,
                                       const PasteboardItem& shownToOthers,
                                       std::optional<qint64> recipientProcessId) {
    return replace(items,
                   audienceOf(PasteAudience::recipientOf(recipientProcessId, focusedProcess())),
                   shownToOthers);
}

bool SimPasteboard::writeItemsAdmitting(const std::vector<PasteboardItem>& items,
                                        const PasteAdmission& admission) {
    return replace(items, audienceOf(admission.recipientProcessId), admission.shownToOthers);
}

std::optional<PasteAdmission> SimPasteboard::admission() {
    return audience_
               ? std::optional(PasteAdmission{audience_->recipient(), std::nullopt, shownToOthers_})
               : std::nullopt;
}

std::optional<PasteAudience> SimPasteboard::audienceOf(std::optional<qint64> recipient) const {
    // No audience means no restriction: pastedString() then serves any process and counts each of
    // its requests.
    if (!recipient || servesEveryone_) {
        return std::nullopt;
    }
    // The callback holds its own pointer to the desktop instead of this pasteboard, so it stays
    // valid wherever the audience is moved.
    const std::shared_ptr<const SimDesktop> desktop = desktop_;
    return PasteAudience(recipient, [desktop](qint64 processId) {
        return desktop ? desktop->parentProcess(processId) : std::nullopt;
    });
}

bool SimPasteboard::replace(const std::vector<PasteboardItem>& items,
                            std::optional<PasteAudience> audience, PasteboardItem shownToOthers) {
    // Refused writes count too. After setRefusedWrites(1), two writes give a write count of 2 but
    // move the change counter by 1, and the refused one leaves contents and audience alone and
    // does not call the watcher.
    ++writeCount_;
    if (refusedWrites_ > 0) {
        --refusedWrites_;
        return false;
    }
    items_ = items;
    unreadable_.clear();
    ++changeCount_;
    requests_ = 0;
    audience_ = std::move(audience);
    shownToOthers_ = std::move(shownToOthers);
    // Called last, so that a watcher reading the pasteboard finds the new contents, counter and
    // audience.
    if (watcher_) {
        watcher_();
    }
    return true;
}

std::optional<qint64> SimPasteboard::contentRequests() {
    return requests_;
}

std::optional<QString> SimPasteboard::pastedString(qint64 processId) {
    if (audience_ && !audience_->serves(processId, focusedProcess())) {
        return plainText(shownToOthers_);
    }
    // A process can be served without being counted: when there is an audience, only one that
    // isApplication() accepts raises the number.
    if (requests_ && (!audience_ || audience_->isApplication(processId))) {
        ++*requests_;
    }
    return string();
}

// Stands for a foreign copy, so the watcher is not called and the write count stays. Unreadable
// marks stay as well; replace() and clearContents() are what remove them.
void SimPasteboard::setItems(std::vector<PasteboardItem> items) {
    items_ = std::move(items);
    ++changeCount_;
    requests_.reset();
    audience_.reset();
}

void SimPasteboard::setText(const QString& text) {
    setItems({PasteboardItem{{{plainTextType, text.toUtf8()}}}});
}

} // namespace pemroy
