/*
 * Builds the objects for translating selected text, for the composer and for requests from other
 * programs, all over one platform, and wires them together. The constructor only creates them and
 * gives the composer its callbacks; launch then connects them to the hotkey, the menu, the
 * dictation and, if the options ask for it, the session bus. The hotkey's controller and the
 * provider for other programs share one flow, and the flow and the composer share one translation
 * service. The hooks handed to the menu and the orchestrator check that the feature still exists.
 */
#include "app/translation_feature.h"

#include "core/translation/translation_language_names.h"
#include "core/translation/translation_pair_resolver.h"
#include "platform/support/async/main_thread.h"

#include <QDBusConnection>
#include <QPointer>

namespace pemroy {
namespace {

// The composer resolves its pair as each session begins, and then translates as the user
// types: an engine that started only with the first translation would make that one wait for
// it. Asked of the engine itself, so the translation service is not held busy meanwhile; only
// for an installed direction, so nothing is installed without the user asking.
void prepareInstalledDirection(TranslationEngine& engine,
                               const ResolvedTranslationLanguagePair& direction) {
    const QString source = localeLanguage(direction.source);
    const QString target = localeLanguage(direction.target);
    if (engine.status(source, target) == TranslationPairStatus::installed) {
        // Not awaited, so the caller gets its language pair without waiting for the engine to be
        // ready.
        detach(engine.prepare(source, target));
    }
}

} // namespace

// Members are initialised in the order the header declares them, and many take references to
// earlier ones: the flow needs the service, the availability and the inserter, and the controller
// needs nearly everything before it. A member moved up in the header could receive a reference to
// an object not yet constructed. The platform, settings, localizer, dictation state, hotkeys and
// panel are not owned and must outlive the feature.
TranslationFeature::TranslationFeature(Platform& platform, SettingsStore& settings,
                                       const Localizer& localizer,
                                       const DictationStateMachine& dictationState,
                                       HotkeyManager& hotkeys,
                                       FloatingPanelController& floatingPanel,
                                       const ClipboardPasteInserter::Wait& insertionWait,
                                       Options options, QObject* parent)
    : QObject(parent), options_(options), dictationState_(dictationState), hotkeys_(hotkeys),
      service_(*platform.translation), availability_(*platform.translation),
      inserter_(*platform.pasteboard, *platform.primarySelection, *platform.workspace,
                *platform.accessibility, *platform.keyEvents, *platform.clipboardKeyChords,
                localizer, insertionWait),
      targetDetector_(*platform.workspace, *platform.accessibility),
      selectionCapture_(SelectionCapture::Services{*platform.pasteboard, *platform.primarySelection,
                                                   *platform.keyEvents, *platform.hotkeys,
                                                   *platform.workspace, *platform.accessibility,
                                                   *platform.clipboardKeyChords},
                        SelectionCapture::kTimeout_ms, insertionWait),
      targetReader_(*platform.accessibility),
      flow_(SelectedTextTranslationFlow::Services{service_, inserter_, settings,
                                                  *platform.languages, *platform.naturalLanguage,
                                                  *platform.pasteboard, availability_, localizer}),
      composerModel_(
          service_, *platform.naturalLanguage, localizer,
          [this, &settings, languages = platform.languages.get(),
           engine = platform.translation.get()] {
              // Resolved anew on each call, so a changed language setting takes effect the next
              // time the model asks. Without a pair nothing is prepared, and the empty result goes
              // back to the model.
              const std::optional<ResolvedTranslationLanguagePair> pair =
                  TranslationPairResolver::resolveStored(settings, *languages,
                                                         availability_.supportedLanguages());
              if (pair) {
                  prepareInstalledDirection(*engine, *pair);
              }
              return pair;
          },
          [this](TranslationLanguage source, TranslationLanguage target) {
              // Unlike the preparation above, this goes through the translation service and does
              // not check first whether the direction is installed.
              return service_.prepareTranslation(source, target);
          },
          options.composerDebounce),
      composerPanel_(composerModel_, settings, localizer, *platform.workspace),
      controller_(SelectedTextTranslationController::Services{targetDetector_, selectionCapture_,
                                                              targetReader_, flow_, floatingPanel,
                                                              composerPanel_, composerModel_,
                                                              inserter_, *platform.pasteboard,
                                                              localizer, dictationState},
                  insertionWait),
      serviceProvider_(flow_, floatingPanel, localizer) {
    // The panel asks two different questions: this one covers whatever isDictationUnderWay counts
    // as under way, the next one the recording state alone. Both read the state at the moment of
    // asking, so there is no copy to keep up to date.
    composerPanel_.isDictationActive = [&dictationState] {
        return isDictationUnderWay(dictationState.currentState());
    };
    composerPanel_.isDictationRecording = [&dictationState] {
        return dictationState.currentState() == DictationState::recording;
    };
}

// Members are destroyed in reverse order of declaration. The bus service therefore goes first and
// withdraws its name while the provider it refers to still exists.
TranslationFeature::~TranslationFeature() = default;

// The hooks hold a guarded pointer and can be called after the feature is gone: the language list
// is then empty and no pair counts as installed. Their coroutines never suspend, so the answer is
// complete when the call returns.
MenuBarTranslationHooks TranslationFeature::menuBarHooks() {
    const QPointer<TranslationFeature> self(this);
    MenuBarTranslationHooks hooks;
    hooks.supportedLanguages = [self]() -> QCoro::Task<QList<TranslationLanguage>> {
        co_return self ? self->availability_.supportedLanguages() : QList<TranslationLanguage>();
    };
    // Needs no guard, as it works from its arguments alone. No result means that the stored pair
    // gives no direction for this speech language and these preferred languages.
    hooks.resolvePair =
        [](const TranslationLanguagePair& pair, SpeechRecognitionLocale speech,
           const QStringList& preferred) -> std::optional<MenuBarTranslationHooks::Direction> {
        const std::optional<ResolvedTranslationLanguagePair> resolved =
            TranslationPairResolver::resolve(pair, speech, preferred);
        if (!resolved) {
            return std::nullopt;
        }
        return MenuBarTranslationHooks::Direction{resolved->source, resolved->target};
    };
    hooks.isPairInstalled = [self](TranslationLanguage source,
                                   TranslationLanguage target) -> QCoro::Task<bool> {
        co_return self &&
            self->availability_.status(source, target) == TranslationPairStatus::installed;
    };
    return hooks;
}

// Meant to be called once: a second call would connect the signals again, and one hotkey press
// would then start the translation twice. Qt drops the connections when either end is destroyed,
// so nothing has to be disconnected by hand.
void TranslationFeature::launch(DictationOrchestrator& orchestrator, MenuBarController& menuBar,
                                ApplicationEvents& events) {
    const QPointer<TranslationFeature> self(this);
    // Asked by the orchestrator, which may outlive the feature; without the feature no composer
    // counts as visible.
    orchestrator.isTranslationComposerVisible = [self] {
        return self && self->composerPanel_.isVisible();
    };
    connect(&orchestrator, &DictationOrchestrator::dictatedTextForComposer, &composerModel_,
            &TranslationComposerModel::appendDictatedText);
    connect(&dictationState_, &DictationStateMachine::currentStateChanged, this,
            &TranslationFeature::followDictationState);
    connect(&hotkeys_, &HotkeyManager::translationHotkeyPressed, &controller_,
            &SelectedTextTranslationController::translateFromHotkey);
    connect(&menuBar, &MenuBarController::openTranslationComposerRequested, &controller_,
            &SelectedTextTranslationController::openComposerFromMenu);
    // The composer names the dictation hotkey.
    connect(&events, &ApplicationEvents::hotkeyDidChange, &composerPanel_,
            &TranslationComposerPanelController::refreshView);
    if (options_.exportOnSessionBus) {
        // Created only here, so without the option there is no bus object at all and the session
        // bus is not touched.
        dbusService_ = std::make_unique<TranslationDbusService>(serviceProvider_,
                                                                QDBusConnection::sessionBus());
        // The result is not needed: a failure is logged there, and the hotkey, the menu and the
        // composer work without the bus.
        dbusService_->registerService();
    }
}

// Reduces the dictation's states to a yes or no for the model, by the same test the panel uses for
// isDictationActive.
void TranslationFeature::followDictationState(DictationState state) {
    composerModel_.setDictating(isDictationUnderWay(state));
}

} // namespace pemroy
