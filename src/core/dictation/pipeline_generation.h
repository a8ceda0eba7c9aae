#pragma once

#include <QUuid>

#include <optional>

namespace pemroy {

// Which transcription pipeline may still act. Each stop of a recording begins a new
// generation; a pipeline whose identifier is no longer the active one is stale and stops at its
// next check without touching anything.
struct PipelineGeneration {
    std::optional<QUuid> activeId{};

    // A new identifier, which becomes the only current one.
    QUuid begin() {
        activeId = QUuid::createUuid();
        return *activeId;
    }
    bool isCurrent(const QUuid& id) const { return activeId && *activeId == id; }
    // Ends the generation when it is the current one; true when it was.
    bool finish(const QUuid& id) {
        if (!isCurrent(id)) {
            return false;
        }
        activeId.reset();
        return true;
    }
    bool operator==(const PipelineGeneration&) const = default;
};

} // namespace pemroy
