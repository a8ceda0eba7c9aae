#include "platform/sim/sim_pasteboard.h"

namespace pemroy {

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
    requests_.reset();
    recipient_.reset();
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
    return replace(items, servesEveryone_ ? std::nullopt : recipientProcessId, shownToOthers);
}

bool SimPasteboard::replace(const std::vector<PasteboardItem>& items,
                            std::optional<qint64> recipient, PasteboardItem shownToOthers) {
    ++writeCount_;
    if (refusedWrites_ > 0) {
        --refusedWrites_;
        return false;
    }
    items_ = items;
    unreadable_.clear();
    ++changeCount_;
    requests_ = 0;
    recipient_ = recipient;
    shownToOthers_ = std::move(shownToOthers);
    if (watcher_) {
        watcher_();
    }
    return true;
}

std::optional<qint64> SimPasteboard::contentRequests() {
    return requests_;
}

std::optional<QString> SimPasteboard::pastedString(qint64 processId) {
    if (recipient_ && *recipient_ != processId) {
        return plainText(shownToOthers_);
    }
    if (requests_) {
        ++*requests_;
    }
    return string();
}

void SimPasteboard::setItems(std::vector<PasteboardItem> items) {
    items_ = std::move(items);
    ++changeCount_;
    requests_.reset();
    recipient_.reset();
}

void SimPasteboard::setText(const QString& text) {
    setItems({PasteboardItem{{{plainTextType, text.toUtf8()}}}});
}

} // namespace pemroy
