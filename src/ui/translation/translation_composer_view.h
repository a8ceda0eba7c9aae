#pragma once

#include "core/localization/display_language.h"
#include "core/models/translation_composer_commit_shortcut.h"
#include "core/translation/translation_composer_model.h"

#include <QWidget>

#include <functional>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QToolButton;

namespace pemroy {

class Localizer;
class ProgressSpinner;

// The content of the translation composer panel: the direction with its swap button and the
// activity mark, the source editor, the translation, a status line and the footer with a hint
// and the copy and insert buttons. Follows the model; writes only the source text back. Its keys
// (Escape, Return) are the panel controller's. Texts are looked up in the display language it
// was built with.
class TranslationComposerView : public QWidget {
    Q_OBJECT

public:
    static constexpr int kWidth = 560;

    // currentCommitShortcut and currentDictationHotkey (as shown, "Ctrl+Alt+Space") are read at
    // every refresh.
    TranslationComposerView(
        TranslationComposerModel& model, const Localizer& localizer,
        DisplayLanguage displayLanguage,
        std::function<TranslationComposerCommitShortcut()> currentCommitShortcut,
        std::function<QString()> currentDictationHotkey, QWidget* parent = nullptr);

    // Puts the caret in the source editor.
    void focusSource();
    QPlainTextEdit* sourceEditor() const { return source_; }
    // Rebuilds every part from the model (each model change calls it).
    void refresh();

    // What tests and the panel's key handling read.
    QLabel* statusLine() const { return statusLine_; }
    QPushButton* insertButton() const { return insert_; }
    QPushButton* copyButton() const { return copy_; }
    QPushButton* downloadButton() const { return download_; }

signals:
    // The insert and copy buttons.
    void commitRequested();
    void copyRequested();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QString text(const char* key) const;
    void refreshHeader();
    void refreshStatusLine();
    void refreshFooter();

    TranslationComposerModel& model_;
    const Localizer& localizer_;
    const DisplayLanguage displayLanguage_;
    const std::function<TranslationComposerCommitShortcut()> currentCommitShortcut_;
    const std::function<QString()> currentDictationHotkey_;

    QLabel* sourceLanguage_ = nullptr;
    QToolButton* swap_ = nullptr;
    QLabel* targetLanguage_ = nullptr;
    QLabel* dictating_ = nullptr;
    ProgressSpinner* spinner_ = nullptr;
    QPlainTextEdit* source_ = nullptr;
    QPlainTextEdit* translation_ = nullptr;
    QLabel* statusLine_ = nullptr;
    QWidget* downloadBanner_ = nullptr;
    QPushButton* download_ = nullptr;
    ProgressSpinner* downloadSpinner_ = nullptr;
    QLabel* hint_ = nullptr;
    QPushButton* copy_ = nullptr;
    QPushButton* insert_ = nullptr;
};

} // namespace pemroy
