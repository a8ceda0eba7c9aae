#pragma once

#include "platform/interface/pasteboard_item.h"

#include <QtGlobal>

#include <cstdint>
#include <optional>

namespace pemroy {

// Who contents written for a paste are served to, as the pasteboard knew them at the write:
// the application they are for, by its process, or where that could not be told, by the
// desktop connection (an X client) its requests come over; and what every other program is
// shown instead. Written again with these contents, they reach the same programs.
struct PasteAdmission {
    std::optional<qint64> recipientProcessId;
    std::optional<std::uint32_t> recipientConnection;
    PasteboardItem shownToOthers;

    bool operator==(const PasteAdmission&) const = default;
};

} // namespace pemroy
