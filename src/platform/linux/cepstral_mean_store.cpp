#include "platform/linux/cepstral_mean_store.h"

#include "platform/support/logger.h"
#include "platform/support/private_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <pocketsphinx.h>
#include <sphinxbase/cmn.h>
#include <sphinxbase/err.h>
#include <sphinxbase/feat.h>

#include <cerrno>
#include <cmath>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pemroy {
namespace {

// Far more than any model's cepstra; a longer file is not ours.
constexpr qsizetype kLongestFile = 4096;
constexpr qsizetype kMostValues = 64;

Logger storeLogger() {
    return Logger(QStringLiteral("CepstralMeanStore"));
}

cmn_t* cepstralMeanOf(ps_decoder_s& decoder) {
    feat_t* const feat = ps_get_feat(&decoder);
    return feat == nullptr ? nullptr : feat->cmn_struct;
}

QString systemReason(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// What a look at the path found: the bytes of a regular file, or why none were read (nothing
// when there is no file).
struct FileContent {
    std::optional<QByteArray> bytes;
    QString refusal;
};

QByteArray readUpTo(int descriptor, qsizetype most) {
    QByteArray bytes(most, Qt::Uninitialized);
    qsizetype filled = 0;
    while (filled < most) {
        const ssize_t got = ::read(descriptor, bytes.data() + filled, std::size_t(most - filled));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        filled += got;
    }
    bytes.truncate(filled);
    return bytes;
}

// Reads only a regular file, and never waits: a FIFO at the path would keep an ordinary open
// waiting for a writer for ever, and a link may lead to any file of the user's.
FileContent readRegularFile(const QString& path) {
    const int descriptor =
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (descriptor < 0) {
        const int error = errno;
        if (error == ENOENT) {
            return {};
        }
        return {std::nullopt, error == ELOOP ? QStringLiteral("it is a link, which is not followed")
                                             : systemReason(error)};
    }
    struct stat status {};
    FileContent content;
    if (::fstat(descriptor, &status) != 0) {
        content.refusal = systemReason(errno);
    } else if (!S_ISREG(status.st_mode)) {
        content.refusal = QStringLiteral("it is not a regular file");
    } else {
        content.bytes = readUpTo(descriptor, kLongestFile + 1);
    }
    ::close(descriptor);
    return content;
}

// Takes away a link or a special file at the path, so that the file written there is a new one
// of the program's own: a link would be written through into the file it leads to, and given
// the cache's rights. A regular file or a folder stays. The system's reason on failure.
std::optional<QString> removeAllButAFile(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    struct stat status {};
    if (::lstat(name.constData(), &status) != 0 || S_ISREG(status.st_mode) ||
        S_ISDIR(status.st_mode)) {
        return std::nullopt;
    }
    if (::unlink(name.constData()) != 0) {
        return systemReason(errno);
    }
    storeLogger().notice(
        QStringLiteral("The %{public}s at %{public}s was replaced by a file of "
                       "the cepstral mean's own; what it led to is untouched"),
        S_ISLNK(status.st_mode) ? QStringLiteral("link") : QStringLiteral("special file"), path);
    return std::nullopt;
}

// Why the file's folder is not the store's to read from or write in: a link there leads to a
// folder that is not the program's own (a folder of the user's), whose rights and files are
// not the store's to change. None when it is a folder, or missing (the store makes it).
std::optional<QString> folderRefusal(const QString& path) {
    const QString folder = QFileInfo(path).absolutePath();
    struct stat status {};
    if (::lstat(QFile::encodeName(folder).constData(), &status) != 0) {
        return std::nullopt;
    }
    if (S_ISLNK(status.st_mode)) {
        return QStringLiteral("its folder %1 is a link, which is not followed").arg(folder);
    }
    return std::nullopt;
}

std::optional<QString> writePrivately(const QString& path, const QByteArray& bytes) {
    const QString folder = QFileInfo(path).absolutePath();
    if (!PrivateFiles::ensurePrivateFolder(folder)) {
        return QStringLiteral("the folder %1 cannot be made").arg(folder);
    }
    if (const std::optional<QString> failure = removeAllButAFile(path)) {
        return failure;
    }
    return PrivateFiles::writeAtomically(path, bytes);
}

} // namespace

CepstralMeanStore::CepstralMeanStore(std::optional<Mean> modelMean)
    : modelMean_(std::move(modelMean)), read_(true) {}

CepstralMeanStore::CepstralMeanStore(std::optional<Mean> modelMean, QString path)
    : modelMean_(std::move(modelMean)), path_(std::move(path)), read_(path_.isEmpty()) {}

std::optional<CepstralMeanStore::Mean> CepstralMeanStore::mean() const {
    const std::lock_guard lock(mutex_);
    readOnceLocked();
    return mean_;
}

void CepstralMeanStore::readOnceLocked() const {
    if (read_) {
        return;
    }
    read_ = true;
    if (const std::optional<QString> refusal = folderRefusal(path_)) {
        refuseFileLocked(*refusal);
        return;
    }
    const FileContent content = readRegularFile(path_);
    if (!content.bytes && content.refusal.isEmpty()) {
        return;
    }
    QString refusal = content.refusal;
    if (content.bytes) {
        const std::optional<Mean> mean =
            content.bytes->size() <= kLongestFile ? parse(*content.bytes) : std::nullopt;
        if (!mean) {
            refusal = QStringLiteral("it holds no list of numbers");
        } else if (!accepts(*mean)) {
            refusal = QStringLiteral("no speech gives that mean");
        } else {
            mean_ = mean;
            return;
        }
    }
    // Only a start from the model's own mean is lost; the next dictation writes it anew.
    storeLogger().notice(QStringLiteral("The kept cepstral mean in %{public}s was not read: "
                                        "%{public}s"),
                         path_, refusal);
}

bool CepstralMeanStore::keep(const Mean& mean) {
    if (!accepts(mean)) {
        storeLogger().notice(QStringLiteral("A cepstral mean that no speech gives was not kept"));
        return false;
    }
    const std::lock_guard lock(mutex_);
    // What the file held is superseded.
    read_ = true;
    if (mean_ != mean) {
        mean_ = mean;
        unsaved_ = !path_.isEmpty();
    }
    return true;
}

bool CepstralMeanStore::hasUnsaved() const {
    const std::lock_guard lock(mutex_);
    return unsaved_;
}

void CepstralMeanStore::save() {
    // Held while the file is written, so that it ends with the latest mean.
    const std::lock_guard lock(mutex_);
    if (!unsaved_ || !mean_) {
        return;
    }
    unsaved_ = false;
    if (fileRefused_) {
        return;
    }
    if (const std::optional<QString> refusal = folderRefusal(path_)) {
        refuseFileLocked(*refusal);
        return;
    }
    if (const std::optional<QString> failure = writePrivately(path_, format(*mean_))) {
        // Tried again with the next mean kept; this run has it in memory.
        storeLogger().error(QStringLiteral("The cepstral mean could not be kept in %{public}s: "
                                           "%{public}s"),
                            path_, *failure);
    }
}

void CepstralMeanStore::refuseFileLocked(const QString& refusal) const {
    fileRefused_ = true;
    storeLogger().notice(QStringLiteral("The cepstral mean is kept in memory only, not in "
                                        "%{public}s: %{public}s"),
                         path_, refusal);
}

bool CepstralMeanStore::accepts(const Mean& mean) const {
    if (!modelMean_ || mean.size() != modelMean_->size()) {
        return false;
    }
    for (std::size_t index = 0; index < mean.size(); ++index) {
        // Written so that a NaN is refused too.
        if (!(std::fabs(mean[index] - (*modelMean_)[index]) <= kSpeechMargin)) {
            return false;
        }
    }
    return true;
}

std::optional<CepstralMeanStore::Mean> CepstralMeanStore::meanOf(ps_decoder_s& decoder) {
    cmn_t* const cmn = cepstralMeanOf(decoder);
    if (cmn == nullptr || cmn->veclen <= 0) {
        return std::nullopt;
    }
    Mean mean(static_cast<std::size_t>(cmn->veclen));
    cmn_live_get(cmn, mean.data());
    return mean;
}

bool CepstralMeanStore::startFrom(ps_decoder_s& decoder, const Mean& mean) {
    cmn_t* const cmn = cepstralMeanOf(decoder);
    if (cmn == nullptr || cmn->veclen != static_cast<int>(mean.size())) {
        return false;
    }
    // Weighed as a few seconds of speech heard already, as a decoder in use carries it: the
    // next utterance moves it, without replacing it.
    cmn_live_set(cmn, mean.data());
    return true;
}

std::optional<CepstralMeanStore::Mean> CepstralMeanStore::modelMeanIn(const QString& folder) {
    const QString path = QDir(folder).filePath(QStringLiteral("feat.params"));
    if (!QFileInfo(path).isFile()) {
        return std::nullopt;
    }
    // The library reports its reading on stderr otherwise.
    err_set_logfp(nullptr);
    // Read by the library's own parser, with its defaults, as the decoder reads them.
    cmd_ln_t* const parameters =
        cmd_ln_parse_file_r(nullptr, ps_args(), QFile::encodeName(path).constData(), FALSE);
    if (parameters == nullptr) {
        return std::nullopt;
    }
    const char* const initial = cmd_ln_str_r(parameters, "-cmninit");
    const long coefficients = cmd_ln_int32_r(parameters, "-ceplen");
    std::optional<Mean> mean = initial == nullptr ? std::nullopt : parse(QByteArray(initial));
    cmd_ln_free_r(parameters);
    // The decoder's coefficients that the list leaves out start at zero.
    if (mean && coefficients > 0 && mean->size() <= std::size_t(coefficients)) {
        mean->resize(std::size_t(coefficients), 0.0F);
        return mean;
    }
    return std::nullopt;
}

std::optional<CepstralMeanStore::Mean> CepstralMeanStore::parse(const QByteArray& line) {
    const QList<QByteArray> fields = line.trimmed().split(',');
    if (fields.size() > kMostValues) {
        return std::nullopt;
    }
    Mean mean;
    for (const QByteArray& field : fields) {
        bool valid = false;
        const float value = field.trimmed().toFloat(&valid);
        if (!valid || !std::isfinite(value)) {
            return std::nullopt;
        }
        mean.push_back(value);
    }
    return mean;
}

QByteArray CepstralMeanStore::format(const Mean& mean) {
    QByteArray line;
    for (const float value : mean) {
        if (!line.isEmpty()) {
            line += ',';
        }
        line += QByteArray::number(value, 'g', 9);
    }
    return line + '\n';
}

} // namespace pemroy
