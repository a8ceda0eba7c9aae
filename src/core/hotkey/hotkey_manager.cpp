/*
 * Keeps the global hotkeys registered with a backend and turns the backend's key events into
 * signals on the main thread. A stored handle means that a key is held, so the register functions
 * return early when one exists. The event handlers and flag setters change the enabled and pressed
 * flags under stateLock_ and queue the rest; the queued work reads the flags again before it
 * touches a registration. Handles and registration states are not under that lock and belong to
 * the main thread. A configured hotkey held by another program is retried on a timer until it
 * registers or is released.
 */
#include "core/hotkey/hotkey_manager.h"

#include "core/hotkey/hotkey_display_formatter.h"
#include "core/hotkey/mention_key_resolver.h"
#include "platform/support/async/main_thread.h"

#include <QPointer>

namespace pemroy {
namespace {

// These ids come back in the backend's events, and handle() chooses the reaction by them. The two
// probe ids have no case there, so a press that arrives during a probe triggers nothing.
constexpr quint32 kDictationId = 1;
constexpr quint32 kEscapeId = 2;
constexpr quint32 kTranslationId = 3;
constexpr quint32 kMentionId = 4;
constexpr quint32 kMentionWithDictationModifiersId = 5;
constexpr quint32 kEnterId = 6;
constexpr quint32 kEscapeProbeId = 99;
constexpr quint32 kDictationProbeId = 98;

constexpr quint32 kEscapeKeyCode = 53;
constexpr quint32 kReturnKeyCode = 36;
constexpr quint32 kKeypadEnterKeyCode = 76;

QString alreadyInUseReason(const Localizer& localizer, bool translation) {
    return localizer.text(
        translation ? QStringLiteral("hotkey.translationRegistrationFailed.reason.alreadyInUse")
                    : QStringLiteral("hotkey.registrationFailed.reason.alreadyInUse"));
}

// Why the system refused, as a few words that fit into the refusal's sentence. A combination
// held elsewhere and a missing display have whole sentences of their own.
QString statusReason(const Localizer& localizer, HotkeyStatus status) {
    return localizer.text(status == HotkeyStatus::invalidKey
                              ? QStringLiteral("hotkey.status.invalidKey")
                              : QStringLiteral("hotkey.status.noReason"));
}

QString rejectedReason(const Localizer& localizer, bool translation, HotkeyStatus status) {
    return localizer.format(
        translation ? QStringLiteral("hotkey.translationRegistrationFailed.reason.rejected")
                    : QStringLiteral("hotkey.registrationFailed.reason.rejected"),
        {statusReason(localizer, status)});
}

// The reason, after a line that names the hotkey the way the settings show it.
HotkeyRegistrationOutcome failureNaming(const Localizer& localizer, bool translation,
                                        const HotkeyConfiguration& hotkey, const QString& reason) {
    const QString named =
        localizer.format(translation ? QStringLiteral("hotkey.translationRegistrationFailed.named")
                                     : QStringLiteral("hotkey.registrationFailed.named"),
                         {HotkeyDisplayFormatter::displayString(hotkey)});
    return HotkeyRegistrationOutcome::failure(
        VoiceInputError::hotkeyRegistrationFailed(named + QLatin1Char('\n') + reason));
}

// What a refusal of this status leaves the hotkey in.
HotkeyRegistrationState stateAfterRefusal(HotkeyStatus status) {
    // No default label, so a compiler can warn when a status is added. The ok case is reached when
    // the backend reports success but gives no handle; that counts as refused.
    switch (status) {
    case HotkeyStatus::alreadyInUse:
        return HotkeyRegistrationState::inUseElsewhere;
    case HotkeyStatus::unavailable:
        return HotkeyRegistrationState::noDisplay;
    case HotkeyStatus::ok:
    case HotkeyStatus::eventNotHandled:
    case HotkeyStatus::invalidKey:
        break;
    }
    return HotkeyRegistrationState::refused;
}

// Goes into log lines only, so it is not localised.
QString configuredName(bool translation) {
    return translation ? QStringLiteral("translation") : QStringLiteral("dictation");
}

// The missing-display text is shared by both hotkeys, while the other two reasons have a wording
// for each. A status without a branch of its own, such as eventNotHandled, becomes the "rejected"
// sentence.
HotkeyRegistrationOutcome failureFor(const Localizer& localizer, bool translation,
                                     const HotkeyConfiguration& hotkey, HotkeyStatus status) {
    QString reason;
    if (status == HotkeyStatus::alreadyInUse) {
        reason = alreadyInUseReason(localizer, translation);
    } else if (status == HotkeyStatus::unavailable) {
        reason = localizer.text(QStringLiteral("hotkey.registrationFailed.reason.noDisplay"));
    } else {
        reason = rejectedReason(localizer, translation, status);
    }
    return failureNaming(localizer, translation, hotkey, reason);
}

} // namespace

// Backend, events and localizer are kept by reference and must outlive the manager. An empty clock
// is replaced by the steady clock, so a change of the system time cannot distort how long a key
// was held.
HotkeyManager::HotkeyManager(HotkeyBackend& backend, UserDefaults& defaults,
                             ApplicationEvents& events, const Localizer& localizer, Clock clock,
                             QObject* parent)
    : QObject(parent), backend_(backend), settings_(defaults, events), events_(events),
      localizer_(localizer),
      clock_(clock ? std::move(clock) : Clock([] { return std::chrono::steady_clock::now(); })),
      log_(QStringLiteral("HotkeyManager")) {
    // The timer is only prepared here; followMissingHotkeys() starts and stops it.
    missingHotkeyRetry_.setInterval(kMissingHotkeyRetryInterval);
    connect(&missingHotkeyRetry_, &QTimer::timeout, this, &HotkeyManager::retryMissingHotkeys);
}

// The backend's event callback captures this, so it has to be removed before the object is gone.
HotkeyManager::~HotkeyManager() {
    unregister();
}

// ---- registration ----

HotkeyRegistrationOutcome HotkeyManager::registerHotkeys() {
    // The handler comes first because a registered key without it would deliver no events. When it
    // fails, both hotkeys take the refused state, but a single failure is announced, naming the
    // dictation hotkey.
    if (const HotkeyStatus status = installEventHandlerIfNeeded(); status != HotkeyStatus::ok) {
        setState(Configured::dictation, stateAfterRefusal(status));
        setState(Configured::translation, stateAfterRefusal(status));
        return handleRegistrationOutcome(
            failureFor(localizer_, false, loadConfiguredHotkey(), status));
    }
    // Must run before the dictation hotkey is registered, since it may store a different chord for
    // it.
    moveDictationHotkeyOffStoredTranslationHotkeyIfNeeded();
    const HotkeyRegistrationOutcome dictation =
        handleRegistrationOutcome(registerConfiguredHotkeyIfNeeded(Configured::dictation));
    // The probe precedes applyEscapeFlag(), which may take Escape for real; in the other order the
    // first probe could collide with the manager's own registration.
    validateEscapeHotkeyAvailabilityIfNeeded();
    applyEscapeFlag();
    applyEnterFlag();
    const HotkeyRegistrationOutcome translation =
        handleRegistrationOutcome(registerConfiguredHotkeyIfNeeded(Configured::translation));
    // Both failures have already been announced by handleRegistrationOutcome(). The return value
    // holds one of them, the dictation hotkey's if both failed.
    return dictation.isSuccess() ? translation : dictation;
}

// Acts only when the user never stored a dictation hotkey and the stored translation hotkey equals
// the dictation default. A dictation chord the user chose is never moved.
void HotkeyManager::moveDictationHotkeyOffStoredTranslationHotkeyIfNeeded() {
    if (settings_.hasStoredHotkey()) {
        return;
    }
    const std::optional<HotkeyConfiguration> translation =
        settings_.storedTranslationHotkeyConfiguration();
    // An empty optional also differs from the default, so having no stored translation hotkey
    // returns here and *translation below has a value.
    if (translation != SettingsStore::kDefaultHotkey) {
        return;
    }
    // The translation hotkey is a chord the user chose; the dictation hotkey only followed the
    // default, which has come to be that chord.
    std::optional<HotkeyConfiguration> chosen;
    // If the list held the translation chord, then X in use elsewhere, then Y free, the first is
    // skipped, X is noted and Y replaces it. With Y in use as well, X stays.
    for (const HotkeyConfiguration& alternative : SettingsStore::kDictationHotkeyAlternatives) {
        if (alternative == *translation) {
            continue;
        }
        if (!chosen) {
            chosen = alternative; // when none can be registered, its failure names it
        }
        if (canRegister(alternative)) {
            chosen = alternative;
            break;
        }
    }
    // The list must contain at least one chord other than the translation hotkey, or chosen would
    // be empty here. Storing comes before registration because registerConfiguredHotkeyIfNeeded()
    // reads the chord from the settings.
    settings_.storeHotkeyConfiguration(*chosen);
    log_.notice(QStringLiteral("Dictation hotkey moved off the stored translation hotkey "
                               "(keyCode=%{public}d modifiers=%{public}d)"),
                chosen->keyCode, chosen->modifierFlags);
    const QString translationChord = HotkeyDisplayFormatter::displayString(*translation);
    const QString dictationChord = HotkeyDisplayFormatter::displayString(*chosen);
    emit events_.dictationHotkeyWasMoved(
        localizer_.format(QStringLiteral("hotkey.dictationMoved.title"), {dictationChord}),
        localizer_.format(QStringLiteral("hotkey.dictationMoved.detail"),
                          {translationChord, dictationChord}));
}

// Tests by registering the chord and letting it go at once. The answer holds only for that moment:
// another program can take the chord before the real registration, which therefore reports its own
// failure.
bool HotkeyManager::canRegister(const HotkeyConfiguration& hotkey) {
    const HotkeyRegistration probe =
        registerKey(hotkey.keyCode, hotkey.modifierFlags, kDictationProbeId);
    if (probe.status != HotkeyStatus::ok || !probe.handle) {
        return false;
    }
    backend_.unregisterHotkey(*probe.handle);
    return true;
}

// The installed flag is set only on success, so a failed installation is tried again on the next
// call, including those from the retry timer.
HotkeyStatus HotkeyManager::installEventHandlerIfNeeded() {
    if (eventHandlerInstalled_) {
        return HotkeyStatus::ok;
    }
    const HotkeyStatus status =
        backend_.installEventHandler([this](const HotkeyEvent& event) { return handle(event); });
    if (status == HotkeyStatus::ok) {
        eventHandlerInstalled_ = true;
        log_.info(QStringLiteral("Hotkey event handler installed"));
    } else {
        log_.error(QStringLiteral("Failed to install hotkey event handler: %{public}s"),
                   hotkeyStatusName(status));
    }
    return status;
}

// An existing handle counts as success even if the stored chord has changed since, which is why a
// changed hotkey has to go through the reregister functions. With retry set, refusals are not
// logged, so the timer does not repeat the same error at each interval. Announcing a failure is
// left to the caller.
HotkeyRegistrationOutcome HotkeyManager::registerConfiguredHotkeyIfNeeded(Configured which,
                                                                          bool retry) {
    const bool translation = which == Configured::translation;
    // A reference to the member itself, so the assignment after a successful registration stores
    // the handle in the manager.
    std::optional<HotkeyHandle>& reference = translation ? translationHotkey_ : dictationHotkey_;
    if (reference) {
        return HotkeyRegistrationOutcome::success();
    }
    const HotkeyConfiguration configuration =
        translation ? loadConfiguredTranslationHotkey() : loadConfiguredHotkey();
    if (translation && configuration == loadConfiguredHotkey()) {
        // Even its default is the dictation hotkey: grabbing it again would register "fine"
        // and never fire.
        if (!retry) {
            log_.error(QStringLiteral("Translation hotkey not registered: it is the dictation "
                                      "hotkey (keyCode=%{public}d modifiers=%{public}d)"),
                       configuration.keyCode, configuration.modifierFlags);
        }
        setState(which, HotkeyRegistrationState::sameAsDictation);
        return failureNaming(localizer_, true, configuration,
                             localizer_.text(QStringLiteral(
                                 "hotkey.translationRegistrationFailed.reason.sameAsDictation")));
    }
    const HotkeyRegistration registration =
        registerKey(configuration.keyCode, configuration.modifierFlags,
                    translation ? kTranslationId : kDictationId);
    if (registration.status == HotkeyStatus::ok && registration.handle) {
        // Stored before setState(), so that followMissingHotkeys() and the listeners of
        // registrationStatesChanged() find handle and state in agreement.
        reference = registration.handle;
        log_.notice(QStringLiteral("Registered %{public}s hotkey (keyCode=%{public}d "
                                   "modifiers=%{public}d)%{public}s"),
                    configuredName(translation), configuration.keyCode, configuration.modifierFlags,
                    retry ? QStringLiteral(", which had been refused") : QString());
        setState(which, HotkeyRegistrationState::registered);
        return HotkeyRegistrationOutcome::success();
    }
    if (!retry) {
        log_.error(QStringLiteral("Failed to register %{public}s hotkey: %{public}s"),
                   configuredName(translation), hotkeyStatusName(registration.status));
    }
    setState(which, stateAfterRefusal(registration.status));
    return failureFor(localizer_, translation, configuration, registration.status);
}

// Failures here are dropped instead of going through handleRegistrationOutcome(), so the user is
// not told again at each attempt. A pause leaves the timer running, and the first tick after it
// tries again.
void HotkeyManager::retryMissingHotkeys() {
    if (areRetriesPaused()) {
        // With the timer inactive no hotkey is waiting for another program, so there is no skipped
        // attempt worth logging.
        if (missingHotkeyRetry_.isActive()) {
            log_.debug(QStringLiteral("Missing hotkeys not tried again: a chord is being "
                                      "recorded"));
        }
        return;
    }
    for (const Configured which : {Configured::dictation, Configured::translation}) {
        const HotkeyRegistrationState state =
            which == Configured::translation ? translationState_ : dictationState_;
        if (state == HotkeyRegistrationState::notRegistered ||
            state == HotkeyRegistrationState::registered) {
            continue; // never asked for, or held (a lost grab is the backend's to take back)
        }
        // A hotkey can be missing because the handler itself failed to install, so that is
        // repeated first. If it fails again, neither hotkey could deliver events and the round
        // ends.
        if (installEventHandlerIfNeeded() != HotkeyStatus::ok) {
            return;
        }
        registerConfiguredHotkeyIfNeeded(which, true);
    }
}

// Pauses are counted, so they may overlap: after two pauses and one resume the count is 1 and
// retries stay paused.
void HotkeyManager::pauseRetries() {
    ++retryPauses_;
}

void HotkeyManager::resumeRetries() {
    // A resume without a matching pause is ignored; a negative count would make the next pause
    // ineffective.
    if (retryPauses_ > 0) {
        --retryPauses_;
    }
}

// An unchanged state returns early, so listeners hear of real changes only. On a change the timer
// is brought in line before the signal goes out, and a slot sees the finished result.
void HotkeyManager::setState(Configured which, HotkeyRegistrationState state) {
    HotkeyRegistrationState& current =
        which == Configured::translation ? translationState_ : dictationState_;
    if (current == state) {
        return;
    }
    current = state;
    followMissingHotkeys();
    emit registrationStatesChanged();
}

// Waiting needs both the in-use state and no handle. A hotkey taken away after registration keeps
// its handle, and the backend wins it back without this timer. Other refusals do not start the
// timer, though a running one retries them as well.
void HotkeyManager::followMissingHotkeys() {
    const bool waiting =
        (!dictationHotkey_ && dictationState_ == HotkeyRegistrationState::inUseElsewhere) ||
        (!translationHotkey_ && translationState_ == HotkeyRegistrationState::inUseElsewhere);
    if (!waiting) {
        missingHotkeyRetry_.stop();
    } else if (!missingHotkeyRetry_.isActive()) {
        // Started only when inactive, because starting a running QTimer begins its interval anew
        // and would delay the next attempt.
        missingHotkeyRetry_.start();
    }
}

// Announces a failure and hands the outcome back unchanged, so callers can wrap a registration in
// it and still return the result.
HotkeyRegistrationOutcome
HotkeyManager::handleRegistrationOutcome(HotkeyRegistrationOutcome outcome) {
    if (!outcome.isSuccess()) {
        emit events_.hotkeyRegistrationDidFail(outcome.error);
    }
    return outcome;
}

// Runs once per manager, whatever the result, because the flag is set before the probe. The result
// is only logged: the real registration later makes its own attempt.
void HotkeyManager::validateEscapeHotkeyAvailabilityIfNeeded() {
    if (didValidateEscapeHotkey_) {
        return;
    }
    didValidateEscapeHotkey_ = true;
    const HotkeyRegistration probe = registerKey(kEscapeKeyCode, 0, kEscapeProbeId);
    if (probe.status == HotkeyStatus::ok && probe.handle) {
        backend_.unregisterHotkey(*probe.handle);
        log_.debug(QStringLiteral("Escape hotkey is available"));
    } else {
        log_.error(QStringLiteral("Escape hotkey is not available: %{public}s"),
                   hotkeyStatusName(probe.status));
    }
}

// Escape is taken only while its flag is on, so that other programs keep the key the rest of the
// time. A failure leaves the handle empty, and the next applyEscapeFlag() with the flag on tries
// again.
void HotkeyManager::registerEscapeHotkeyIfNeeded() {
    if (escapeHotkey_) {
        return;
    }
    const HotkeyRegistration registration = registerKey(kEscapeKeyCode, 0, kEscapeId);
    if (registration.status == HotkeyStatus::ok && registration.handle) {
        escapeHotkey_ = registration.handle;
        log_.info(QStringLiteral("Registered Escape hotkey"));
    } else {
        log_.error(QStringLiteral("Failed to register Escape hotkey: %{public}s"),
                   hotkeyStatusName(registration.status));
    }
}

void HotkeyManager::unregisterEscapeHotkey() {
    if (!escapeHotkey_) {
        return;
    }
    backend_.unregisterHotkey(*escapeHotkey_);
    escapeHotkey_.reset();
    log_.debug(QStringLiteral("Unregistered Escape hotkey"));
}

// Return and the keypad's Enter are two keys under one id, so handle() treats them alike. They are
// registered independently: if one is refused, the other still works, and the non-empty list then
// counts as registered.
void HotkeyManager::registerEnterHotkeyIfNeeded() {
    if (!enterHotkeys_.empty()) {
        return;
    }
    for (const quint32 keyCode : {kReturnKeyCode, kKeypadEnterKeyCode}) {
        const HotkeyRegistration registration = registerKey(keyCode, 0, kEnterId);
        if (registration.status == HotkeyStatus::ok && registration.handle) {
            enterHotkeys_.push_back(*registration.handle);
            log_.info(QStringLiteral("Registered Enter hotkey (keyCode=%{public}d)"), keyCode);
        } else {
            log_.error(QStringLiteral("Failed to register Enter hotkey (keyCode=%{public}d): "
                                      "%{public}s"),
                       keyCode, hotkeyStatusName(registration.status));
        }
    }
}

void HotkeyManager::unregisterEnterHotkey() {
    if (enterHotkeys_.empty()) {
        return;
    }
    for (const HotkeyHandle handle : enterHotkeys_) {
        backend_.unregisterHotkey(handle);
    }
    enterHotkeys_.clear();
    {
        // Once the key is let go its release may never arrive. A flag left at true would make
        // handleEnterHotkeyPressed() take the next press for a repeat and swallow it.
        const std::lock_guard lock(stateLock_);
        enterHotkeyPressed_ = false;
    }
    log_.debug(QStringLiteral("Unregistered Enter hotkeys"));
}

// The key that types the at sign depends on the keyboard layout, so it is resolved at each
// registration and not remembered. A changed layout takes effect the next time the flag is turned
// on.
void HotkeyManager::registerMentionHotkeyIfNeeded() {
    if (!mentionHotkeys_.empty()) {
        return;
    }
    const std::optional<HotkeyConfiguration> resolved =
        MentionKeyResolver::resolveAtSignConfiguration(backend_);
    if (!resolved) {
        log_.error(
            QStringLiteral("Mention key could not be resolved for the current keyboard layout"));
        emit mentionKeyUnavailable();
        return;
    }
    std::vector<HotkeyConfiguration> entries{*resolved};
    // The mention key may be pressed while the dictation chord's modifiers are still down, and
    // that is a different combination to the backend. If the at sign needs Shift and dictation
    // uses Alt, the entries are Shift and Shift+Alt. If dictation adds no new modifier, the
    // combined value is the same and one entry is enough.
    const quint32 withDictation = resolved->modifierFlags | loadConfiguredHotkey().modifierFlags;
    if (withDictation != resolved->modifierFlags) {
        entries.push_back(HotkeyConfiguration{resolved->keyCode, withDictation});
    }
    // The plain entry comes first and gets kMentionId; the combined one gets the other id. Either
    // may fail without stopping the other.
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const HotkeyConfiguration& entry = entries[i];
        const HotkeyRegistration registration =
            registerKey(entry.keyCode, entry.modifierFlags,
                        i == 0 ? kMentionId : kMentionWithDictationModifiersId);
        if (registration.status == HotkeyStatus::ok && registration.handle) {
            mentionHotkeys_.push_back(*registration.handle);
            log_.info(QStringLiteral("Registered mention hotkey (keyCode=%{public}d "
                                     "modifiers=%{public}d)"),
                      entry.keyCode, entry.modifierFlags);
        } else {
            log_.error(QStringLiteral("Failed to register mention hotkey: %{public}s"),
                       hotkeyStatusName(registration.status));
        }
    }
}

void HotkeyManager::unregisterMentionHotkey() {
    if (mentionHotkeys_.empty()) {
        return;
    }
    for (const HotkeyHandle handle : mentionHotkeys_) {
        backend_.unregisterHotkey(handle);
    }
    mentionHotkeys_.clear();
    {
        // Cleared for the same reason as the Enter flag: a missed release must not block the first
        // press after the next registration.
        const std::lock_guard lock(stateLock_);
        mentionHotkeyPressed_ = false;
    }
    log_.debug(QStringLiteral("Unregistered mention hotkeys"));
}

// Leaves the registration state as it was. The callers settle it afterwards, by registering again
// or by setting notRegistered.
void HotkeyManager::unregisterConfiguredHotkey(Configured which) {
    std::optional<HotkeyHandle>& reference =
        which == Configured::translation ? translationHotkey_ : dictationHotkey_;
    if (!reference) {
        return;
    }
    backend_.unregisterHotkey(*reference);
    reference.reset();
    log_.debug(which == Configured::translation ? QStringLiteral("Unregistered translation hotkey")
                                                : QStringLiteral("Unregistered dictation hotkey"));
}

// The old handle must go first, or the registration would find it and report success with the old
// chord still active. The new chord is read from the settings, so it has to be stored before this
// call.
HotkeyRegistrationOutcome HotkeyManager::reregisterDictationHotkey() {
    unregisterConfiguredHotkey(Configured::dictation);
    return handleRegistrationOutcome(registerConfiguredHotkeyIfNeeded(Configured::dictation));
}

// Follows the same order as for dictation; the registration also checks again that the chord
// differs from the dictation hotkey.
HotkeyRegistrationOutcome HotkeyManager::reregisterTranslationHotkey() {
    unregisterConfiguredHotkey(Configured::translation);
    return handleRegistrationOutcome(registerConfiguredHotkeyIfNeeded(Configured::translation));
}

// Keys are let go before the event handler is removed. Setting both states to notRegistered also
// stops the retry timer, since nothing is waiting any more.
void HotkeyManager::unregister() {
    unregisterConfiguredHotkey(Configured::dictation);
    unregisterEscapeHotkey();
    unregisterEnterHotkey();
    unregisterConfiguredHotkey(Configured::translation);
    unregisterMentionHotkey();
    setState(Configured::dictation, HotkeyRegistrationState::notRegistered);
    setState(Configured::translation, HotkeyRegistrationState::notRegistered);
    if (eventHandlerInstalled_) {
        backend_.removeEventHandler();
        eventHandlerInstalled_ = false;
    }
    // Locked only now because the Enter and Mention functions above take the same lock themselves.
    // Clearing the enabled flags keeps work already in the queue, or a later registerHotkeys(),
    // from taking those keys again.
    const std::lock_guard lock(stateLock_);
    escapeEnabled_ = false;
    enterEnabled_ = false;
    mentionEnabled_ = false;
    dictationHotkeyPressed_ = false;
    enterHotkeyPressed_ = false;
    mentionHotkeyPressed_ = false;
    translationHotkeyPressed_ = false;
}

// Read from the settings on each call, with no copy kept here, so a newly stored chord is seen by
// the next registration.
HotkeyConfiguration HotkeyManager::loadConfiguredHotkey() const {
    return settings_.hotkeyConfiguration();
}

HotkeyConfiguration HotkeyManager::loadConfiguredTranslationHotkey() const {
    return settings_.translationHotkeyConfiguration();
}

// Each key carries the manager's signature, which handle() checks before it looks at the id.
HotkeyRegistration HotkeyManager::registerKey(quint32 keyCode, quint32 modifierFlags, quint32 id) {
    return backend_.registerHotkey(keyCode, modifierFlags, HotkeyIdentifier{signature, id});
}

// ---- enabled flags ----

bool HotkeyManager::escapeEnabled() const {
    const std::lock_guard lock(stateLock_);
    return escapeEnabled_;
}

bool HotkeyManager::enterEnabled() const {
    const std::lock_guard lock(stateLock_);
    return enterEnabled_;
}

bool HotkeyManager::mentionEnabled() const {
    const std::lock_guard lock(stateLock_);
    return mentionEnabled_;
}

// Tells whether an accepted press is still open, which is not the same as the key being down:
// Escape, Enter and the mention key end the press while the user may still hold the hotkey.
bool HotkeyManager::isDictationHotkeyHeld() const {
    const std::lock_guard lock(stateLock_);
    return dictationHotkeyPressed_;
}

void HotkeyManager::setEscapeEnabled(bool enabled) {
    setFlag(&HotkeyManager::escapeEnabled_, enabled, &HotkeyManager::applyEscapeFlag);
}

void HotkeyManager::setEnterEnabled(bool enabled) {
    setFlag(&HotkeyManager::enterEnabled_, enabled, &HotkeyManager::applyEnterFlag);
}

void HotkeyManager::setMentionEnabled(bool enabled) {
    setFlag(&HotkeyManager::mentionEnabled_, enabled, &HotkeyManager::applyMentionFlag);
}

// Only the wish is recorded here; the registration work is queued. The queued call does not carry
// the value, because the apply function reads the flag when it runs. If a flag goes on and off
// again before the main thread gets to it, both calls find it off and no key stays registered.
void HotkeyManager::setFlag(bool HotkeyManager::*flag, bool enabled,
                            void (HotkeyManager::*apply)()) {
    {
        const std::lock_guard lock(stateLock_);
        // An unchanged flag queues nothing, so setting the same value repeatedly costs no
        // registration work.
        if (this->*flag == enabled) {
            return;
        }
        this->*flag = enabled;
    }
    // The lock is released before queuing, as the apply function takes it again to read the flag.
    queue([apply](HotkeyManager& manager) { (manager.*apply)(); });
}

void HotkeyManager::applyEscapeFlag() {
    if (escapeEnabled()) {
        registerEscapeHotkeyIfNeeded();
    } else {
        unregisterEscapeHotkey();
    }
}

void HotkeyManager::applyEnterFlag() {
    if (enterEnabled()) {
        registerEnterHotkeyIfNeeded();
    } else {
        unregisterEnterHotkey();
    }
}

void HotkeyManager::applyMentionFlag() {
    if (mentionEnabled()) {
        registerMentionHotkeyIfNeeded();
    } else {
        unregisterMentionHotkey();
    }
}

void HotkeyManager::queue(std::function<void(HotkeyManager&)> work) {
    // The lambda uses a plain this, so it relies on postToMainThread() checking the QPointer
    // before it runs the work.
    postToMainThread(QPointer<HotkeyManager>(this),
                     [this, work = std::move(work)] { work(*this); });
}

// Sends the signal through the queue instead of emitting it inside the backend's callback. The
// callback can return its status first, and a slot may register or unregister hotkeys without
// doing so in the middle of an event.
void HotkeyManager::emitAfterEvent(void (HotkeyManager::*signal)()) {
    queue([signal](HotkeyManager& manager) { emit(manager.*signal)(); });
}

// ---- events ----

HotkeyStatus HotkeyManager::handle(const HotkeyEvent& event) {
    // Events without an identifier or with another signature do not belong to this manager and are
    // reported as not handled.
    if (!event.identifier || event.identifier->signature != signature) {
        return HotkeyStatus::eventNotHandled;
    }
    // Lost and regained are dealt with first, because below this point every kind other than
    // pressed is treated as a release.
    if (event.kind == HotkeyEvent::Kind::lost) {
        return handleHotkeyLost(event.identifier->id);
    }
    if (event.kind == HotkeyEvent::Kind::regained) {
        return handleHotkeyRegained(event.identifier->id);
    }
    const bool pressed = event.kind == HotkeyEvent::Kind::pressed;
    switch (event.identifier->id) {
    case kDictationId:
        return pressed ? handleDictationHotkeyPressed() : handleDictationHotkeyReleased();
    case kEscapeId:
        // Escape has no pressed flag: its release is accepted without effect, and each press event
        // that arrives while it is enabled emits the signal.
        return pressed ? handleEscapeHotkeyPressed() : HotkeyStatus::ok;
    case kTranslationId:
        // The release only ends the repeat guard. Unlike dictation, translation reports no release
        // to listeners, and the same goes for the mention and Enter keys.
        if (pressed) {
            return handleTranslationHotkeyPressed();
        } else {
            const std::lock_guard lock(stateLock_);
            translationHotkeyPressed_ = false;
        }
        return HotkeyStatus::ok;
    // Both combinations share one pressed flag, so a switch from one to the other without a
    // release between them counts as a repeat.
    case kMentionId:
    case kMentionWithDictationModifiersId:
        if (pressed) {
            return handleMentionHotkeyPressed();
        } else {
            const std::lock_guard lock(stateLock_);
            mentionHotkeyPressed_ = false;
        }
        return HotkeyStatus::ok;
    case kEnterId:
        if (pressed) {
            return handleEnterHotkeyPressed();
        } else {
            const std::lock_guard lock(stateLock_);
            enterHotkeyPressed_ = false;
        }
        return HotkeyStatus::ok;
    default:
        return HotkeyStatus::eventNotHandled;
    }
}

// Only the two configured hotkeys have a registration state and a failure message; for the others
// a log line is all that happens. The event counts as handled in both cases.
HotkeyStatus HotkeyManager::handleHotkeyLost(quint32 id) {
    if (id != kDictationId && id != kTranslationId) {
        log_.error(QStringLiteral("A hotkey (id=%{public}d) was taken by another program"), id);
        return HotkeyStatus::ok;
    }
    // Told as a refusal of its registration: the backend keeps trying to take it back.
    queue([translation = id == kTranslationId](HotkeyManager& manager) {
        manager.log_.error(QStringLiteral("The %{public}s hotkey was taken by another program"),
                           configuredName(translation));
        // Time passes between the event and this work, and the hotkey may have been unregistered
        // meanwhile. Without a handle the state is left alone, so a released hotkey is not marked
        // as in use.
        if (translation ? manager.translationHotkey_ : manager.dictationHotkey_) {
            manager.setState(translation ? Configured::translation : Configured::dictation,
                             HotkeyRegistrationState::inUseElsewhere);
        }
        manager.handleRegistrationOutcome(failureFor(manager.localizer_, translation,
                                                     translation
                                                         ? manager.loadConfiguredTranslationHotkey()
                                                         : manager.loadConfiguredHotkey(),
                                                     HotkeyStatus::alreadyInUse));
    });
    return HotkeyStatus::ok;
}

// The counterpart of handleHotkeyLost(): the state goes back to registered, and listeners learn of
// it through registrationStatesChanged() without a message of its own.
HotkeyStatus HotkeyManager::handleHotkeyRegained(quint32 id) {
    if (id != kDictationId && id != kTranslationId) {
        log_.notice(QStringLiteral("A hotkey (id=%{public}d) is back from another program"), id);
        return HotkeyStatus::ok;
    }
    queue([translation = id == kTranslationId](HotkeyManager& manager) {
        const std::optional<HotkeyHandle>& reference =
            translation ? manager.translationHotkey_ : manager.dictationHotkey_;
        if (!reference) {
            return; // let go meanwhile
        }
        manager.log_.notice(QStringLiteral("The %{public}s hotkey is back from another program"),
                            configuredName(translation));
        manager.setState(translation ? Configured::translation : Configured::dictation,
                         HotkeyRegistrationState::registered);
    });
    return HotkeyStatus::ok;
}

// Key repeat can deliver many presses for one hold. Only the first sets the time and emits
// keyDown, so the duration later runs from the real start.
HotkeyStatus HotkeyManager::handleDictationHotkeyPressed() {
    {
        const std::lock_guard lock(stateLock_);
        if (dictationHotkeyPressed_) {
            return HotkeyStatus::ok; // a repeated press while held
        }
        dictationHotkeyPressed_ = true;
        dictationPressTimestamp_ = clock_();
    }
    log_.debug(QStringLiteral("Dictation hotkey pressed"));
    emitAfterEvent(&HotkeyManager::keyDown);
    return HotkeyStatus::ok;
}

// Pairs with an accepted press. If Escape, Enter or the mention key ended that press, the release
// returns early and no keyUp follows. A key held for 1.25 seconds emits keyUp(1.25) and logs 1250
// ms.
HotkeyStatus HotkeyManager::handleDictationHotkeyReleased() {
    double heldSeconds = 0;
    {
        const std::lock_guard lock(stateLock_);
        if (!dictationHotkeyPressed_) {
            return HotkeyStatus::ok; // no accepted press to end
        }
        dictationHotkeyPressed_ = false;
        if (dictationPressTimestamp_) {
            heldSeconds =
                std::chrono::duration<double>(clock_() - *dictationPressTimestamp_).count();
        }
        dictationPressTimestamp_.reset();
    }
    log_.debug(QStringLiteral("Dictation hotkey released (held %{public}sms)"),
               QString::asprintf("%.0f", heldSeconds * 1000));
    // The duration is captured by value because the queued work can run after this function has
    // returned.
    queue([heldSeconds](HotkeyManager& manager) { emit manager.keyUp(heldSeconds); });
    return HotkeyStatus::ok;
}

HotkeyStatus HotkeyManager::handleEscapeHotkeyPressed() {
    {
        const std::lock_guard lock(stateLock_);
        // A press can still arrive after the flag was turned off but before the queued
        // unregistration has run, so the flag is checked here as well.
        if (!escapeEnabled_) {
            return HotkeyStatus::eventNotHandled;
        }
        // Ends the open dictation press, so that letting go of the hotkey after Escape does not
        // emit keyUp.
        dictationHotkeyPressed_ = false;
        dictationPressTimestamp_.reset();
    }
    log_.debug(QStringLiteral("Escape pressed"));
    emitAfterEvent(&HotkeyManager::escapePressed);
    return HotkeyStatus::ok;
}

HotkeyStatus HotkeyManager::handleEnterHotkeyPressed() {
    {
        const std::lock_guard lock(stateLock_);
        // Two cases share this exit: a disabled key is reported as not handled, a repeat as
        // handled but without a second signal. Return and keypad Enter use the same flag, so
        // pressing one while the other is held is also a repeat.
        if (!enterEnabled_ || enterHotkeyPressed_) {
            return enterEnabled_ ? HotkeyStatus::ok : HotkeyStatus::eventNotHandled;
        }
        // As with Escape, the dictation press ends here and its later release stays silent.
        dictationHotkeyPressed_ = false;
        enterHotkeyPressed_ = true;
        dictationPressTimestamp_.reset();
    }
    log_.debug(QStringLiteral("Enter pressed"));
    emitAfterEvent(&HotkeyManager::enterPressed);
    return HotkeyStatus::ok;
}

// Has no enabled flag to check, since this hotkey is registered for as long as dictation's is
// wanted, and it leaves an open dictation press untouched.
HotkeyStatus HotkeyManager::handleTranslationHotkeyPressed() {
    {
        const std::lock_guard lock(stateLock_);
        if (translationHotkeyPressed_) {
            return HotkeyStatus::ok;
        }
        translationHotkeyPressed_ = true;
    }
    log_.debug(QStringLiteral("Translation hotkey pressed"));
    emitAfterEvent(&HotkeyManager::translationHotkeyPressed);
    return HotkeyStatus::ok;
}

// Works like Enter: not handled while disabled, silent on repeats, and an accepted press ends the
// dictation press. A user who types the mention key with the dictation hotkey down therefore gets
// mentionKeyPressed() and no keyUp() afterwards.
HotkeyStatus HotkeyManager::handleMentionHotkeyPressed() {
    {
        const std::lock_guard lock(stateLock_);
        if (!mentionEnabled_ || mentionHotkeyPressed_) {
            return mentionEnabled_ ? HotkeyStatus::ok : HotkeyStatus::eventNotHandled;
        }
        mentionHotkeyPressed_ = true;
        dictationHotkeyPressed_ = false;
        dictationPressTimestamp_.reset();
    }
    log_.debug(QStringLiteral("Mention key pressed"));
    emitAfterEvent(&HotkeyManager::mentionKeyPressed);
    return HotkeyStatus::ok;
}

} // namespace pemroy
