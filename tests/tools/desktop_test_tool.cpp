// A helper program for the tests that drive a real X11 desktop. It runs as one of two roles,
// each taking one JSON command per line on stdin and answering with one JSON line on stdout:
//
//   window  a small Qt window with two text fields, accessible over AT-SPI; reports and changes
//           their text, caret, selection and focus, and copies to or reads the clipboard as
//           another application would. "slow" makes it take a while over each text change, as
//           a busy application does; "set" with "readOnly" makes a field refuse pastes.
//   client  this program's own insertion code over the real Linux platform, and its hotkey;
//           the translation's reading of the focused field and its capture of a selection.
//
// Both roles need a separate process: the client's accessibility requests block its main
// thread, which would then be unable to answer them for its own window.

#include "core/dictation/transcription_stages.h"
#include "core/errors/insertion_follow_up.h"
#include "core/errors/voice_input_error.h"
#include "core/localization/localizer.h"
#include "core/output/clipboard_paste_inserter.h"
#include "core/output/focused_text_context_reader.h"
#include "core/output/frontmost_app_detector.h"
#include "core/output/pasteboard_snapshot.h"
#include "core/output/selection_capture.h"
#include "core/translation/focused_field_translation_target_reader.h"
#include "platform/linux/linux_platform.h"
#include "platform/linux/qt_accessibility_start.h"
#include "support/scaled_time.h"
#include "support/test_platform.h"
#include "tools/tool_command_channel.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QMimeData>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <chrono>
#include <cstdio>
#include <functional>

namespace pemroy {
namespace {

using test::ToolCommandChannel;

// The clipboard's contents, or the primary selection's.
QJsonObject clipboardContents(QClipboard::Mode mode = QClipboard::Clipboard) {
    QJsonObject formats;
    if (const QMimeData* data = QGuiApplication::clipboard()->mimeData(mode)) {
        for (const QString& format : data->formats()) {
            formats.insert(format, QString::fromLatin1(data->data(format).toBase64()));
        }
    }
    return QJsonObject{{QStringLiteral("formats"), formats}};
}

QLineEdit* addField(QVBoxLayout* layout, const QString& name) {
    auto* field = new QLineEdit(layout->parentWidget());
    field->setObjectName(name);
    field->setAccessibleName(name);
    layout->addWidget(field);
    return field;
}

int runWindow() {
    QWidget window;
    window.setWindowTitle(QStringLiteral("Pemroy test window"));
    auto* layout = new QVBoxLayout(&window);
    QLineEdit* const field = addField(layout, QStringLiteral("field"));
    QLineEdit* const other = addField(layout, QStringLiteral("other"));
    window.resize(320, 80);
    window.show();
    window.activateWindow();
    field->setFocus();

    // When the text last changed, on the monotonic clock every process of the machine shares.
    qint64 changedAtUs = 0;
    // How long the window is busy after each change of the text.
    int changeDelayMs = 0;
    QObject::connect(field, &QLineEdit::textChanged, &window, [&changedAtUs, &changeDelayMs] {
        changedAtUs = std::chrono::duration_cast<std::chrono::microseconds>(
                          std::chrono::steady_clock::now().time_since_epoch())
                          .count();
        if (changeDelayMs > 0) {
            QThread::msleep(static_cast<unsigned long>(changeDelayMs));
        }
    });
    const auto state = [&] {
        return QJsonObject{{QStringLiteral("text"), field->text()},
                           {QStringLiteral("otherText"), other->text()},
                           {QStringLiteral("changedAtUs"), changedAtUs},
                           {QStringLiteral("caret"), field->cursorPosition()},
                           {QStringLiteral("active"), window.isActiveWindow()},
                           {QStringLiteral("focused"), window.focusWidget() != nullptr
                                                           ? window.focusWidget()->objectName()
                                                           : QString()},
                           {QStringLiteral("pid"), QCoreApplication::applicationPid()}};
    };
    ToolCommandChannel::serve([&](const QJsonObject& command) {
        const QString name = command.value(QStringLiteral("cmd")).toString();
        if (name == QStringLiteral("set")) {
            // "field" names the field changed: the first one unless it says "other".
            QLineEdit* const target =
                command.value(QStringLiteral("field")).toString() == QStringLiteral("other")
                    ? other
                    : field;
            target->setText(command.value(QStringLiteral("text")).toString());
            if (command.contains(QStringLiteral("caret"))) {
                target->setCursorPosition(command.value(QStringLiteral("caret")).toInt());
            }
            if (command.contains(QStringLiteral("select"))) {
                const QJsonArray range = command.value(QStringLiteral("select")).toArray();
                target->setSelection(range.at(0).toInt(), range.at(1).toInt());
            }
            if (command.value(QStringLiteral("focus")).toBool()) {
                target->setFocus();
            }
            if (command.contains(QStringLiteral("readOnly"))) {
                target->setReadOnly(command.value(QStringLiteral("readOnly")).toBool());
            }
        } else if (name == QStringLiteral("slow")) {
            changeDelayMs = command.value(QStringLiteral("delayMs")).toInt();
        } else if (name == QStringLiteral("activate")) {
            window.activateWindow();
            field->setFocus();
        } else if (name == QStringLiteral("copy")) {
            auto* data = new QMimeData;
            data->setText(command.value(QStringLiteral("text")).toString());
            // "items": further types and their data, each in base64.
            QJsonObject items = command.value(QStringLiteral("items")).toObject();
            if (command.contains(QStringLiteral("type"))) {
                items.insert(command.value(QStringLiteral("type")).toString(),
                             command.value(QStringLiteral("data")));
            }
            for (auto item = items.begin(); item != items.end(); ++item) {
                data->setData(item.key(),
                              QByteArray::fromBase64(item.value().toString().toLatin1()));
            }
            // "selection": true makes it the primary selection instead, as selecting does.
            QGuiApplication::clipboard()->setMimeData(
                data, command.value(QStringLiteral("selection")).toBool() ? QClipboard::Selection
                                                                          : QClipboard::Clipboard);
        } else if (name == QStringLiteral("clipboard")) {
            // "selection": the primary selection instead, read as Qt alone reads it.
            ToolCommandChannel::reply(clipboardContents(
                command.value(QStringLiteral("selection")).toBool() ? QClipboard::Selection
                                                                    : QClipboard::Clipboard));
            return;
        } else if (name == QStringLiteral("modifiers")) {
            ToolCommandChannel::reply(
                QJsonObject{{QStringLiteral("modifiers"),
                             static_cast<int>(QGuiApplication::queryKeyboardModifiers())}});
            return;
        }
        ToolCommandChannel::reply(state());
    });
    // Tell the test once the window has the focus (or soon, when it never gets it: a loaded
    // machine takes longer to hand it over).
    auto* ready = new QTimer(&window);
    QElapsedTimer waited;
    waited.start();
    const int patienceMs = test::scaled(3000);
    QObject::connect(ready, &QTimer::timeout, &window, [&, ready, patienceMs] {
        if (window.isActiveWindow() || waited.elapsed() > patienceMs) {
            ready->stop();
            ToolCommandChannel::reply(state());
        }
    });
    ready->start(10);
    return QApplication::exec();
}

// One whole insertion; answers when it has ended. A failure whose field or window is still
// watched leaves its follow-up in `followUp`, for "follow-up" to report. A failure says when it
// was reported ("reportedAtUs", on the monotonic clock) and what the field the test watches
// (`watched`, the captured one, into which the text may go without it) held then.
QCoro::Task<void> insertAndReply(ClipboardPasteInserter& inserter, QString text,
                                 InsertionTarget target, AccessibilityElementRef watched,
                                 std::shared_ptr<InsertionFollowUp>& followUp) {
    QElapsedTimer timer;
    timer.start();
    QJsonObject answer;
    try {
        co_await inserter.insert(std::move(text), std::move(target));
        answer.insert(QStringLiteral("inserted"), true);
    } catch (const VoiceInputError& error) {
        answer.insert(QStringLiteral("error"), error.detail());
        answer.insert(QStringLiteral("notEditable"),
                      error.pasteFailure() == VoiceInputError::PasteFailure::notEditable);
        answer.insert(QStringLiteral("awaitingConfirmation"),
                      error.pasteFailure() == VoiceInputError::PasteFailure::awaitingConfirmation);
        answer.insert(QStringLiteral("refused"),
                      error.pasteFailure() == VoiceInputError::PasteFailure::refused);
        answer.insert(QStringLiteral("targetLostFocus"),
                      error.pasteFailure() == VoiceInputError::PasteFailure::targetLostFocus);
        answer.insert(QStringLiteral("unseen"),
                      error.pasteFailure() == VoiceInputError::PasteFailure::unseen);
        answer.insert(QStringLiteral("watched"), error.followUp() != nullptr);
        answer.insert(QStringLiteral("reportedAtUs"),
                      double(std::chrono::duration_cast<std::chrono::microseconds>(
                                 std::chrono::steady_clock::now().time_since_epoch())
                                 .count()));
        if (watched) {
            answer.insert(QStringLiteral("valueAtReport"),
                          platform().accessibility->value(*watched).value_or(QString()));
        }
        followUp = error.followUp();
    }
    answer.insert(QStringLiteral("elapsedMs"), timer.elapsed());
    ToolCommandChannel::reply(answer);
}

QString toRaw(FocusedFieldTranslationTargetReader::ReplacementSelectionResult result) {
    switch (result) {
    case FocusedFieldTranslationTargetReader::ReplacementSelectionResult::selected:
        return QStringLiteral("selected");
    case FocusedFieldTranslationTargetReader::ReplacementSelectionResult::targetLostFocus:
        return QStringLiteral("targetLostFocus");
    case FocusedFieldTranslationTargetReader::ReplacementSelectionResult::selectionFailed:
        return QStringLiteral("selectionFailed");
    }
    return {};
}

QString toRaw(SelectionCaptureError::Kind kind) {
    switch (kind) {
    case SelectionCaptureError::Kind::eventPostingUnavailable:
        return QStringLiteral("eventPostingUnavailable");
    case SelectionCaptureError::Kind::noSelection:
        return QStringLiteral("noSelection");
    case SelectionCaptureError::Kind::timedOut:
        return QStringLiteral("timedOut");
    case SelectionCaptureError::Kind::secureField:
        return QStringLiteral("secureField");
    case SelectionCaptureError::Kind::unverifiedField:
        return QStringLiteral("unverifiedField");
    case SelectionCaptureError::Kind::noSafeCopyKey:
        return QStringLiteral("noSafeCopyKey");
    }
    return {};
}

// One capture of the target's selection by a synthetic copy; answers when it has ended, with the
// text or why there was none.
QCoro::Task<void> captureSelectionAndReply(SelectionCapture& selectionCapture,
                                           InsertionTarget target) {
    QElapsedTimer timer;
    timer.start();
    QJsonObject answer;
    try {
        const SelectionCapture::Result result = co_await selectionCapture.capture(target);
        answer.insert(QStringLiteral("text"), result.text);
    } catch (const SelectionCaptureError& error) {
        answer.insert(QStringLiteral("error"), toRaw(error.kind()));
    }
    answer.insert(QStringLiteral("elapsedMs"), timer.elapsed());
    ToolCommandChannel::reply(answer);
}

// The field captured in the target as the translation hotkey reads it; the element is kept for
// "field-select".
QJsonObject readField(const FocusedFieldTranslationTargetReader& reader,
                      const InsertionTarget& target, AccessibilityElementRef& field) {
    std::optional<FocusedFieldTranslationTargetReader::Read> read =
        reader.readComposerSnapshot(target.element);
    if (!read) {
        field.reset();
        return QJsonObject{{QStringLiteral("read"), false}};
    }
    field = std::move(read->element);
    return QJsonObject{{QStringLiteral("read"), true},
                       {QStringLiteral("selected"), read->snapshot.selectedText},
                       {QStringLiteral("value"), read->snapshot.entireValue}};
}

// The target as a press makes it: the window with the keyboard focus, its process, and the
// focused element of that process with its caret and selection, and what it holds.
QJsonObject capture(const FrontmostAppDetector& detector, InsertionTarget& captured) {
    captured = detector.captureTarget();
    QJsonObject answer{{QStringLiteral("captured"), captured.element != nullptr},
                       {QStringLiteral("focusedAtPress"), captured.focusedAtPress != nullptr}};
    if (captured.window) {
        answer.insert(QStringLiteral("window"), qint64(captured.window->window));
        answer.insert(QStringLiteral("windowPid"), captured.window->processId.value_or(0));
        answer.insert(QStringLiteral("windowName"), captured.window->name);
    }
    if (captured.element) {
        const AccessibilityElement& element = *captured.element;
        const std::optional<AccessibilityRole> role = platform().accessibility->role(element);
        answer.insert(QStringLiteral("role"), role ? accessibilityRoleName(*role) : QString());
        answer.insert(QStringLiteral("value"),
                      platform().accessibility->value(element).value_or(QString()));
        if (captured.selection) {
            answer.insert(QStringLiteral("selection"),
                          QJsonArray{captured.selection->start, captured.selection->length});
        }
    }
    return answer;
}

// The text before the caret as the dictation reads it for context, or why it could not.
QJsonObject readBeforeCursor(int maximum, const std::optional<RunningApplication>& front) {
    const FocusedTextContextReadResult result =
        FocusedTextContextReader(*platform().accessibility).readBeforeCursor(maximum, front);
    return result.isText() ? QJsonObject{{QStringLiteral("text"), result.textValue()}}
                           : QJsonObject{{QStringLiteral("reason"), toRaw(*result.reason())}};
}

constexpr quint32 kHotkeySignature = 0x50454D59;

// Registers Alt+Space (or Control+Alt+Space) with the platform's hotkey backend. At each press, as
// the dictation does, the target is captured (kept in `pressed`) and the text before its field's
// caret read; the last press's findings, and how many presses there were ("presses"), are kept for
// "pressed". At each release the inserter readies the insertion into that target, as the
// dictation does while the speech is recognised. A press that `endKey` takes (it answers true)
// is the end of a dictation instead.
bool registerHotkey(const FrontmostAppDetector& detector, QJsonObject& atPress,
                    InsertionTarget& pressed, TextInserting& inserter, bool withControl,
                    const std::function<bool(const HotkeyEvent&)>& endKey) {
    constexpr quint32 kSpace = 49;
    HotkeyBackend& hotkeys = *platform().hotkeys;
    const HotkeyStatus installed = hotkeys.installEventHandler(
        [&detector, &atPress, &pressed, &inserter, &endKey](const HotkeyEvent& event) {
            if (endKey(event)) {
                return HotkeyStatus::ok;
            }
            if (event.kind == HotkeyEvent::Kind::released) {
                inserter.prepare(pressed);
            } else if (event.kind == HotkeyEvent::Kind::pressed) {
                QElapsedTimer timer;
                timer.start();
                const int presses = atPress.value(QStringLiteral("presses")).toInt() + 1;
                atPress = QJsonObject{{QStringLiteral("capture"), capture(detector, pressed)},
                                      {QStringLiteral("presses"), presses}};
                atPress.insert(QStringLiteral("captureMs"), timer.elapsed());
                atPress.insert(QStringLiteral("read"), readBeforeCursor(300, pressed.application));
            }
            return HotkeyStatus::ok;
        });
    return installed == HotkeyStatus::ok &&
           hotkeys.registerHotkey(kSpace, kOptionModifier | (withControl ? kControlModifier : 0),
                                  HotkeyIdentifier{kHotkeySignature, 1})
                   .status == HotkeyStatus::ok;
}

// A hands-free dictation waiting for the key that ends it: the hotkey pressed again (id 1), or
// Escape or Return, registered while it waits (id 2).
struct DictationEnd {
    quint32 id = 1;
    std::optional<HotkeyHandle> handle;
    QString text;
    InsertionTarget target;
};

int runClient() {
    test::installPlatform(makeLinuxPlatform());
    Platform& services = platform();
    const Localizer localizer(*services.resources, *services.defaults, *services.languages);
    ClipboardPasteInserter inserter(*services.pasteboard, *services.primarySelection,
                                    *services.workspace, *services.accessibility,
                                    *services.keyEvents, *services.clipboardKeyChords, localizer);
    AccessibilityTextWriter writer(*services.accessibility, *services.workspace,
                                   *services.clipboardKeyChords);
    const FocusedFieldTranslationTargetReader fieldReader(*services.accessibility);
    const FrontmostAppDetector detector(*services.workspace, *services.accessibility);
    SelectionCapture selectionCapture(SelectionCapture::Services{
        *services.pasteboard, *services.primarySelection, *services.keyEvents, *services.hotkeys,
        *services.workspace, *services.accessibility, *services.clipboardKeyChords});
    InsertionTarget captured;
    InsertionTarget pressed;
    AccessibilityElementRef field;
    QJsonObject atPress;
    std::optional<QCoro::Task<void>> running;
    std::shared_ptr<InsertionFollowUp> followUp;
    // The key that ends the dictation under way: at its press Escape and Return are let go and
    // the text inserted, as the dictation does once the recording that key ended is over, once
    // the current event is handled.
    std::optional<DictationEnd> ending;
    const std::function<bool(const HotkeyEvent&)> endKey = [&](const HotkeyEvent& event) {
        if (!ending || event.kind != HotkeyEvent::Kind::pressed || !event.identifier ||
            event.identifier->id != ending->id) {
            return false;
        }
        QTimer::singleShot(0, qApp, [&, end = *std::exchange(ending, std::nullopt)] {
            if (end.handle) {
                platform().hotkeys->unregisterHotkey(*end.handle);
            }
            followUp.reset();
            running.emplace(
                insertAndReply(inserter, end.text, end.target, captured.element, followUp));
        });
        return true;
    };
    ToolCommandChannel::serve([&](const QJsonObject& command) {
        const QString name = command.value(QStringLiteral("cmd")).toString();
        const QString text = command.value(QStringLiteral("text")).toString();
        const std::optional<RunningApplication> front =
            platform().workspace->frontmostApplication();
        // Zero where nothing is in front: no element belongs to it.
        const qint64 frontPid = front ? front->processId : 0;
        QElapsedTimer timer;
        timer.start();
        QJsonObject answer;
        if (name == QStringLiteral("frontmost")) {
            answer = front ? QJsonObject{{QStringLiteral("pid"), front->processId},
                                         {QStringLiteral("id"), front->bundleIdentifier},
                                         {QStringLiteral("name"), front->localizedName}}
                           : QJsonObject{};
        } else if (name == QStringLiteral("capture")) {
            answer = capture(detector, captured);
        } else if (name == QStringLiteral("captured-value")) {
            // Asks the captured element's application without looking for the focus: its
            // answer comes after whatever it reported before.
            answer.insert(
                QStringLiteral("value"),
                captured.element
                    ? platform().accessibility->value(*captured.element).value_or(QString())
                    : QString());
        } else if (name == QStringLiteral("hotkey")) {
            // "control": Control+Alt+Space, where a window manager keeps Alt+Space for itself.
            answer.insert(QStringLiteral("registered"),
                          registerHotkey(detector, atPress, pressed, inserter,
                                         command.value(QStringLiteral("control")).toBool(),
                                         endKey));
        } else if (name == QStringLiteral("pressed")) {
            answer = atPress;
        } else if (name == QStringLiteral("ax-insert")) {
            answer.insert(QStringLiteral("inserted"),
                          frontPid != 0 && writer.write(text, frontPid, captured.element).outcome ==
                                               AccessibilityTextWriter::Outcome::inserted);
        } else if (name == QStringLiteral("insert")) {
            // The target: "press" takes the one the last press made, as the dictation does;
            // else the window in front now (false: the one in front when the insertion
            // begins), with the element last captured unless "element" is false (as a
            // translation's from the composer).
            InsertionTarget target;
            if (command.value(QStringLiteral("target")).toString() == QStringLiteral("press")) {
                target = pressed;
            } else {
                if (command.value(QStringLiteral("target")).toBool(true)) {
                    target = InsertionTarget{front, platform().workspace->focusedWindow()};
                }
                if (command.value(QStringLiteral("element")).toBool(true)) {
                    target.element = captured.element;
                    target.selection = captured.selection;
                    target.selectedText = captured.selectedText;
                } else if (command.contains(QStringLiteral("copied"))) {
                    // What a translation copied from a window without a field, and replaces.
                    target.selectedText = command.value(QStringLiteral("copied")).toString();
                }
            }
            // "join": the text joins the words around the caret as a dictation's does.
            QString inserted = text;
            if (command.value(QStringLiteral("join")).toBool() && target.element &&
                target.selection) {
                inserted = TranscriptionStages::textForCaret(
                    text,
                    FocusedTextContextReader(*services.accessibility)
                        .surroundings(*target.element, *target.selection),
                    QStringLiteral("en-US"));
            }
            followUp.reset();
            running.emplace(
                insertAndReply(inserter, inserted, std::move(target), captured.element, followUp));
            return;
        } else if (name == QStringLiteral("end-with")) {
            // A hands-free dictation into the window in front now and the element last
            // captured, ended by "key": "Escape", "Return", or "hotkey" (Alt+Space, registered
            // with "hotkey", pressed again). Answers whether the key was had ("registered"),
            // and once more as "insert" does when the insertion that key's press begins has
            // ended.
            DictationEnd end;
            end.text = text;
            end.target = InsertionTarget{front, platform().workspace->focusedWindow()};
            end.target.element = captured.element;
            end.target.selection = captured.selection;
            const QString key = command.value(QStringLiteral("key")).toString();
            if (key != QStringLiteral("hotkey")) {
                end.id = 2;
                const quint32 code = key == QStringLiteral("Escape") ? 53 : 36;
                end.handle =
                    platform()
                        .hotkeys->registerHotkey(code, 0, HotkeyIdentifier{kHotkeySignature, 2})
                        .handle;
            }
            answer.insert(QStringLiteral("registered"),
                          key == QStringLiteral("hotkey") || end.handle.has_value());
            // Readied while the speech is recognised, as the dictation does.
            inserter.prepare(end.target);
            ending = std::move(end);
        } else if (name == QStringLiteral("capture-selection")) {
            running.emplace(captureSelectionAndReply(selectionCapture, detector.captureTarget()));
            return;
        } else if (name == QStringLiteral("field-read")) {
            answer = readField(fieldReader, detector.captureTarget(), field);
        } else if (name == QStringLiteral("field-select")) {
            answer.insert(QStringLiteral("result"),
                          field ? toRaw(fieldReader.selectEntireFieldIfStillFocused(*field))
                                : QStringLiteral("none read"));
        } else if (name == QStringLiteral("read")) {
            answer = readBeforeCursor(command.value(QStringLiteral("maximum")).toInt(300), front);
        } else if (name == QStringLiteral("clipboard-write")) {
            // The user's clipboard, as a copy elsewhere leaves it: written as the program
            // writes, which asks again where a window that copied a moment ago outranks the
            // time this process last heard of.
            answer.insert(QStringLiteral("written"),
                          services.pasteboard->writeItems(
                              {PasteboardItem{{{Pasteboard::plainTextType, text.toUtf8()}}}}));
        } else if (name == QStringLiteral("follow-up")) {
            // The watch after the last failed insertion: whether it is over, whether the text
            // appeared after all, and whether the application's question was answered there.
            answer.insert(QStringLiteral("watched"), followUp != nullptr);
            answer.insert(QStringLiteral("ended"), followUp && followUp->ended());
            answer.insert(QStringLiteral("seen"), followUp && followUp->seen());
            answer.insert(QStringLiteral("answered"), followUp && followUp->answered());
        } else if (name == QStringLiteral("log")) {
            answer.insert(QStringLiteral("lines"),
                          QJsonArray::fromStringList(platform().logStore->recentLines(50)));
        } else if (name == QStringLiteral("snapshot")) {
            // The clipboard, or ("selection") the primary selection, saved as an insertion saves
            // it, "times" times over; how many items the last one kept.
            Pasteboard& board = command.value(QStringLiteral("selection")).toBool()
                                    ? *services.primarySelection
                                    : *services.pasteboard;
            qsizetype items = 0;
            for (int time = 0; time < command.value(QStringLiteral("times")).toInt(1); ++time) {
                items = PasteboardSnapshot::capture(board).items.size();
            }
            answer.insert(QStringLiteral("items"), items);
        } else if (name == QStringLiteral("clipboard")) {
            // "selection": the primary selection instead.
            answer = clipboardContents(command.value(QStringLiteral("selection")).toBool()
                                           ? QClipboard::Selection
                                           : QClipboard::Clipboard);
        }
        answer.insert(QStringLiteral("elapsedMs"), timer.elapsed());
        ToolCommandChannel::reply(answer);
    });
    ToolCommandChannel::reply(
        QJsonObject{{QStringLiteral("pid"), QCoreApplication::applicationPid()}});
    return QApplication::exec();
}

} // namespace
} // namespace pemroy

int main(int argc, char* argv[]) {
    // The client starts as the program does; the window is as a test's environment makes it.
    if (argc > 1 && QByteArray(argv[1]) == "client") {
        pemroy::QtAccessibilityStart::withoutWaitingForTheLauncher();
    }
    QApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    const QString role = arguments.value(1);
    if (role == QStringLiteral("window")) {
        return pemroy::runWindow();
    }
    if (role == QStringLiteral("client")) {
        return pemroy::runClient();
    }
    std::fprintf(stderr, "usage: %s window|client\n", argv[0]);
    return 2;
}
