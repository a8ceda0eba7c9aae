#pragma once

#include "platform/interface/pasteboard.h"

#include <optional>
#include <vector>

namespace pemroy {

// The items of a pasteboard with every representation that could be read, kept for the length
// of one insertion so the user's clipboard can be put back.
struct PasteboardSnapshot {
    std::vector<PasteboardItem> items;
    // Who the items were served to, when this process wrote them for a paste (text left for the
    // user to paste by hand): they go back to the same readers alone, never to a clipboard
    // manager or a program behind.
    std::optional<PasteAdmission> admission = std::nullopt;

    bool operator==(const PasteboardSnapshot&) const = default;

    // Types whose data cannot be read are left out, and so are items left with none.
    static PasteboardSnapshot capture(Pasteboard& pasteboard);
    // Replaces the pasteboard's contents with the saved items, served as they were; an empty
    // snapshot changes nothing.
    void restore(Pasteboard& pasteboard) const;
};

} // namespace pemroy
