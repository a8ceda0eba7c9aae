#pragma once

#include <QChar>
#include <QString>

namespace pemroy {

// One entry of git's status listing.
struct ChangedFile {
    // Relative to the repository's root, exactly as git wrote it; the new path of a rename or
    // copy.
    QString path{};
    // git's two status columns: the index side and the working-tree side ("M", "A", "D", "R",
    // "C", "?", a space, ...).
    QChar indexStatus{};
    QChar worktreeStatus{};

    bool operator==(const ChangedFile&) const = default;
};

} // namespace pemroy
