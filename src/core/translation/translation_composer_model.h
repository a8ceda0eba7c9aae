#pragma once

#include "core/translation/resolved_translation_language_pair.h"
#include "core/translation/text_translating.h"
#include "core/translation/translation_composer_status.h"
#include "platform/interface/natural_language.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>
#include <optional>

namespace pemroy {

class Localizer;

// The state and live translation behind the translation composer: the user types or dictates a
// source text, and a short pause after the last change the model translates it, shows the
// result and hands it over when the user inserts or copies it. Bursts of edits make one
// request; at most one request is in flight, and a result for a text that has changed since is
// dropped and the newer text translated at once. One instance for the life of the program.
// Every property tells its listeners only when its value changes. Main thread only.
class TranslationComposerModel : public QObject {
    Q_OBJECT

public:
    static constexpr int kMaximumCharacters = 10000;
    static constexpr std::chrono::milliseconds kDebounce_ms{300};
    static constexpr std::chrono::milliseconds kSettlePoll_ms{10};

    // Resolves the pair from the current settings, on every call.
    using ResolvePair = std::function<std::optional<ResolvedTranslationLanguagePair>()>;
    // Prepares (installs) the direction's model; throws when it cannot.
    using PrepareModel =
        std::function<QCoro::Task<void>(TranslationLanguage source, TranslationLanguage target)>;

    TranslationComposerModel(TextTranslating& translator, const NaturalLanguage& naturalLanguage,
                             const Localizer& localizer, ResolvePair resolvePair,
                             PrepareModel prepareModel,
                             std::chrono::milliseconds debounce = kDebounce_ms,
                             QObject* parent = nullptr);
    ~TranslationComposerModel() override;

    const QString& translatedText() const { return translatedText_; }
    void setTranslatedText(const QString& text);
    const TranslationComposerStatus& status() const { return status_; }
    void setStatus(const TranslationComposerStatus& status);
    bool isDownloadingModel() const { return downloadingModel_; }
    // The direction shown in the header; none before a session or when no pair resolves.
    const std::optional<ResolvedTranslationLanguagePair>& direction() const { return direction_; }
    bool isDictating() const { return dictating_; }
    void setDictating(bool dictating);
    const QString& sourceText() const { return sourceText_; }
    // A changed text schedules a translation.
    void setSourceText(const QString& text);

    // Starts a session each time the composer opens: resolves the pair, resets the direction
    // and status, replaces the source with the prefill when one is given, and schedules a
    // translation of a non-empty source. The translation shown stays. unanswered: the composer
    // opens because the application in front, of this name (empty when unknown), did not give
    // its selection in time.
    void beginSession(const std::optional<QString>& prefill,
                      const std::optional<QString>& unanswered = std::nullopt);
    // The session opened without the selection the application in front did not give in time:
    // the composer says so until the source text changes or the next session begins, rather
    // than looking as if nothing had been selected.
    bool isSelectionNotRead() const { return selectionNotRead_; }
    // The name of that application; empty when it is not known.
    const QString& unansweredApplication() const { return unansweredApplication_; }
    // Appends dictated text (trimmed) to the end of the source, with one space between words.
    void appendDictatedText(const QString& text);
    // Reverses the direction for the rest of the session and translates at once.
    void swapDirection();
    // Prepares the current direction's model, then translates at once.
    void downloadModel();
    // Waits until no translation is pending or running; after `timeout` the status becomes the
    // timed-out failure.
    QCoro::Task<void> settle(std::chrono::milliseconds timeout);
    // The translation that may be inserted or copied: while idle or translating, a translation
    // that is not blank.
    std::optional<QString> committableText() const;
    // Drops scheduled work; a request in flight still completes.
    void cancelPendingWork();
    void clearSourceTextWithoutScheduling();

    // Whether a translation waits for its debounce or runs.
    bool isTranslationPendingOrRunning() const { return hasPendingDebounce_ || running_; }

signals:
    void translatedTextChanged();
    void statusChanged();
    void downloadingModelChanged();
    void directionChanged();
    void dictatingChanged();
    void sourceTextChanged();
    void selectionNotReadChanged();

private:
    void setDirection(const std::optional<ResolvedTranslationLanguagePair>& direction);
    void setDownloadingModel(bool downloading);
    void setUnanswered(const std::optional<QString>& unanswered);
    void scheduleTranslation();
    void translateImmediately();
    QCoro::Task<void> runTranslationLoop();
    QCoro::Task<void> translateOnce();
    QCoro::Task<void> prepareAndTranslate(ResolvedTranslationLanguagePair direction);

    TextTranslating& translator_;
    const NaturalLanguage& naturalLanguage_;
    const Localizer& localizer_;
    const ResolvePair resolvePair_;
    const PrepareModel prepareModel_;

    QString translatedText_;
    TranslationComposerStatus status_;
    bool downloadingModel_ = false;
    std::optional<ResolvedTranslationLanguagePair> direction_;
    bool dictating_ = false;
    QString sourceText_;
    bool selectionNotRead_ = false;
    QString unansweredApplication_;
    bool suppressingScheduling_ = false;

    std::optional<ResolvedTranslationLanguagePair> basePair_;
    std::optional<ResolvedTranslationLanguagePair> manualDirection_;
    QTimer debounce_;
    std::chrono::milliseconds debounceInterval_;
    bool running_ = false;
    bool needsAnotherPass_ = false;
    bool hasPendingDebounce_ = false;
};

} // namespace pemroy
