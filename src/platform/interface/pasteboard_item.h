#pragma once

#include <QByteArray>
#include <QString>

#include <utility>
#include <vector>

namespace pemroy {

// One item of a pasteboard: its representations as (MIME type, data) pairs, in the order the
// item lists them.
struct PasteboardItem {
    std::vector<std::pair<QString, QByteArray>> representations;

    bool operator==(const PasteboardItem&) const = default;
};

} // namespace pemroy
