#include "core/output/pasteboard_snapshot.h"

namespace pemroy {

PasteboardSnapshot PasteboardSnapshot::capture(Pasteboard& pasteboard) {
    PasteboardSnapshot snapshot;
    const std::vector<QStringList> types = pasteboard.itemTypes();
    for (int index = 0; index < static_cast<int>(types.size()); ++index) {
        PasteboardItem item;
        for (const QString& type : types[static_cast<size_t>(index)]) {
            if (std::optional<QByteArray> data = pasteboard.data(index, type)) {
                item.representations.emplace_back(type, std::move(*data));
            }
        }
        if (!item.representations.empty()) {
            snapshot.items.push_back(std::move(item));
        }
    }
    if (!snapshot.items.empty()) {
        snapshot.admission = pasteboard.admission();
    }
    return snapshot;
}

void PasteboardSnapshot::restore(Pasteboard& pasteboard) const {
    // Written over what is there, never after clearing it: a clipboard manager that sees the
    // clipboard emptied puts its last item back, and that could come after this write.
    if (items.empty()) {
        return;
    }
    if (admission) {
        pasteboard.writeItemsAdmitting(items, *admission);
    } else {
        pasteboard.writeItems(items);
    }
}

} // namespace pemroy
