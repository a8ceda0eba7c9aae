#pragma once

#include "platform/interface/accessibility_backend.h"
#include "platform/interface/paste_chord.h"
#include "platform/interface/running_application.h"
#include "platform/interface/target_window.h"
#include "platform/interface/window_picture.h"
#include "platform/sim/sim_pasteboard.h"

#include <QString>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace pemroy {

// How a simulated element answers a write.
enum class SimWriteResponse {
    apply,  // accepts and changes
    ignore, // accepts and changes nothing
    refuse, // answers with the element's refusal status
    // A slow application: the request runs out of time (AccessibilityStatus::cannotComplete)
    // and the change is made nonetheless.
    applyLate,
    // The same, and the application answers nothing from then on.
    applyLateThenHang,
    // The request runs out of time and nothing changes.
    timeOut,
};

// An element of a simulated application: a text field, a window or anything else. Every field
// is the test's to set; the counters show what the system asked.
class SimElement : public AccessibilityElement, public std::enable_shared_from_this<SimElement> {
public:
    qint64 ownerProcessId = 0;
    bool ownerReadable = true;
    std::optional<AccessibilityRole> role;
    std::optional<QString> value;
    std::optional<TextRange> selection;
    // The selection goes on past the element's end into other elements (a web editor's next
    // paragraph), where this text follows it.
    std::optional<QString> textAfterSelectionElsewhere;
    // For a window: its focused element.
    std::shared_ptr<SimElement> focusedChild;

    SimWriteResponse selectedTextWrites = SimWriteResponse::apply;
    SimWriteResponse valueWrites = SimWriteResponse::apply;
    SimWriteResponse focusWrites = SimWriteResponse::apply;
    AccessibilityStatus refusal = AccessibilityStatus::failure;
    // An element of an application that stopped answering: every request fails as timed out.
    bool hangs = false;
    // Whether a paste chord asks the pasteboard for its text here; the text goes in when the
    // element is editable and applies pastes.
    bool acceptsPaste = true;
    // False: asks for the pasted text and drops it, as a field that refuses every edit.
    bool appliesPaste = true;
    // A paste goes in beside the selection, which stays, as into a Tk entry on X11.
    bool pasteKeepsSelection = false;
    // A password entry: its text is never read (its value reads as a bullet a character).
    bool password = false;
    // Whether its text can be changed; a read-only view says no. No states are known when the
    // role is unknown.
    bool editable = true;
    // Still reports the focus after another element of its application took it, as firefox's
    // page does for a while under load.
    bool reportsFocusLeft = false;
    // Selects all of its text when it is given the focus, as a GTK entry does.
    bool selectsAllOnFocus = false;
    // Runs after each write of the text or value, e.g. to type as the user would meanwhile.
    std::function<void(SimElement&)> afterWrite;
    // Runs after each paste it applies.
    std::function<void(SimElement&)> afterPaste;
    // Read, one after the other, instead of `value`: an application that tells a change in
    // steps (the old text taken out before the new goes in) read between them, or one that
    // answers no reading for a while (none).
    std::deque<std::optional<QString>> readingsInPassing;

    int selectedTextWriteCount = 0;
    int valueWriteCount = 0;
    int rangeWriteCount = 0;
    int focusRequestCount = 0;
    // Selections taken away by the Delete key.
    int deletions = 0;
    int unansweredRequests = 0;

    // The text at the selection replaced by `text`, the caret after it (in UTF-16 units). A
    // selection past the end counts from the end.
    void insertAtSelection(const QString& text);
};

using SimElementRef = std::shared_ptr<SimElement>;

// A running application of the simulated desktop, with one top-level window.
struct SimApplication {
    RunningApplication identity;
    // Its top-level window's id on the desktop (SimDesktop gives each its own).
    quint64 windowId = 0;
    // False: the desktop cannot tell the window's local process, as for a program of another
    // host shown over the network.
    bool processKnown = true;
    // What the application reports as its focused element and its focused window.
    SimElementRef focusedElement;
    SimElementRef focusedWindow;
    // Its focused element is reported as the desktop's focus also while its window is behind
    // another application's that reports none (Qt keeps its field "focused" then); otherwise
    // only the application in front reports its focus.
    bool keepsFocusBehind = false;
    // False: it shows nothing on the accessibility bus (Tk, or a program with accessibility
    // off); keys still reach its focused element.
    bool onAccessibilityBus = true;
    // The chord that pastes in this application, and from where.
    PasteChord paste{KeyChord{'v', true}, PasteChord::Source::clipboard};
    // Its window as the screen shows it, when a picture of it can be taken (see
    // SimDesktop::showWindow()); text pasted into its focused element is drawn in it.
    std::optional<WindowPicture> window;
    bool acceptsActivation = true;
    // Asked after a paste chord: whether the application has handled what was sent to it
    // (std::nullopt: it cannot be asked), and whether it shows a window it did not have before
    // (a question to the user).
    std::optional<bool> handledEvents = std::nullopt;
    bool showsNewWindow = false;
    int activationCount = 0;
    int unhideCount = 0;
};

using SimApplicationRef = std::shared_ptr<SimApplication>;

// A desktop of applications with text fields, shared by the simulated accessibility,
// workspace and key-event backends. One application is in front: its window has the keyboard
// focus, and keys go to it. The accessibility focus is the applications' own: the desktop's
// focused element is that application's focused element, else one that an application behind
// keeps reporting (SimApplication::keepsFocusBehind), unless a test overrides it.
class SimDesktop {
public:
    SimApplicationRef addApplication(qint64 processId, const QString& bundleIdentifier,
                                     const QString& name = {});
    // A field of the application in a window of its own, not focused. The caret (UTF-16 units)
    // defaults to the end of the value.
    SimElementRef addElement(const SimApplicationRef& application,
                             std::optional<AccessibilityRole> role,
                             std::optional<QString> value = QString(),
                             std::optional<qint64> caret = std::nullopt);
    // Makes the element the focused one of its application and brings that application to
    // the front.
    void focus(const SimApplicationRef& application, const SimElementRef& element);

    SimApplicationRef application(qint64 processId) const;
    const std::vector<SimApplicationRef>& applications() const { return applications_; }
    SimApplicationRef frontmost() const;
    void setFrontmost(qint64 processId) { frontmostProcessId_ = processId; }
    void clearFrontmost() { frontmostProcessId_.reset(); }
    // A grab has the keyboard (a hotkey held, a window manager's switcher): the front window
    // keeps the focus but is told it lost it, and draws itself so, until the grab ends.
    void setKeyboardGrabbed(bool grabbed) { keyboardGrabbed_ = grabbed; }
    bool keyboardGrabbed() const { return keyboardGrabbed_; }
    // The window of the application, as the workspace tells of it.
    static TargetWindow windowOf(const SimApplication& application);
    // The window that has the keyboard focus: the front application's.
    std::optional<TargetWindow> focusedWindow() const;
    bool hasKeyboardFocus(const TargetWindow& window) const;

    // Which process started which: a program run from an application's window (a terminal's
    // shell and what it runs) descends from the application's process.
    void setParentProcess(qint64 processId, qint64 parentId) { parents_[processId] = parentId; }
    std::optional<qint64> parentProcess(qint64 processId) const;

    // Gives the application a blank window of which pictures can be taken.
    void showWindow(const SimApplicationRef& application, int width = 320, int height = 40);
    // Paints a rectangle of the picture (clipped to it) with one byte value.
    static void paint(WindowPicture& picture, int x, int y, int width, int height, char value);
    // Draws a line of characters from (x, y) as a text field would.
    static void drawText(WindowPicture& picture, int x, int y, int characters);

    // The desktop-wide focused element as the backend reports it; std::nullopt restores the
    // default (the front application's focused element).
    void overrideFocusedElement(std::optional<AccessibilityBackend::FocusedElement> result) {
        focusedOverride_ = std::move(result);
    }
    AccessibilityBackend::FocusedElement focusedElement() const;

    // A chord typed into the front application: its paste chord asks the pasteboard it pastes
    // from for its text and inserts it into the focused element, when that element accepts
    // pastes (a read-only one asks and drops the text, as GTK does); the window, when it has
    // one, then shows the text. Delete takes an editable focused element's selection away.
    void typeChord(const KeyChord& chord, SimPasteboard& clipboard,
                   SimPasteboard& primarySelection);

private:
    std::vector<SimApplicationRef> applications_;
    std::optional<qint64> frontmostProcessId_;
    bool keyboardGrabbed_ = false;
    quint64 nextWindowId_ = 0x400001;
    std::optional<AccessibilityBackend::FocusedElement> focusedOverride_;
    std::map<qint64, qint64> parents_;
};

} // namespace pemroy
