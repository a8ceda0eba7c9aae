#pragma once

#include "platform/interface/accessibility_backend.h"
#include "platform/linux/atspi_bus_connection.h"
#include "platform/linux/grab_focus_memory.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QHash>

#include <chrono>
#include <functional>
#include <memory>

namespace pemroy {

// The desktop's accessibility bus (AT-SPI2) through libatspi: focused elements, roles, text,
// caret and selection, and writes into editable text.
//
// Every request carries a short timeout. An application that lets a read run out is not asked
// again for a few seconds, so a hung application costs one timeout, not one per request. A
// write that runs out leaves the application on the bus for a while: a slow application is
// still applying it, and the caller reads the field back until it shows the write.
// AT-SPI counts text offsets in characters (code points), some toolkits in UTF-16 units, and
// one reports its selection otherwise than its text; they are converted to and from UTF-16
// units here. The focused element of a web editor made of paragraphs stands for the paragraph
// that holds its caret: that one is answered, and has the focus through its editor. This process's
// own windows are left out: their answers would have to come from the main thread, which is busy
// waiting for them.
//
// While this program's key grab holds the keyboard, the focused application reports no focus;
// the element that had it is then answered from the focus events followed since followFocus().
class AtspiDesktop {
public:
    static constexpr std::chrono::milliseconds kRequestTimeout{300};
    static constexpr std::chrono::milliseconds kUnresponsiveBackoff{3000};
    // How long after a write ran out of time its application is still asked, its answers
    // awaited to the timeout, rather than skipped: longer than the insertion waits for it.
    static constexpr std::chrono::milliseconds kSlowWriteGrace{10000};
    // How often a bus that could not be reached is tried again when asked.
    static constexpr std::chrono::milliseconds kReconnectInterval =
        AtspiBusConnection::kRetryInterval;

    AtspiDesktop();
    ~AtspiDesktop();
    AtspiDesktop(const AtspiDesktop&) = delete;
    AtspiDesktop& operator=(const AtspiDesktop&) = delete;

    // Starts following the desktop's focus events, from the focus as it is now; needs the
    // main thread's event loop to run (events arrive through it). Without a bus, it starts once
    // the bus is reached.
    void followFocus();
    // Called on the main thread, once, when the bus this process read went away and the
    // launcher started another: only a new process reads that one (see AtspiBusConnection).
    void setBusReplacedHandler(std::function<void()> handler) { busReplaced_ = std::move(handler); }
    void keyboardGrabStarted();
    void keyboardGrabEnded();

    AccessibilityBackend::FocusedElement focusedElement();
    AccessibilityElementRef applicationFocusedElement(qint64 processId);
    AccessibilityElementRef applicationFocusedWindow(qint64 processId);
    AccessibilityElementRef windowFocusedElement(const AccessibilityElement& window);
    std::optional<qint64> processId(const AccessibilityElement& element);
    std::optional<AccessibilityRole> role(const AccessibilityElement& element);
    // The same object of the same application (its bus name and object path).
    static bool isSameElement(const AccessibilityElement& first,
                              const AccessibilityElement& second);
    bool isPasswordField(const AccessibilityElement& element);
    std::optional<AccessibilityBackend::States> states(const AccessibilityElement& element);
    std::optional<QString> value(const AccessibilityElement& element);
    std::optional<TextRange> selectedTextRange(const AccessibilityElement& element);
    AccessibilityStatus setSelectedText(AccessibilityElement& element, const QString& text);
    AccessibilityStatus setValue(AccessibilityElement& element, const QString& text);
    AccessibilityStatus setSelectedTextRange(AccessibilityElement& element, TextRange range);
    AccessibilityStatus setFocused(AccessibilityElement& element);
    std::optional<QString> textAfterSelectionElsewhere(const AccessibilityElement& element);

    // Opaque to callers; defined in the implementation.
    struct Call;
    struct FocusListener;

private:
    bool connected() { return bus_.isUp(); }
    AccessibilityBackend::FocusedElement searchFocusedElement();
    void startFollowingFocus();
    void joinedBus();
    // Lets go of what belongs to a bus that went away.
    void leavingBus();
    // The element the grab hides, unless it is this process's own.
    AccessibilityElementRef heldByGrab();
    // The element that holds the caret of a focused one: itself, or the paragraph (at whatever
    // depth) of a web editor, which has the focus through it.
    AccessibilityElementRef caretHolderOf(AccessibilityElementRef focused);

    // Whether focus events are to be followed, once the bus is reached.
    bool followFocusWanted_ = false;
    // Bus names of applications that did not answer in time, until when they are skipped (or
    // the next press).
    QHash<QString, QDeadlineTimer> unresponsive_;
    // Bus names of applications busy with a write of ours that ran out, until when they are
    // not taken for hung.
    QHash<QString, QDeadlineTimer> applyingWrite_;
    // The process behind each bus name; a name is never given to another connection.
    QHash<QString, qint64> processIds_;
    // The toolkit behind each bus name, as its application says.
    QHash<QString, QString> toolkits_;
    // Requests skipped or run out of time so far: a search that met one cannot tell that
    // nothing has the focus.
    int unansweredRequests_ = 0;
    GrabFocusMemory focusMemory_;
    std::unique_ptr<FocusListener> focusListener_;
    std::function<void()> busReplaced_;
    // Last: its calls reach the members above.
    AtspiBusConnection bus_;

    friend struct Call;
    friend struct FocusListener;
};

} // namespace pemroy
