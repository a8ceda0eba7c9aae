#include "app/translation_feature.h"

#include "core/translation/translation_pair_resolver.h"

#include <QDBusConnection>
#include <QPointer>

namespace pemroy {
namespace {

bool isDictationUnderWay(DictationState state) {
    switch (state) {
    case DictationState::idle:
    case DictationState::ready:
    case DictationState::completed:
    case DictationState::failed:
        return false;
    default:
        return true;
    }
}

} // namespace

TranslationFeature::TranslationFeature(Platform& platform, SettingsStore& settings,
                                       const Localizer& localizer,
                                       FloatingPanelController& floatingPanel,
                                       const ClipboardPasteInserter::Wait& insertionWait,
                                       Options options, QObject* parent)
    : QObject(parent), options_(options), service_(*platform.translation),
      availability_(*platform.translation),
      inserter_(*platform.pasteboard, *platform.primarySelection, *platform.workspace,
                *platform.accessibility, *platform.keyEvents, *platform.clipboardKeyChords,
                localizer, insertionWait),
      selectionCapture_(*platform.pasteboard, *platform.keyEvents, *platform.workspace,
                        *platform.clipboardKeyChords, SelectionCapture::kTimeout_ms, insertionWait),
      targetReader_(*platform.accessibility),
      flow_(SelectedTextTranslationFlow::Services{service_, inserter_, settings,
                                                  *platform.languages, *platform.naturalLanguage,
                                                  *platform.pasteboard}),
      composerModel_(
          service_, *platform.naturalLanguage, localizer,
          [&settings, languages = platform.languages.get()] {
              return TranslationPairResolver::resolveStored(settings, *languages);
          },
          [this](TranslationLanguage source, TranslationLanguage target) {
              return service_.prepareTranslation(source, target);
          },
          options.composerDebounce),
      composerPanel_(composerModel_, settings, localizer, *platform.workspace),
      controller_(SelectedTextTranslationController::Services{selectionCapture_, targetReader_,
                                                              flow_, floatingPanel, composerPanel_,
                                                              composerModel_, inserter_,
                                                              *platform.pasteboard, localizer},
                  insertionWait),
      serviceProvider_(flow_, floatingPanel, localizer) {}

TranslationFeature::~TranslationFeature() = default;

MenuBarTranslationHooks TranslationFeature::menuBarHooks() {
    const QPointer<TranslationFeature> self(this);
    MenuBarTranslationHooks hooks;
    hooks.supportedLanguages = [self]() -> QCoro::Task<QList<TranslationLanguage>> {
        co_return self ? self->availability_.supportedLanguages() : QList<TranslationLanguage>();
    };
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

void TranslationFeature::launch(DictationOrchestrator& orchestrator, MenuBarController& menuBar) {
    const QPointer<DictationOrchestrator> dictation(&orchestrator);
    const QPointer<TranslationFeature> self(this);
    controller_.currentDictationState = [dictation] {
        return dictation ? dictation->stateMachine().currentState() : DictationState::idle;
    };
    composerPanel_.isDictationActive = [dictation] {
        return dictation && isDictationUnderWay(dictation->stateMachine().currentState());
    };
    composerPanel_.isDictationRecording = [dictation] {
        return dictation && dictation->stateMachine().currentState() == DictationState::recording;
    };
    orchestrator.isTranslationComposerVisible = [self] {
        return self && self->composerPanel_.isVisible();
    };
    orchestrator.appendToTranslationComposer = [self](const QString& text) {
        if (self) {
            self->composerModel_.appendDictatedText(text);
        }
    };
    connect(&orchestrator.stateMachine(), &DictationStateMachine::currentStateChanged, this,
            &TranslationFeature::followDictationState);
    connect(&orchestrator.hotkeyManager(), &HotkeyManager::translationHotkeyPressed, &controller_,
            &SelectedTextTranslationController::translateFromHotkey);
    connect(&menuBar, &MenuBarController::openTranslationComposerRequested, &controller_,
            &SelectedTextTranslationController::openComposerFromMenu);
    if (options_.exportOnSessionBus) {
        dbusService_ = std::make_unique<TranslationDbusService>(serviceProvider_,
                                                                QDBusConnection::sessionBus());
        dbusService_->registerService();
    }
}

void TranslationFeature::followDictationState(DictationState state) {
    composerModel_.setDictating(isDictationUnderWay(state));
}

} // namespace pemroy
