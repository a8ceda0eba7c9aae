#pragma once

#include <QString>

namespace pemroy {

// What the palette's preview pane shows.
struct MentionPreviewState {
    enum class Kind {
        // The file's first bytes as text.
        text,
        // The pane is closed, or there is nothing to preview.
        hidden,
        loading,
        // The first bytes hold a NUL byte.
        binary,
        // The selected entry is a deleted file.
        deleted,
        unreadable,
    };

    Kind kind = Kind::hidden;
    QString text{};

    static MentionPreviewState ofText(QString text) { return {Kind::text, std::move(text)}; }
    static MentionPreviewState of(Kind kind) { return {kind, {}}; }

    bool operator==(const MentionPreviewState&) const = default;
};

} // namespace pemroy
