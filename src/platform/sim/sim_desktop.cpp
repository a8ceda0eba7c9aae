/*
 * Models applications, their focused elements and their windows as plain objects that a test
 * builds and then changes directly. focus() ties an element to its application and brings that
 * application to the front; the focus queries and typeChord() start from this frontmost process. A
 * typed chord edits the focused field through insertAtSelection() and, if the application shows a
 * window, draws the pasted text into its picture.
 */
#include "platform/sim/sim_desktop.h"

#include <algorithm>

namespace pemroy {

// Replaces the selected text and leaves the caret behind the insertion. In "hello world" with the
// range 6, 5, inserting "there" gives "hello there" with the caret at 11. Without a selection the
// text goes to the end, and a missing value counts as empty text.
void SimElement::insertAtSelection(const QString& text) {
    QString current = value.value_or(QString());
    const TextRange range = selection.value_or(TextRange{current.size(), 0});
    // A test may set a range that no longer fits the text. In a text of 5 characters, start 20
    // becomes 5, and the count is then limited to the 0 characters left.
    const qint64 start = std::clamp<qint64>(range.start, 0, current.size());
    const qint64 count = std::clamp<qint64>(range.length, 0, current.size() - start);
    current.replace(start, count, text);
    value = current;
    selection = TextRange{start + text.size(), 0};
}

SimApplicationRef SimDesktop::addApplication(qint64 processId, const QString& bundleIdentifier,
                                             const QString& name) {
    auto application = std::make_shared<SimApplication>();
    application->identity = {processId, bundleIdentifier, name.isEmpty() ? bundleIdentifier : name};
    application->windowId = nextWindowId_++;
    // The order of adding matters: application() returns the first match for a process ID, and
    // focusedElement() searches the applications behind in this order.
    applications_.push_back(application);
    return application;
}

SimElementRef SimDesktop::addElement(const SimApplicationRef& application,
                                     std::optional<AccessibilityRole> role,
                                     std::optional<QString> value, std::optional<qint64> caret) {
    auto element = std::make_shared<SimElement>();
    element->ownerProcessId = application->identity.processId;
    element->role = std::move(role);
    element->value = std::move(value);
    // Reads the element's value because the parameter has been moved from. Without a caret
    // position the caret stands at the end of the text.
    element->selection = TextRange{caret.value_or(element->value.value_or(QString()).size()), 0};
    return element;
}

void SimDesktop::focus(const SimApplicationRef& application, const SimElementRef& element) {
    // The window element is made once and kept for later calls, so a reference to it stays valid
    // while the focus moves between elements. It carries no text and no selection.
    if (!application->focusedWindow) {
        application->focusedWindow = std::make_shared<SimElement>();
        application->focusedWindow->ownerProcessId = application->identity.processId;
        application->focusedWindow->role = AccessibilityRole::window;
        application->focusedWindow->value.reset();
        application->focusedWindow->selection.reset();
    }
    application->focusedWindow->focusedChild = element;
    application->focusedElement = element;
    frontmostProcessId_ = application->identity.processId;
}

SimApplicationRef SimDesktop::application(qint64 processId) const {
    const auto found = std::find_if(applications_.begin(), applications_.end(),
                                    [processId](const SimApplicationRef& application) {
                                        return application->identity.processId == processId;
                                    });
    return found == applications_.end() ? nullptr : *found;
}

std::optional<qint64> SimDesktop::parentProcess(qint64 processId) const {
    const auto found = parents_.find(processId);
    return found != parents_.end() ? std::optional(found->second) : std::nullopt;
}

SimApplicationRef SimDesktop::frontmost() const {
    return frontmostProcessId_ ? application(*frontmostProcessId_) : nullptr;
}

// The process ID is left out when processKnown is off, as for a window whose owner cannot be told.
TargetWindow SimDesktop::windowOf(const SimApplication& application) {
    return TargetWindow{application.windowId,
                        application.processKnown
                            ? std::optional<qint64>(application.identity.processId)
                            : std::nullopt,
                        application.identity.localizedName};
}

std::optional<TargetWindow> SimDesktop::focusedWindow() const {
    const SimApplicationRef front = frontmost();
    return front ? std::optional(windowOf(*front)) : std::nullopt;
}

bool SimDesktop::hasKeyboardFocus(const TargetWindow& window) const {
    const SimApplicationRef front = frontmost();
    // Compares the window number alone, so a target recorded without a process ID still matches.
    return front && front->windowId == window.window;
}

AccessibilityBackend::FocusedElement SimDesktop::focusedElement() const {
    // An override set by the test wins over the real focus. After it comes the frontmost
    // application, then the first one behind that keeps its focus; an application off the
    // accessibility bus is passed over in both steps.
    if (focusedOverride_) {
        return *focusedOverride_;
    }
    const SimApplicationRef front = frontmost();
    if (front && front->onAccessibilityBus && front->focusedElement) {
        return {AccessibilityStatus::success, front->focusedElement};
    }
    for (const SimApplicationRef& behind : applications_) {
        if (behind != front && behind->onAccessibilityBus && behind->keepsFocusBehind &&
            behind->focusedElement) {
            return {AccessibilityStatus::success, behind->focusedElement};
        }
    }
    return {AccessibilityStatus::noValue, nullptr};
}

void SimDesktop::typeChord(const KeyChord& chord, SimPasteboard& clipboard,
                           SimPasteboard& primarySelection) {
    const SimApplicationRef front = frontmost();
    const SimElementRef field = front ? front->focusedElement : nullptr;
    // The delete key acts here when there is selected text to remove. Otherwise the chord goes on
    // to the comparison with the application's paste chord.
    if (field && chord == KeyChord::deleteKey() && field->editable && !field->hangs &&
        field->selection && !field->selection->isEmpty()) {
        ++field->deletions;
        field->insertAtSelection(QString());
        return;
    }
    if (!front || chord != front->paste.chord) {
        return;
    }
    // Returns before the pasteboard is read, so a field that takes no paste or hangs leaves no
    // read behind.
    if (!field || !field->acceptsPaste || field->hangs) {
        return;
    }
    SimPasteboard& source =
        front->paste.source == PasteChord::Source::primarySelection ? primarySelection : clipboard;
    // Read before the field's editable and appliesPaste are looked at: a field that drops the text
    // has still asked the pasteboard for it.
    const std::optional<QString> text = source.pastedString(front->identity.processId);
    if (text && field->editable && field->appliesPaste) {
        const std::optional<TextRange> selected = field->selection;
        if (field->pasteKeepsSelection && selected) {
            // At the caret, which ends the selection, and the selection stays.
            field->selection = TextRange{selected->end(), 0};
        }
        field->insertAtSelection(*text);
        if (front->window) {
            // The caret now stands behind the inserted text, so caret minus length is where the
            // text begins: "hi" inserted at 3 leaves the caret at 5 and is drawn at x = 8 + 3 * 6
            // = 26. This has to come before the old selection is put back.
            drawText(*front->window, 8 + int(field->selection->start - text->size()) * 6, 8,
                     int(text->size()));
        }
        // With 2, 3 selected in "abcdefg", pasting "XY" gives "abcdeXYfg" and the selection is 2,
        // 3 again.
        if (field->pasteKeepsSelection) {
            field->selection = selected;
        }
        // Called last, so the callback sees the final text and selection and can change them
        // further.
        if (field->afterPaste) {
            field->afterPaste(*field);
        }
    }
}

void SimDesktop::showWindow(const SimApplicationRef& application, int width, int height) {
    WindowPicture picture;
    picture.window = quint64(application->identity.processId);
    picture.width = width;
    picture.height = height;
    picture.bytesPerPixel = 4;
    picture.bytesPerLine = width * 4;
    // Every byte starts at zero, and lines follow each other without padding. Showing the window
    // again replaces the picture, and with it the text drawn so far.
    picture.pixels = QByteArray(picture.bytesPerLine * height, '\0');
    application->window = std::move(picture);
}

void SimDesktop::drawText(WindowPicture& picture, int x, int y, int characters) {
    // Each character a cell of 6 by 12 pixels with a stem and a bar in it: strokes with the
    // background between them, as glyphs are.
    for (int index = 0; index < characters; ++index) {
        // The stem and bar fill columns 1 to 4 of the 6, which leaves two empty columns between
        // neighbours. Text running past the edge is clipped by paint(), not wrapped.
        paint(picture, x + index * 6 + 1, y + 1, 1, 10, '\xff');
        paint(picture, x + index * 6 + 1, y + 1, 4, 1, '\xff');
    }
}

void SimDesktop::paint(WindowPicture& picture, int x, int y, int width, int height, char value) {
    // Both edges are clamped into the picture, so a rectangle partly outside paints its visible
    // part and one fully outside paints nothing. In a picture 100 wide, x = 98 with width 4 covers
    // 98 to 100: two pixels, or 8 bytes a row at 4 bytes each.
    const int left = std::clamp(x, 0, picture.width);
    const int right = std::clamp(x + width, left, picture.width);
    for (int row = std::clamp(y, 0, picture.height);
         row < std::clamp(y + height, 0, picture.height); ++row) {
        std::fill_n(picture.pixels.begin() + row * picture.bytesPerLine +
                        left * picture.bytesPerPixel,
                    (right - left) * picture.bytesPerPixel, value);
    }
}

} // namespace pemroy
