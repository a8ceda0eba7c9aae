/*
 * Shows how speech recognition and text formatting stand on this device and offers the download of
 * the speech model. The constructor lays out two sections without texts, and refresh fills them
 * from the language settings, the engine settings and the language model. Changes signalled by
 * either settings object run refresh again, so a click on the download button only starts the task
 * and the widgets follow the engine's state. The pane keeps no copy of that state.
 */
#include "ui/settings/settings_engine_pane.h"

#include "core/processing/cleanup/language_model_text_processor.h"
#include "platform/support/async/main_thread.h"
#include "ui/settings/settings_form.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace pemroy {
namespace {

// Changes a copy of the label's palette and sets it back, so the other colours remain. QLabel
// draws its text in WindowText, and the name must be one that QColor knows.
void setColour(QLabel* label, const char* colour) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, QColor(QString::fromLatin1(colour)));
    label->setPalette(palette);
}

// The members point to string literals, which last as long as the program, so the struct can be
// returned by value and owns nothing.
struct LanguageModelLine {
    const char* key;
    const char* mark;
    const char* colour;
};

// There is no default label, so a compiler can warn when a new status is not handled.
// unsupportedLocale leaves the switch for the last return, which also answers a value outside the
// enumeration.
LanguageModelLine lineFor(LanguageModelStatus status) {
    switch (status) {
    case LanguageModelStatus::available:
        return {"settings.engine.foundationModel.available", "✔", "green"};
    case LanguageModelStatus::deviceNotEligible:
        return {"settings.engine.foundationModel.deviceNotEligible", "✖", "red"};
    case LanguageModelStatus::languageModelNotEnabled:
        return {"settings.engine.foundationModel.notEnabled", "⚠", "orange"};
    case LanguageModelStatus::modelNotReady:
        return {"settings.engine.foundationModel.notReady", "◷", "orange"};
    case LanguageModelStatus::unsupportedLocale:
        break;
    }
    return {"settings.engine.foundationModel.unsupportedLocale", "⚠", "orange"};
}

} // namespace

// All three references must outlive the pane. The language model is const here: refresh only asks
// for its status.
SettingsEnginePane::SettingsEnginePane(LanguageSettingsViewModel& languages,
                                       EngineSettingsViewModel& engine,
                                       const LanguageModel& languageModel, QWidget* parent)
    : QWidget(parent), languages_(languages), engine_(engine), languageModel_(languageModel) {
    setObjectName(QStringLiteral("settingsEnginePane"));
    QVBoxLayout* column = settings_form::makeColumn(this);

    QVBoxLayout* speech = settings_form::addSection(column, &speechSection_);
    auto* engineRow = new QHBoxLayout();
    transcriptionLabel_ = new QLabel(speechSection_);
    transcriptionEngine_ = new QLabel(speechSection_);
    engineRow->addWidget(transcriptionLabel_);
    engineRow->addStretch(1);
    engineRow->addWidget(transcriptionEngine_);
    speech->addLayout(engineRow);
    auto* statusRow = new QHBoxLayout();
    statusRow->setSpacing(8);
    downloading_ = new QProgressBar(speechSection_);
    // The empty range makes the bar run without a percentage, as the pane learns only whether a
    // download is under way, not how far it has got.
    downloading_->setRange(0, 0);
    downloading_->setMaximumWidth(60);
    downloading_->setMaximumHeight(10);
    downloading_->setTextVisible(false);
    speechModelStatus_ = settings_form::makeStatusLine(speechSection_, "green");
    speechModelStatus_->setObjectName(QStringLiteral("speechModelStatus"));
    // This line is visible in every state; refresh changes its text and colour but never hides it.
    speechModelStatus_->show();
    download_ = new QPushButton(speechSection_);
    download_->setObjectName(QStringLiteral("downloadSpeechModel"));
    statusRow->addWidget(downloading_);
    statusRow->addWidget(speechModelStatus_, 1);
    statusRow->addWidget(download_);
    speech->addLayout(statusRow);
    speechModelError_ = settings_form::makeErrorLine(speechSection_);
    speechModelError_->setObjectName(QStringLiteral("speechModelError"));
    speech->addWidget(speechModelError_);
    speechHint_ = settings_form::makeHint(speechSection_);
    speech->addWidget(speechHint_);

    QVBoxLayout* formatting = settings_form::addSection(column, &formattingSection_);
    auto* formattingRow = new QHBoxLayout();
    formattingLabel_ = new QLabel(formattingSection_);
    formattingEngine_ = new QLabel(formattingSection_);
    formattingRow->addWidget(formattingLabel_);
    formattingRow->addStretch(1);
    formattingRow->addWidget(formattingEngine_);
    formatting->addLayout(formattingRow);
    languageModelStatus_ = settings_form::makeStatusLine(formattingSection_, "green");
    languageModelStatus_->setObjectName(QStringLiteral("languageModelStatus"));
    languageModelStatus_->show();
    formatting->addWidget(languageModelStatus_);
    formattingHint_ = settings_form::makeHint(formattingSection_);
    formatting->addWidget(formattingHint_);
    column->addStretch(1);

    // The task is tied to the engine settings rather than to the pane: the inner callable holds a
    // pointer to the engine object and nothing of this widget, so it does not depend on the pane
    // staying open.
    connect(download_, &QPushButton::clicked, this, [this] {
        startMainTask(&engine_, [model = QPointer<EngineSettingsViewModel>(&engine_)] {
            return model->downloadSpeechModel();
        });
    });
    // Both signals are needed: the language decides the names, captions and model in question, the
    // engine whether that model is installed or being downloaded.
    connect(&languages_, &LanguageSettingsViewModel::changed, this, &SettingsEnginePane::refresh);
    connect(&engine_, &EngineSettingsViewModel::changed, this, &SettingsEnginePane::refresh);
    refresh();
}

QString SettingsEnginePane::text(const char* key) const {
    return languages_.text(QString::fromLatin1(key));
}

// When the resolved locale matches none of the known speech languages, the label of the automatic
// choice stands in, so the status sentences always have a name to insert.
QString SettingsEnginePane::speechLanguageName() const {
    const std::optional<SpeechRecognitionLocale> language =
        matchingSpeechLocale(languages_.resolvedSpeechLocale());
    return languages_.speechLanguageLabel(language.value_or(SpeechRecognitionLocale::automatic));
}

// Works out every widget from the current state alone, without regard to what was shown before, so
// each branch must set both the colour and the text of its status line.
void SettingsEnginePane::refresh() {
    speechSection_->setTitle(text("settings.engine.section.speechRecognition"));
    transcriptionLabel_->setText(text("settings.engine.transcription"));
    transcriptionEngine_->setText(text("settings.engine.appleSpeechOnDevice"));
    const QString name = speechLanguageName();
    const bool installed = engine_.speechModelInstalled();
    // No model of a language the recogniser does not offer can be installed: nothing to
    // download, only the fact to tell.
    const bool recognisable = languages_.isSpeechLanguageRecognisable(languages_.sttLocale());
    // An installed model outranks a download flag that is still set, so the busy bar and the
    // installed message never appear together.
    const bool downloading = !installed && engine_.speechModelDownloading();
    downloading_->setVisible(downloading);
    // The button appears only when a download can be started. Not installed, not downloading and
    // recognisable shows it; once the download runs, the bar takes its place; for a language that
    // is not recognisable both stay hidden.
    download_->setVisible(!installed && !downloading && recognisable);
    download_->setText(text("settings.engine.speechModel.downloadButton"));
    // The four branches are unavailable, installed, downloading and not installed. An installed
    // model is reported as such even when the language does not count as recognisable, because
    // this first test requires that it is missing.
    if (!installed && !downloading && !recognisable) {
        setColour(speechModelStatus_, "orange");
        speechModelStatus_->setText(
            QStringLiteral("⚠ ") +
            languages_.format(QStringLiteral("settings.engine.speechModel.unavailable"), {name}));
    } else if (installed) {
        setColour(speechModelStatus_, "green");
        speechModelStatus_->setText(
            QStringLiteral("✔ ") +
            languages_.format(QStringLiteral("settings.engine.speechModel.installed"), {name}));
    } else if (downloading) {
        // Takes the pane's own palette to drop the green or orange left by an earlier state; a
        // running download is neither success nor warning and has no mark.
        speechModelStatus_->setPalette(palette());
        speechModelStatus_->setText(
            languages_.format(QStringLiteral("settings.engine.speechModel.downloading"), {name}));
    } else {
        setColour(speechModelStatus_, "orange");
        speechModelStatus_->setText(
            QStringLiteral("⚠ ") +
            languages_.format(QStringLiteral("settings.engine.speechModel.notInstalled"), {name}));
    }
    // The error has its own line, so it can stand beside any of the states above.
    settings_form::showOptional(speechModelError_, engine_.speechModelError().value_or(""));
    speechHint_->setText(text("settings.engine.speechRecognitionHint"));

    formattingSection_->setTitle(text("settings.engine.section.textFormatting"));
    formattingLabel_->setText(text("settings.engine.formatting"));
    formattingEngine_->setText(text("settings.engine.appleFoundationModelsOnDevice"));
    // The pane has no signal from the language model itself, so the status is asked for anew at
    // each refresh. It depends on the resolved speech language, which is why a change of language
    // can alter it.
    const LanguageModelStatus status =
        LanguageModelTextProcessor::status(languageModel_, languages_.resolvedSpeechLocale());
    const LanguageModelLine line = lineFor(status);
    setColour(languageModelStatus_, line.colour);
    // The marks lie outside Latin-1 and must be decoded as UTF-8. An available model gives "✔", a
    // space and the localized sentence.
    languageModelStatus_->setText(QString::fromUtf8(line.mark) + QLatin1Char(' ') + text(line.key));
    // The hint says what happens to a transcript: cleaned up here, or inserted as recognised.
    formattingHint_->setText(text(status == LanguageModelStatus::available
                                      ? "settings.engine.formattingHint"
                                      : "settings.engine.formattingHintUnavailable"));
}

} // namespace pemroy
