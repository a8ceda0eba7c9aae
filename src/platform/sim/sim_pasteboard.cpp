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
}

bool SimPasteboard::writeItems(const std::vector<PasteboardItem>& items) {
    ++writeCount_;
    if (refusedWrites_ > 0) {
        --refusedWrites_;
        return false;
    }
    items_ = items;
    unreadable_.clear();
    ++changeCount_;
    return true;
}

void SimPasteboard::setItems(std::vector<PasteboardItem> items) {
    items_ = std::move(items);
    ++changeCount_;
}

void SimPasteboard::setText(const QString& text) {
    setItems({PasteboardItem{{{plainTextType, text.toUtf8()}}}});
}

} // namespace pemroy
