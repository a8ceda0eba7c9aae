#pragma once

#include "core/mention/changed_file.h"

#include <QByteArray>
#include <QList>
#include <QStringList>

namespace pemroy {

// Reads git's two NUL-separated listings: `status --porcelain=v1 -z` into changed files and
// `ls-files -z` into paths. The raw bytes are split at NUL before anything is decoded, so one
// file name that is not UTF-8 costs only its own entry; names holding control characters
// (mention::containsControlCharacters: they would run commands when typed into a terminal, or
// show one name as another) are left out too. Never fails: what it cannot read it skips, and
// counts.
class GitStatusParser {
public:
    struct Skipped {
        // Entries whose name is not valid UTF-8.
        int invalidEncoding = 0;
        // Entries whose name holds a control character, a bidirectional control or a line or
        // paragraph separator.
        int controlCharacters = 0;
        bool operator==(const Skipped&) const = default;
    };
    struct StatusListing {
        QList<ChangedFile> files;
        Skipped skipped;
    };
    struct FileListing {
        QStringList paths;
        Skipped skipped;
    };

    static StatusListing parse(const QByteArray& output);
    static FileListing parseFileList(const QByteArray& output);
};

} // namespace pemroy
