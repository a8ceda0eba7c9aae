#pragma once

#include <QString>

#include <mutex>
#include <optional>
#include <vector>

struct ps_decoder_s;

namespace pemroy {

// The cepstral mean a decoder reached on the user's voice and microphone, kept for the
// decoders loaded later. A decoder subtracts the running mean of what it hears from every
// frame; a fresh one starts from the mean its model ships, far from a given microphone, and
// mishears the words of its first utterance until its own mean has caught up. Kept in memory,
// and in a file (one line of comma-separated values, as the recogniser's -cmninit option
// takes them) when one is named, so that the first dictation after a start is heard as the
// later ones. Only a mean that speech can give is kept or read: a decoder started from a mean
// far from any speech's hears nothing, and would hand the same mean on. The file's folder is
// the program's own: when a link stands in its place, leading to a folder that is not, the
// mean is neither read from nor written there, and is kept in memory only. Any thread; the
// first mean() and save() do the file's I/O.
class CepstralMeanStore {
public:
    using Mean = std::vector<float>;

    // How far each coefficient of a mean may lie from the model's own. Speech from 40 dB below
    // full scale to a clipping microphone, muffled, tinny or through a telephone's narrow band,
    // reached means within 40 of the model's in every coefficient.
    static constexpr float kSpeechMargin = 50.0F;

    // Keeps the mean in memory only. Without the model's mean, no mean is kept.
    explicit CepstralMeanStore(std::optional<Mean> modelMean);
    // Starts from the mean kept in `path`, when it holds one, and keeps every new one there.
    CepstralMeanStore(std::optional<Mean> modelMean, QString path);

    // The latest mean kept; none before the first. The first call reads the file.
    std::optional<Mean> mean() const;
    // Keeps the mean in memory, unless speech cannot give it; save() writes it. Whether it was
    // kept.
    bool keep(const Mean& mean);
    // Whether a mean kept is still to be written to the file.
    bool hasUnsaved() const;
    // Writes the latest mean to the file, private to the user, unless it is there already.
    // Whatever else is at the path (a link, a FIFO) is replaced, never written through; nothing
    // is written when the folder is a link.
    void save();

    // Whether speech could give the mean: as many coefficients as the model's mean, each
    // within kSpeechMargin of it.
    bool accepts(const Mean& mean) const;

    // The mean the decoder subtracts now; none for a model without cepstral mean
    // normalisation.
    static std::optional<Mean> meanOf(ps_decoder_s& decoder);
    // Has the decoder start from the mean, as though it had heard it for a while; false, and
    // nothing changed, when the mean does not fit the decoder's features.
    static bool startFrom(ps_decoder_s& decoder, const Mean& mean);
    // The mean a fresh decoder of the acoustic model in `folder` starts from, as its feature
    // parameters set it; none when they cannot be read.
    static std::optional<Mean> modelMeanIn(const QString& folder);

    // The mean a file line holds; none unless it is a list of finite numbers.
    static std::optional<Mean> parse(const QByteArray& line);
    static QByteArray format(const Mean& mean);

private:
    // With the mutex held: the file's mean, read once.
    void readOnceLocked() const;
    // With the mutex held: the file is neither read nor written from now on, for the reason
    // logged.
    void refuseFileLocked(const QString& refusal) const;

    const std::optional<Mean> modelMean_;
    const QString path_;
    mutable std::mutex mutex_;
    mutable std::optional<Mean> mean_;
    mutable bool read_ = false;
    mutable bool fileRefused_ = false;
    bool unsaved_ = false;
};

} // namespace pemroy
