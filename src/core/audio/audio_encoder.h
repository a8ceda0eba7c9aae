#pragma once

#include <QUrl>

namespace pemroy {

// Disposes of a recording once the dictation pipeline is done with it.
class AudioEncoder {
public:
    // Removes the file; any failure, a missing file included, is ignored.
    void deleteTemporaryFile(const QUrl& url) const;
};

} // namespace pemroy
