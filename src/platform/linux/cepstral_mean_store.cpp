#include "platform/linux/cepstral_mean_store.h"

#include "platform/support/logger.h"
#include "platform/support/private_files.h"

#include <QFile>
#include <QFileInfo>

#include <pocketsphinx.h>
#include <sphinxbase/cmn.h>
#include <sphinxbase/feat.h>

#include <cmath>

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

std::optional<CepstralMeanStore::Mean> readFile(const QString& path) {
    QFile file(path);
    if (!file.exists()) {
        return std::nullopt;
    }
    std::optional<CepstralMeanStore::Mean> mean;
    if (file.open(QIODevice::ReadOnly)) {
        const QByteArray line = file.read(kLongestFile + 1);
        if (line.size() <= kLongestFile) {
            mean = CepstralMeanStore::parse(line);
        }
    }
    if (!mean) {
        // Only a start from the model's own mean is lost; the next dictation writes it anew.
        storeLogger().notice(QStringLiteral("The kept cepstral mean in %{public}s was not read"),
                             path);
    }
    return mean;
}

} // namespace

CepstralMeanStore::CepstralMeanStore(QString path)
    : path_(std::move(path)), mean_(path_.isEmpty() ? std::nullopt : readFile(path_)) {}

std::optional<CepstralMeanStore::Mean> CepstralMeanStore::mean() const {
    const std::lock_guard lock(mutex_);
    return mean_;
}

void CepstralMeanStore::keep(const Mean& mean) {
    const std::lock_guard lock(mutex_);
    if (mean_ != mean) {
        mean_ = mean;
        unsaved_ = !path_.isEmpty();
    }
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
    const QString folder = QFileInfo(path_).absolutePath();
    const std::optional<QString> failure =
        PrivateFiles::ensurePrivateFolder(folder)
            ? PrivateFiles::writeAtomically(path_, format(*mean_))
            : std::optional<QString>(QStringLiteral("the folder %1 cannot be made").arg(folder));
    if (failure) {
        // Tried again with the next mean kept; this run has it in memory.
        storeLogger().error(QStringLiteral("The cepstral mean could not be kept in %{public}s: "
                                           "%{public}s"),
                            path_, *failure);
    }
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
