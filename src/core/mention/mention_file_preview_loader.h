#pragma once

#include "core/mention/mention_preview_state.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>
#include <QThreadPool>

namespace pemroy {

// Reads the start of a file for the palette's preview, on a thread of its own pool (never the
// shared pool, whose workers also load speech decoders), and tells text from binary. Only a
// regular file inside the repository is read: the file is opened without waiting (a tracked
// symlink to a FIFO or a terminal would otherwise block forever) and a symlink leading out of
// the repository is not followed there (it could show a private key).
class MentionFilePreviewLoader {
public:
    // At most this much of a file is read.
    static constexpr qsizetype kMaximumBytes = 262144;

    MentionFilePreviewLoader();

    // `path` absolute; `repositoryPath` the repository it must stay inside. Text, binary or
    // unreadable; never throws.
    QCoro::Task<MentionPreviewState> load(QString path, QString repositoryPath);

    // The same read, on the calling thread.
    static MentionPreviewState read(const QString& path, const QString& repositoryPath);
    // Text (invalid UTF-8 replaced) or binary (a NUL byte).
    static MentionPreviewState state(const QByteArray& data);

private:
    QThreadPool pool_;
};

} // namespace pemroy
