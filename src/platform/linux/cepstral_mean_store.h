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
// later ones. Any thread; save() does the file's I/O.
class CepstralMeanStore {
public:
    using Mean = std::vector<float>;

    // Keeps the mean in memory only.
    CepstralMeanStore() = default;
    // Starts from the mean kept in `path`, when it holds one, and keeps every new one there.
    explicit CepstralMeanStore(QString path);

    // The latest mean kept; none before the first.
    std::optional<Mean> mean() const;
    // Keeps the mean in memory; save() writes it.
    void keep(const Mean& mean);
    // Whether a mean kept is still to be written to the file.
    bool hasUnsaved() const;
    // Writes the latest mean to the file, private to the user, unless it is there already.
    void save();

    // The mean the decoder subtracts now; none for a model without cepstral mean
    // normalisation.
    static std::optional<Mean> meanOf(ps_decoder_s& decoder);
    // Has the decoder start from the mean, as though it had heard it for a while; false, and
    // nothing changed, when the mean does not fit the decoder's features.
    static bool startFrom(ps_decoder_s& decoder, const Mean& mean);

    // The mean a file line holds; none unless it is a list of finite numbers.
    static std::optional<Mean> parse(const QByteArray& line);
    static QByteArray format(const Mean& mean);

private:
    const QString path_;
    mutable std::mutex mutex_;
    std::optional<Mean> mean_;
    bool unsaved_ = false;
};

} // namespace pemroy
