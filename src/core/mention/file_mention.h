#pragma once

#include <QString>

namespace pemroy {

// One file chosen in the mention palette during a recording; never stored.
struct FileMention {
    // Relative to the repository's root, exactly as the repository's listing has it.
    QString relativePath{};
    QString repositoryPath{};
    QString repositoryName{};

    bool operator==(const FileMention&) const = default;
};

} // namespace pemroy
