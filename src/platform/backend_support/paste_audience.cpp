#include "platform/backend_support/paste_audience.h"

namespace pemroy {
namespace {

// Deeper than any chain of programs started from a window; ends a table that loops.
constexpr int kMaximumRemove = 64;

constexpr qint64 kFirstProcess = 1;

bool known(std::optional<qint64> processId) {
    return processId && *processId > 0;
}

} // namespace

std::optional<qint64> PasteAudience::recipientOf(std::optional<qint64> named,
                                                 std::optional<qint64> focused) {
    if (known(named)) {
        return named;
    }
    return known(focused) ? focused : std::nullopt;
}

PasteAudience::PasteAudience(std::optional<qint64> recipient, ParentLookup parentOf)
    : recipient_(recipient), parentOf_(std::move(parentOf)) {}

bool PasteAudience::isApplication(std::optional<qint64> requestor) const {
    // Its own process alone: what it started asks for itself, whatever it is.
    return known(requestor) && known(recipient_) && *requestor == *recipient_;
}

bool PasteAudience::serves(std::optional<qint64> requestor, std::optional<qint64> focused) const {
    return isApplication(requestor) || descends(requestor, focused);
}

bool PasteAudience::descends(std::optional<qint64> process, std::optional<qint64> ancestor) const {
    // The machine's first process adopts every program whose parent ended (a daemon): it is
    // everyone's ancestor, and no window's application.
    if (!known(process) || !known(ancestor) || *ancestor == kFirstProcess) {
        return false;
    }
    std::optional<qint64> current = process;
    for (int remove = 0; remove <= kMaximumRemove && known(current); ++remove) {
        if (*current == *ancestor) {
            return true;
        }
        current = parentOf_ ? parentOf_(*current) : std::nullopt;
    }
    return false;
}

} // namespace pemroy
