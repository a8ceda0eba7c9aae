/*
 * Deletes a recording's file from disk; a URL that is not local is ignored.
 */
#include "core/audio/audio_encoder.h"

#include <QFile>

namespace pemroy {

void AudioEncoder::deleteTemporaryFile(const QUrl& url) const {
    if (url.isLocalFile()) {
        QFile::remove(url.toLocalFile());
    }
}

} // namespace pemroy
