#include "platform/linux/atspi_desktop.h"

#include "platform/support/logger.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <memory>
#include <tuple>

// libatspi's GLib headers use `signals` as a name, which Qt defines as a keyword.
#pragma push_macro("signals")
#undef signals
#include <atspi/atspi.h>
#pragma pop_macro("signals")

namespace pemroy {
namespace {

constexpr int kMaximumSearchDepth = 40;
constexpr int kMaximumSearchedElements = 2000;

struct GObjectUnref {
    void operator()(void* object) const {
        if (object != nullptr) {
            g_object_unref(object);
        }
    }
};
template <typename T> using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

class AtspiElement : public AccessibilityElement {
public:
    // Takes over one reference, and the one of `focusHolder`.
    explicit AtspiElement(AtspiAccessible* accessible, AtspiAccessible* focusHolder = nullptr)
        : accessible_(accessible), focusHolder_(focusHolder) {}
    ~AtspiElement() override {
        g_object_unref(accessible_);
        if (focusHolder_ != nullptr) {
            g_object_unref(focusHolder_);
        }
    }
    AtspiAccessible* accessible() const { return accessible_; }
    // The focused element this one holds the caret of (a web editor, for one of its
    // paragraphs), which has the focus on its behalf; null when it has its own.
    AtspiAccessible* focusHolder() const { return focusHolder_; }

private:
    AtspiAccessible* accessible_;
    AtspiAccessible* focusHolder_;
};

AtspiAccessible* accessibleOf(const AccessibilityElement& element) {
    return static_cast<const AtspiElement&>(element).accessible();
}

// The element whose focus stands for this one's.
AtspiAccessible* focusOwnerOf(const AccessibilityElement& element) {
    const auto& atspi = static_cast<const AtspiElement&>(element);
    return atspi.focusHolder() != nullptr ? atspi.focusHolder() : atspi.accessible();
}

AccessibilityElementRef wrap(GObjectPtr<AtspiAccessible> accessible) {
    return accessible ? std::make_shared<AtspiElement>(accessible.release()) : nullptr;
}

QString busNameOf(AtspiAccessible* accessible) {
    const AtspiObject* object = ATSPI_OBJECT(accessible);
    return object->app != nullptr && object->app->bus_name != nullptr
               ? QString::fromUtf8(object->app->bus_name)
               : QString();
}

// The same object of the same application (its bus name and object path).
bool isSameObject(AtspiAccessible* first, AtspiAccessible* second) {
    if (first == second) {
        return true;
    }
    const AtspiObject* a = ATSPI_OBJECT(first);
    const AtspiObject* b = ATSPI_OBJECT(second);
    return a->path != nullptr && b->path != nullptr && qstrcmp(a->path, b->path) == 0 &&
           busNameOf(first) == busNameOf(second);
}

using DBusMessagePtr = std::unique_ptr<DBusMessage, void (*)(DBusMessage*)>;

// Sends `question` on the accessibility bus and waits for the answer as long as an application
// is given for one; null without an answer, `error` saying why.
DBusMessagePtr askOnTheAccessibilityBus(DBusMessage* question, DBusError& error) {
    return DBusMessagePtr(dbus_connection_send_with_reply_and_block(
                              atspi_get_a11y_bus(), question,
                              static_cast<int>(AtspiDesktop::kRequestTimeout.count()), &error),
                          &dbus_message_unref);
}

// The application's own answer to which toolkit it is built with, from its root object.
std::optional<QString> askToolkitName(AtspiAccessible* accessible) {
    const AtspiObject* object = ATSPI_OBJECT(accessible);
    if (object->app == nullptr || object->app->bus_name == nullptr) {
        return std::nullopt;
    }
    const DBusMessagePtr question(dbus_message_new_method_call(object->app->bus_name,
                                                               "/org/a11y/atspi/accessible/root",
                                                               DBUS_INTERFACE_PROPERTIES, "Get"),
                                  &dbus_message_unref);
    const char* interface = "org.a11y.atspi.Application";
    const char* property = "ToolkitName";
    if (!question || !dbus_message_append_args(question.get(), DBUS_TYPE_STRING, &interface,
                                               DBUS_TYPE_STRING, &property, DBUS_TYPE_INVALID)) {
        return std::nullopt;
    }
    DBusError error;
    dbus_error_init(&error);
    const DBusMessagePtr answer = askOnTheAccessibilityBus(question.get(), error);
    dbus_error_free(&error);
    DBusMessageIter reply;
    if (!answer || !dbus_message_iter_init(answer.get(), &reply) ||
        dbus_message_iter_get_arg_type(&reply) != DBUS_TYPE_VARIANT) {
        return std::nullopt;
    }
    DBusMessageIter value;
    dbus_message_iter_recurse(&reply, &value);
    if (dbus_message_iter_get_arg_type(&value) != DBUS_TYPE_STRING) {
        return std::nullopt;
    }
    const char* toolkit = nullptr;
    dbus_message_iter_get_basic(&value, &toolkit);
    return QString::fromUtf8(toolkit);
}

// UTF-16 units of the first `codePoints` code points of the text; an offset past the end
// stays as far past the end.
qint64 utf16Offset(const QString& text, qint64 codePoints) {
    qint64 units = 0;
    qint64 counted = 0;
    while (counted < codePoints && units < text.size()) {
        const bool pair = text.at(units).isHighSurrogate() && units + 1 < text.size() &&
                          text.at(units + 1).isLowSurrogate();
        units += pair ? 2 : 1;
        ++counted;
    }
    return codePoints < 0 ? codePoints : units + (codePoints - counted);
}

// Code points before a UTF-16 offset; an offset inside a surrogate pair counts the pair as
// not yet reached.
qint64 codePointOffset(const QString& text, qint64 units) {
    qint64 position = 0;
    qint64 counted = 0;
    while (position < text.size()) {
        const bool pair = text.at(position).isHighSurrogate() && position + 1 < text.size() &&
                          text.at(position + 1).isLowSurrogate();
        const qint64 step = pair ? 2 : 1;
        if (position + step > units) {
            break;
        }
        position += step;
        ++counted;
    }
    return units < 0 ? units : counted + std::max<qint64>(0, units - text.size());
}

// An element's text with the unit its offsets count in. The protocol counts code points and
// takes the length of inserted text in UTF-8 bytes; Qt's bridge counts both in UTF-16 units.
// A character count equal to the UTF-16 length of a text with surrogate pairs shows it too
// (firefox's, once the marks it adds are taken out).
struct ElementText {
    QString text;
    bool countsUtf16 = false;
    // The length of inserted text goes in UTF-16 units: Qt's bridge cuts the text to it or pads
    // it with NUL characters.
    bool insertsUtf16 = false;

    // What an insertion passes as the text's length.
    int insertionLength(const QString& inserted) const {
        return insertsUtf16 ? static_cast<int>(inserted.size())
                            : static_cast<int>(inserted.toUtf8().size());
    }

    qint64 toUtf16(qint64 offset) const { return countsUtf16 ? offset : utf16Offset(text, offset); }
    qint64 fromUtf16(qint64 units) const {
        return countsUtf16 ? units : codePointOffset(text, units);
    }
    qint64 lengthOf(const QString& inserted) const {
        return countsUtf16 ? inserted.size() : inserted.toUcs4().size();
    }
};

// firefox follows every character outside the basic plane with a zero-width no-break space,
// so that its offsets, which count UTF-16 units, count characters on the bus: the field holds
// none of them.
QString withoutGeckoMarks(const QString& text) {
    QString shown;
    shown.reserve(text.size());
    for (qsizetype index = 0; index < text.size(); ++index) {
        const bool mark =
            text.at(index) == QChar(0xFEFF) && index > 0 && text.at(index - 1).isLowSurrogate();
        if (!mark) {
            shown.append(text.at(index));
        }
    }
    return shown;
}

AccessibilityRole roleOf(AtspiRole role, AtspiStateSet* states) {
    switch (role) {
    case ATSPI_ROLE_ENTRY:
    case ATSPI_ROLE_PASSWORD_TEXT:
        return AccessibilityRole::textField;
    case ATSPI_ROLE_TEXT:
        return states != nullptr && atspi_state_set_contains(states, ATSPI_STATE_MULTI_LINE)
                   ? AccessibilityRole::textArea
                   : AccessibilityRole::textField;
    case ATSPI_ROLE_DOCUMENT_TEXT:
        return AccessibilityRole::textArea;
    case ATSPI_ROLE_COMBO_BOX:
        return AccessibilityRole::comboBox;
    case ATSPI_ROLE_LABEL:
    case ATSPI_ROLE_STATIC:
        return AccessibilityRole::staticText;
    case ATSPI_ROLE_FRAME:
    case ATSPI_ROLE_WINDOW:
    case ATSPI_ROLE_DIALOG:
        return AccessibilityRole::window;
    case ATSPI_ROLE_APPLICATION:
        return AccessibilityRole::application;
    case ATSPI_ROLE_DOCUMENT_WEB:
        return AccessibilityRole::webArea;
    case ATSPI_ROLE_TERMINAL:
        return AccessibilityRole::terminal;
    default:
        break;
    }
    return AccessibilityRole::other;
}

} // namespace

// One request to an application: skipped while the application is known not to answer, and
// classified when it fails.
struct AtspiDesktop::Call {
    Call(AtspiDesktop& desktop, AtspiAccessible* target)
        : desktop(desktop), busName(busNameOf(target)) {
        timer.start();
    }
    ~Call() {
        if (error != nullptr) {
            g_error_free(error);
        }
    }
    Call(const Call&) = delete;
    Call& operator=(const Call&) = delete;

    bool skipped() const {
        const auto found = desktop.unresponsive_.constFind(busName);
        const bool skip = found != desktop.unresponsive_.constEnd() && !found->hasExpired();
        desktop.unansweredRequests_ += skip ? 1 : 0;
        return skip;
    }

    // The status of a finished request: `answered` is what the call itself reported. A request
    // that ran out of time puts the application on the skip list unless `spareApplication`.
    AccessibilityStatus status(bool answered, bool spareApplication = false) {
        if (error == nullptr && answered) {
            return AccessibilityStatus::success;
        }
        // libatspi reports a missed reply as a plain failure: the time it took tells.
        if (timer.elapsed() >= kRequestTimeout.count() * 9 / 10) {
            ++desktop.unansweredRequests_;
            if (!spareApplication && !isApplyingWrite()) {
                // Once per silence: the skipped requests that follow say nothing more.
                Logger(QStringLiteral("AtspiDesktop"))
                    .notice(QStringLiteral("An application did not answer within %ld ms; its "
                                           "fields are not read for %ld ms"),
                            kRequestTimeout.count(), kUnresponsiveBackoff.count());
                desktop.unresponsive_.insert(busName, QDeadlineTimer(kUnresponsiveBackoff));
            }
            return AccessibilityStatus::cannotComplete;
        }
        if (error != nullptr && QByteArray(error->message).contains("UnknownObject")) {
            return AccessibilityStatus::invalidElement;
        }
        return error != nullptr ? AccessibilityStatus::failure : AccessibilityStatus::notSupported;
    }

    // As status(), for a write into an element already found to take it: an application that
    // declines without a reason has failed. A write that runs out of time leaves the
    // application on the bus for a while: a slow one is applying it still, and the caller
    // reads the field back to find out, which a skip would prevent.
    AccessibilityStatus writeStatus(bool done) {
        const AccessibilityStatus result = status(done, true);
        if (result == AccessibilityStatus::cannotComplete) {
            desktop.applyingWrite_.insert(busName, QDeadlineTimer(kSlowWriteGrace));
        }
        return result == AccessibilityStatus::notSupported ? AccessibilityStatus::failure : result;
    }

    bool isApplyingWrite() const {
        const auto found = desktop.applyingWrite_.constFind(busName);
        return found != desktop.applyingWrite_.constEnd() && !found->hasExpired();
    }

    // Asked of the bus, not of the application: answers even when the application hangs.
    static std::optional<qint64> processId(AtspiDesktop& desktop, AtspiAccessible* accessible) {
        const QString name = busNameOf(accessible);
        if (const auto known = desktop.processIds_.constFind(name);
            !name.isEmpty() && known != desktop.processIds_.constEnd()) {
            return *known;
        }
        GError* failure = nullptr;
        const guint processId = atspi_accessible_get_process_id(accessible, &failure);
        if (failure != nullptr) {
            g_error_free(failure);
            return std::nullopt;
        }
        if (processId == 0) {
            return std::nullopt;
        }
        if (!name.isEmpty()) {
            desktop.processIds_.insert(name, processId);
        }
        return processId;
    }

    // The toolkit's name is a property of the application, asked of its root: Qt's bridge
    // answers it there alone, not on the path of a field.
    static QString toolkitName(AtspiDesktop& desktop, AtspiAccessible* accessible) {
        const QString name = busNameOf(accessible);
        if (const auto known = desktop.toolkits_.constFind(name);
            !name.isEmpty() && known != desktop.toolkits_.constEnd()) {
            return *known;
        }
        const std::optional<QString> asked = askToolkitName(accessible);
        if (asked && !name.isEmpty()) {
            desktop.toolkits_.insert(name, *asked);
        }
        return asked.value_or(QString());
    }

    AtspiDesktop& desktop;
    QString busName;
    QElapsedTimer timer;
    GError* error = nullptr;
};

namespace {

using Call = AtspiDesktop::Call;

GObjectPtr<AtspiStateSet> readStates(AtspiDesktop& desktop, AtspiAccessible* accessible) {
    Call call(desktop, accessible);
    if (call.skipped()) {
        return nullptr;
    }
    GObjectPtr<AtspiStateSet> states(atspi_accessible_get_state_set(accessible));
    call.status(states != nullptr);
    return states;
}

bool hasState(AtspiStateSet* states, AtspiStateType state) {
    return states != nullptr && atspi_state_set_contains(states, state);
}

int readChildCount(AtspiDesktop& desktop, AtspiAccessible* accessible) {
    Call call(desktop, accessible);
    if (call.skipped()) {
        return 0;
    }
    const int count = atspi_accessible_get_child_count(accessible, &call.error);
    return call.status(count >= 0) == AccessibilityStatus::success ? count : 0;
}

GObjectPtr<AtspiAccessible> readChild(AtspiDesktop& desktop, AtspiAccessible* accessible,
                                      int index) {
    Call call(desktop, accessible);
    if (call.skipped()) {
        return nullptr;
    }
    GObjectPtr<AtspiAccessible> child(
        atspi_accessible_get_child_at_index(accessible, index, &call.error));
    if (call.status(child != nullptr) != AccessibilityStatus::success) {
        return nullptr;
    }
    return child;
}

std::optional<qint64> readProcessId(AtspiDesktop& desktop, AtspiAccessible* accessible) {
    return Call::processId(desktop, accessible);
}

bool isOwnProcess(AtspiDesktop& desktop, AtspiAccessible* accessible) {
    return readProcessId(desktop, accessible) == QCoreApplication::applicationPid();
}

// The element's text interface for the request `call` makes; null when the application is
// skipped or the element has no text.
GObjectPtr<AtspiText> textInterface(Call& call, AtspiAccessible* accessible) {
    if (call.skipped()) {
        return nullptr;
    }
    GObjectPtr<AtspiText> text(atspi_accessible_get_text_iface(accessible));
    if (!text) {
        call.status(false);
    }
    return text;
}

std::optional<ElementText> readText(AtspiDesktop& desktop, AtspiAccessible* accessible) {
    Call call(desktop, accessible);
    const GObjectPtr<AtspiText> text = textInterface(call, accessible);
    if (!text) {
        return std::nullopt;
    }
    const gint count = atspi_text_get_character_count(text.get(), &call.error);
    if (call.status(count >= 0) != AccessibilityStatus::success) {
        return std::nullopt;
    }
    gchar* characters = atspi_text_get_text(text.get(), 0, count, &call.error);
    ElementText result{QString::fromUtf8(characters)};
    g_free(characters);
    if (call.status(true) != AccessibilityStatus::success) {
        return std::nullopt;
    }
    const QString toolkit = Call::toolkitName(desktop, accessible);
    const bool qtBridge = toolkit.compare(QStringLiteral("Qt"), Qt::CaseInsensitive) == 0;
    if (toolkit.compare(QStringLiteral("Gecko"), Qt::CaseInsensitive) == 0) {
        result.text = withoutGeckoMarks(result.text);
    }
    result.countsUtf16 =
        qtBridge || (result.text.size() == count && result.text.toUcs4().size() != count);
    result.insertsUtf16 = qtBridge;
    return result;
}

// The caret and the selection as the element reports them, in the unit of its text.
struct CaretState {
    qint64 caret = -1;
    // The selection [start, end); empty where there is none.
    qint64 start = 0;
    qint64 end = 0;

    bool selects() const { return end > start; }
    // Where text goes: the selection's start, else the caret; -1 where there is neither.
    qint64 position() const { return selects() ? start : caret; }
};

std::optional<CaretState> readCaretState(AtspiDesktop& desktop, AtspiAccessible* accessible) {
    Call call(desktop, accessible);
    const GObjectPtr<AtspiText> text = textInterface(call, accessible);
    if (!text) {
        return std::nullopt;
    }
    const gint selections = atspi_text_get_n_selections(text.get(), &call.error);
    if (call.status(true) != AccessibilityStatus::success) {
        return std::nullopt;
    }
    CaretState state;
    if (selections > 0) {
        AtspiRange* range = atspi_text_get_selection(text.get(), 0, &call.error);
        const bool answered = call.status(range != nullptr) == AccessibilityStatus::success;
        if (answered) {
            state.start = std::min(range->start_offset, range->end_offset);
            state.end = std::max(range->start_offset, range->end_offset);
        }
        g_free(range);
        if (!answered) {
            return std::nullopt;
        }
    }
    state.caret = atspi_text_get_caret_offset(text.get(), &call.error);
    if (call.status(true) != AccessibilityStatus::success) {
        return std::nullopt;
    }
    return state;
}

// The offsets [first, last) that a toolkit converting an offset from UTF-16 units to characters
// once more than it should reports as `reported`: each offset t whose first t UTF-16 units of
// the text hold `reported` characters.
std::pair<qint64, qint64> offsetsReportedAs(const QString& text, qint64 reported) {
    return {utf16Offset(text, reported), utf16Offset(text, reported + 1)};
}

// The selection in the unit of the element's text. chromium reports a selection's ends
// converted once more than its text and its caret are (an emoji before an end makes it one
// character early), and whether a later one does so too cannot be known ahead. A selection the
// user made ends at the caret: where the ends as reported miss the caret and that conversion
// undone puts one of them there, it is undone. An end it cannot tell apart (one between two
// emoji) is taken as the wider selection, which the field's reading afterwards judges.
std::pair<qint64, qint64> selectionAsMeant(const ElementText& text, const CaretState& state) {
    const qint64 start = state.start;
    const qint64 end = state.end;
    if (text.countsUtf16 || state.caret < 0 || state.caret == start || state.caret == end) {
        return {start, end};
    }
    const auto reportedAs = [&](qint64 reported) {
        const auto [first, last] = offsetsReportedAs(text.text, reported);
        return state.caret >= first && state.caret < last;
    };
    if (reportedAs(end)) {
        return {offsetsReportedAs(text.text, start).first, state.caret};
    }
    if (reportedAs(start)) {
        return {state.caret, offsetsReportedAs(text.text, end).second - 1};
    }
    return {start, end};
}

// The selection, or the caret as an empty range, in the unit of the element's text.
std::optional<std::pair<qint64, qint64>>
readSelection(AtspiDesktop& desktop, AtspiAccessible* accessible, const ElementText& text) {
    const std::optional<CaretState> state = readCaretState(desktop, accessible);
    if (!state) {
        return std::nullopt;
    }
    return state->selects() ? selectionAsMeant(text, *state)
                            : std::pair<qint64, qint64>{state->caret, state->caret};
}

// Whether the element's text from `start` to `end`, in its own unit, is `expected`; a range
// that cannot be read is not.
bool holdsText(AtspiDesktop& desktop, AtspiAccessible* accessible, qint64 start, qint64 end,
               const QString& expected) {
    Call call(desktop, accessible);
    const GObjectPtr<AtspiText> text = textInterface(call, accessible);
    if (!text) {
        return false;
    }
    gchar* characters = atspi_text_get_text(text.get(), static_cast<gint>(start),
                                            static_cast<gint>(end), &call.error);
    const QString held = QString::fromUtf8(characters);
    g_free(characters);
    return call.status(true) == AccessibilityStatus::success &&
           withoutGeckoMarks(held) == withoutGeckoMarks(expected);
}

// The child whose object character stands at `offset` of an element's text (a paragraph of a
// web editor, a link or a list in it), with the offsets [start, end) of that character; none
// where a character of the element's own stands there.
struct EmbeddedChild {
    GObjectPtr<AtspiAccessible> child;
    qint64 start = 0;
    qint64 end = 0;
};

std::optional<EmbeddedChild> embeddedChildAt(AtspiDesktop& desktop, AtspiAccessible* accessible,
                                             qint64 offset) {
    Call call(desktop, accessible);
    if (call.skipped()) {
        return std::nullopt;
    }
    const GObjectPtr<AtspiHypertext> hypertext(atspi_accessible_get_hypertext_iface(accessible));
    if (!hypertext) {
        return std::nullopt;
    }
    const gint index =
        atspi_hypertext_get_link_index(hypertext.get(), static_cast<gint>(offset), &call.error);
    if (call.status(true) != AccessibilityStatus::success || index < 0) {
        return std::nullopt;
    }
    Call linkCall(desktop, accessible);
    const GObjectPtr<AtspiHyperlink> link(
        atspi_hypertext_get_link(hypertext.get(), index, &linkCall.error));
    if (linkCall.status(link != nullptr) != AccessibilityStatus::success) {
        return std::nullopt;
    }
    EmbeddedChild embedded;
    Call startCall(desktop, accessible);
    embedded.start = atspi_hyperlink_get_start_index(link.get(), &startCall.error);
    Call endCall(desktop, accessible);
    embedded.end = atspi_hyperlink_get_end_index(link.get(), &endCall.error);
    Call objectCall(desktop, accessible);
    embedded.child.reset(atspi_hyperlink_get_object(link.get(), 0, &objectCall.error));
    if (startCall.status(true) != AccessibilityStatus::success ||
        endCall.status(true) != AccessibilityStatus::success ||
        objectCall.status(embedded.child != nullptr) != AccessibilityStatus::success ||
        offset < embedded.start || offset >= embedded.end) {
        return std::nullopt;
    }
    return embedded;
}

// The caret and the selection of an element as its toolkit means them.
std::optional<CaretState> caretStateAsMeant(AtspiDesktop& desktop, AtspiAccessible* accessible) {
    std::optional<CaretState> state = readCaretState(desktop, accessible);
    if (!state || !state->selects() || state->caret < 0 || state->caret == state->start ||
        state->caret == state->end) {
        return state;
    }
    if (const std::optional<ElementText> text = readText(desktop, accessible)) {
        std::tie(state->start, state->end) = selectionAsMeant(*text, *state);
    }
    return state;
}

// Where the caret of a focused element is. A web editor's text is one object character for
// each paragraph, line or list, and the words, the caret and the selection are in the element
// that character stands for, at whatever depth (a link or a list item inside a paragraph):
// the holder is found by following the characters at the caret, or at the selection's start.
struct CaretHolder {
    // Null where the focused element holds its caret itself.
    GObjectPtr<AtspiAccessible> element;
    // The selection goes on past the end of the holder's part of it, into the elements after.
    bool selectionGoesOn = false;
};

// Whether the element's text holds object characters that stand for elements inside it; asked
// first, so that a field of any other kind costs no more than that.
bool holdsObjects(AtspiDesktop& desktop, AtspiAccessible* accessible) {
    Call call(desktop, accessible);
    if (call.skipped()) {
        return false;
    }
    const GObjectPtr<AtspiHypertext> hypertext(atspi_accessible_get_hypertext_iface(accessible));
    if (!hypertext) {
        return false;
    }
    const gint links = atspi_hypertext_get_n_links(hypertext.get(), &call.error);
    return call.status(true) == AccessibilityStatus::success && links > 0;
}

CaretHolder findCaretHolder(AtspiDesktop& desktop, AtspiAccessible* focused) {
    CaretHolder found;
    AtspiAccessible* node = focused;
    std::optional<CaretState> state;
    for (int depth = 0; depth < kMaximumSearchDepth && holdsObjects(desktop, node); ++depth) {
        // Only an editor's caret is where text goes: a page's elsewhere is the reader's.
        if (depth == 0 && !hasState(readStates(desktop, node).get(), ATSPI_STATE_EDITABLE)) {
            break;
        }
        if (!state) {
            state = caretStateAsMeant(desktop, node);
        }
        if (!state || state->position() < 0) {
            break;
        }
        std::optional<EmbeddedChild> embedded = embeddedChildAt(desktop, node, state->position());
        if (!embedded) {
            break;
        }
        // A child that has neither caret nor selection of its own does not hold them: the
        // caret stands before its character, in its parent's text.
        std::optional<CaretState> inChild = caretStateAsMeant(desktop, embedded->child.get());
        if (!inChild || inChild->position() < 0) {
            break;
        }
        found.selectionGoesOn =
            found.selectionGoesOn || (state->selects() && state->end > embedded->end);
        found.element = std::move(embedded->child);
        node = found.element.get();
        state = std::move(inChild);
    }
    return found;
}

// The text after the end of a focused element's selection, in the element where that end is,
// found as findCaretHolder() finds where it starts.
std::optional<QString> textAfterSelectionEnd(AtspiDesktop& desktop, AtspiAccessible* focused) {
    GObjectPtr<AtspiAccessible> held;
    AtspiAccessible* node = focused;
    for (int depth = 0; depth < kMaximumSearchDepth; ++depth) {
        const std::optional<CaretState> state = caretStateAsMeant(desktop, node);
        if (!state || !state->selects()) {
            return std::nullopt;
        }
        const qint64 end = state->end;
        std::optional<EmbeddedChild> embedded = embeddedChildAt(desktop, node, end - 1);
        const std::optional<CaretState> inChild =
            embedded ? caretStateAsMeant(desktop, embedded->child.get()) : std::nullopt;
        if (!inChild || !inChild->selects()) {
            const std::optional<ElementText> text = readText(desktop, node);
            return text ? std::optional(text->text.mid(text->toUtf16(end))) : std::nullopt;
        }
        held = std::move(embedded->child);
        node = held.get();
    }
    return std::nullopt;
}

// The focused element among the descendants of `root`: the toolkit's own search where it has
// one, else a walk through the visible part of the tree.
GObjectPtr<AtspiAccessible> searchFocused(AtspiDesktop& desktop, AtspiAccessible* node, int depth,
                                          int& budget) {
    const int count = readChildCount(desktop, node);
    for (int index = 0; index < count && budget > 0; ++index) {
        GObjectPtr<AtspiAccessible> child = readChild(desktop, node, index);
        --budget;
        if (!child) {
            continue;
        }
        const GObjectPtr<AtspiStateSet> states = readStates(desktop, child.get());
        if (hasState(states.get(), ATSPI_STATE_FOCUSED)) {
            return child;
        }
        if (hasState(states.get(), ATSPI_STATE_SHOWING) &&
            !hasState(states.get(), ATSPI_STATE_MANAGES_DESCENDANTS) &&
            depth < kMaximumSearchDepth) {
            if (GObjectPtr<AtspiAccessible> found =
                    searchFocused(desktop, child.get(), depth + 1, budget)) {
                return found;
            }
        }
    }
    return nullptr;
}

GObjectPtr<AtspiAccessible> collectionFocused(AtspiDesktop& desktop, AtspiAccessible* root) {
    Call call(desktop, root);
    if (call.skipped()) {
        return nullptr;
    }
    GObjectPtr<AtspiCollection> collection(atspi_accessible_get_collection_iface(root));
    if (!collection) {
        return nullptr;
    }
    GObjectPtr<AtspiStateSet> focused(atspi_state_set_new(nullptr));
    atspi_state_set_add(focused.get(), ATSPI_STATE_FOCUSED);
    GObjectPtr<AtspiMatchRule> rule(atspi_match_rule_new(
        focused.get(), ATSPI_Collection_MATCH_ALL, nullptr, ATSPI_Collection_MATCH_NONE, nullptr,
        ATSPI_Collection_MATCH_NONE, nullptr, ATSPI_Collection_MATCH_NONE, FALSE));
    GArray* matches = atspi_collection_get_matches(
        collection.get(), rule.get(), ATSPI_Collection_SORT_ORDER_CANONICAL, 1, TRUE, &call.error);
    const bool answered = call.status(matches != nullptr) == AccessibilityStatus::success;
    GObjectPtr<AtspiAccessible> found;
    if (matches != nullptr) {
        for (guint index = 0; index < matches->len; ++index) {
            GObjectPtr<AtspiAccessible> match(g_array_index(matches, AtspiAccessible*, index));
            if (answered && !found) {
                found = std::move(match);
            }
        }
        g_array_free(matches, TRUE);
    }
    return found;
}

GObjectPtr<AtspiAccessible> focusedUnder(AtspiDesktop& desktop, AtspiAccessible* root) {
    if (GObjectPtr<AtspiAccessible> found = collectionFocused(desktop, root)) {
        return found;
    }
    int budget = kMaximumSearchedElements;
    return searchFocused(desktop, root, 0, budget);
}

// The application's windows; with `activeOnly`, only the active one.
std::vector<GObjectPtr<AtspiAccessible>> windowsOf(AtspiDesktop& desktop,
                                                   AtspiAccessible* application, bool activeOnly) {
    std::vector<GObjectPtr<AtspiAccessible>> windows;
    const int count = readChildCount(desktop, application);
    for (int index = 0; index < count; ++index) {
        GObjectPtr<AtspiAccessible> window = readChild(desktop, application, index);
        if (!window) {
            continue;
        }
        const GObjectPtr<AtspiStateSet> states = readStates(desktop, window.get());
        if (hasState(states.get(), ATSPI_STATE_ACTIVE) ||
            (!activeOnly && hasState(states.get(), ATSPI_STATE_SHOWING))) {
            windows.push_back(std::move(window));
        }
    }
    return windows;
}

GObjectPtr<AtspiAccessible> focusedInApplication(AtspiDesktop& desktop,
                                                 AtspiAccessible* application) {
    for (const GObjectPtr<AtspiAccessible>& window : windowsOf(desktop, application, true)) {
        if (GObjectPtr<AtspiAccessible> found = focusedUnder(desktop, window.get())) {
            return found;
        }
    }
    return nullptr;
}

// The registered applications other than this process, with their process ids.
std::vector<std::pair<GObjectPtr<AtspiAccessible>, qint64>> applications(AtspiDesktop& desktop) {
    std::vector<std::pair<GObjectPtr<AtspiAccessible>, qint64>> result;
    GObjectPtr<AtspiAccessible> root(atspi_get_desktop(0));
    if (!root) {
        return result;
    }
    const int count = readChildCount(desktop, root.get());
    for (int index = 0; index < count; ++index) {
        GObjectPtr<AtspiAccessible> application = readChild(desktop, root.get(), index);
        if (!application) {
            continue;
        }
        const std::optional<qint64> processId = readProcessId(desktop, application.get());
        if (processId && *processId != QCoreApplication::applicationPid()) {
            result.emplace_back(std::move(application), *processId);
        }
    }
    return result;
}

// Resolves an operation's editable-text interface: null with the status when the element
// cannot be edited.
GObjectPtr<AtspiEditableText> editableText(AtspiDesktop& desktop, AtspiAccessible* accessible,
                                           AccessibilityStatus& status) {
    const GObjectPtr<AtspiStateSet> states = readStates(desktop, accessible);
    if (!states) {
        status = AccessibilityStatus::failure;
        return nullptr;
    }
    if (!hasState(states.get(), ATSPI_STATE_EDITABLE)) {
        status = AccessibilityStatus::notSupported;
        return nullptr;
    }
    GObjectPtr<AtspiEditableText> editable(atspi_accessible_get_editable_text_iface(accessible));
    status = editable ? AccessibilityStatus::success : AccessibilityStatus::notSupported;
    return editable;
}

// The editable text of an element that `text` may be written into, else nothing with the
// reason in `status`.
GObjectPtr<AtspiEditableText> editableForWriting(AtspiDesktop& desktop, bool connected,
                                                 AtspiAccessible* accessible, const QString& text,
                                                 AccessibilityStatus& status) {
    if (text.contains(QChar(u'\0'))) {
        // The bus carries text as C strings: it would arrive cut short.
        status = AccessibilityStatus::notSupported;
        return nullptr;
    }
    if (!connected) {
        status = AccessibilityStatus::notEnabled;
        return nullptr;
    }
    if (isOwnProcess(desktop, accessible)) {
        status = AccessibilityStatus::notSupported;
        return nullptr;
    }
    return editableText(desktop, accessible, status);
}

GrabFocusMemory::Element rememberedElement(GObjectPtr<AtspiAccessible> accessible) {
    const QString application = busNameOf(accessible.get());
    const QString path = QString::fromUtf8(ATSPI_OBJECT(accessible.get())->path);
    return {application, path, wrap(std::move(accessible))};
}

// An element a search found focused: the focus as it is now, which the memory takes too (an
// application that joined the bus after its field took the focus never reported it).
AccessibilityElementRef foundFocused(GrabFocusMemory& memory,
                                     GObjectPtr<AtspiAccessible> accessible) {
    GrabFocusMemory::Element element = rememberedElement(std::move(accessible));
    AccessibilityElementRef ref = element.ref;
    memory.gained(std::move(element));
    return ref;
}

} // namespace

// Follows the focus as the applications report it: a field that takes the focus says so, one
// that loses it says so (GTK) or its window says it is no longer active (Qt).
struct AtspiDesktop::FocusListener {
    static constexpr const char* kEventTypes[] = {"object:state-changed:focused",
                                                  "window:deactivate"};

    explicit FocusListener(AtspiDesktop& desktop)
        : desktop(desktop), listener(atspi_event_listener_new(&receive, this, nullptr)) {
        for (const char* type : kEventTypes) {
            atspi_event_listener_register(listener.get(), type, nullptr);
        }
    }
    ~FocusListener() {
        for (const char* type : kEventTypes) {
            atspi_event_listener_deregister(listener.get(), type, nullptr);
        }
    }
    FocusListener(const FocusListener&) = delete;
    FocusListener& operator=(const FocusListener&) = delete;

    // Notes what was reported and asks nobody anything: the focus moves often, and a request
    // would hold up the main thread each time.
    static void receive(AtspiEvent* event, void* data) {
        const std::unique_ptr<AtspiEvent, void (*)(AtspiEvent*)> owned(
            event, [](AtspiEvent* done) { g_boxed_free(ATSPI_TYPE_EVENT, done); });
        if (event->source == nullptr || ATSPI_OBJECT(event->source)->path == nullptr) {
            return;
        }
        GrabFocusMemory& memory = static_cast<FocusListener*>(data)->desktop.focusMemory_;
        const auto now = GrabFocusMemory::Clock::now();
        if (g_str_has_prefix(event->type, "window:deactivate")) {
            memory.windowDeactivated(busNameOf(event->source), now);
        } else if (event->detail1 != 0) {
            memory.gained(rememberedElement(
                GObjectPtr<AtspiAccessible>(ATSPI_ACCESSIBLE(g_object_ref(event->source)))));
        } else {
            memory.lost(busNameOf(event->source),
                        QString::fromUtf8(ATSPI_OBJECT(event->source)->path), now);
        }
    }

    AtspiDesktop& desktop;
    GObjectPtr<AtspiEventListener> listener;
};

AtspiDesktop::AtspiDesktop()
    : bus_(
          kRequestTimeout, [this] { joinedBus(); }, [this] { leavingBus(); },
          [this] {
              if (busReplaced_) {
                  busReplaced_();
              }
          }) {}

AtspiDesktop::~AtspiDesktop() = default;

void AtspiDesktop::followFocus() {
    followFocusWanted_ = true;
    // Reaching the bus for the first time starts following by itself.
    if (connected() && !focusListener_) {
        startFollowingFocus();
    }
}

void AtspiDesktop::joinedBus() {
    if (followFocusWanted_ && !focusListener_) {
        startFollowingFocus();
    }
}

void AtspiDesktop::leavingBus() {
    // The listener's registrations belong to the bus that went away, and so do the elements
    // remembered.
    focusListener_.reset();
    focusMemory_ = GrabFocusMemory();
}

void AtspiDesktop::startFollowingFocus() {
    focusListener_ = std::make_unique<FocusListener>(*this);
    // A field focused before this program started reports nothing until the focus moves; the
    // search remembers it.
    searchFocusedElement();
}

void AtspiDesktop::keyboardGrabStarted() {
    // A press asks every application afresh: one that was slow a moment ago (busy with its own
    // start, on a loaded machine) may answer now, and a silence before the press must not leave
    // what the press reads unread.
    unresponsive_.clear();
    focusMemory_.grabStarted(GrabFocusMemory::Clock::now());
}

void AtspiDesktop::keyboardGrabEnded() {
    focusMemory_.grabEnded(GrabFocusMemory::Clock::now());
}

namespace {

// Whether the application behind an element has left the bus: it ended (killed, or crashed),
// and every question to it fails.
bool hasLeftTheBus(AtspiAccessible* accessible) {
    // libatspi lets go of an application once it hears that the application's connection
    // closed; until it has heard, the bus itself knows.
    const AtspiObject* object = ATSPI_OBJECT(accessible);
    if (object->app == nullptr || object->app->bus == nullptr || object->app->bus_name == nullptr) {
        return true;
    }
    const char* busName = object->app->bus_name;
    const DBusMessagePtr question(dbus_message_new_method_call(DBUS_SERVICE_DBUS, DBUS_PATH_DBUS,
                                                               DBUS_INTERFACE_DBUS, "NameHasOwner"),
                                  &dbus_message_unref);
    if (!question ||
        !dbus_message_append_args(question.get(), DBUS_TYPE_STRING, &busName, DBUS_TYPE_INVALID)) {
        return false;
    }
    DBusError error;
    dbus_error_init(&error);
    const DBusMessagePtr answer = askOnTheAccessibilityBus(question.get(), error);
    dbus_bool_t owned = TRUE;
    const bool answered = answer && dbus_message_get_args(answer.get(), &error, DBUS_TYPE_BOOLEAN,
                                                          &owned, DBUS_TYPE_INVALID);
    dbus_error_free(&error);
    // Without an answer the application is taken to be there: it is asked, and its own
    // answer tells.
    return answered && !owned;
}

} // namespace

AccessibilityElementRef AtspiDesktop::heldByGrab() {
    AccessibilityElementRef held = focusMemory_.heldByGrab(GrabFocusMemory::Clock::now());
    if (!held) {
        return nullptr;
    }
    // An application that ended reported no loss of the focus: its field is remembered still,
    // though the focus went to another window.
    if (hasLeftTheBus(accessibleOf(*held))) {
        focusMemory_.forgetFocused();
        return nullptr;
    }
    return isOwnProcess(*this, accessibleOf(*held)) ? nullptr : held;
}

AccessibilityBackend::FocusedElement AtspiDesktop::focusedElement() {
    using FocusedElement = AccessibilityBackend::FocusedElement;
    if (!connected()) {
        return {AccessibilityStatus::notEnabled, nullptr};
    }
    // Remembered first: it is what a search would find were it not for the grab, and it costs
    // no search while the hotkey's press waits for it.
    if (AccessibilityElementRef held = heldByGrab()) {
        return {AccessibilityStatus::success, caretHolderOf(std::move(held))};
    }
    FocusedElement found = searchFocusedElement();
    found.element = caretHolderOf(std::move(found.element));
    return found;
}

AccessibilityBackend::FocusedElement AtspiDesktop::searchFocusedElement() {
    const int unansweredBefore = unansweredRequests_;
    for (const auto& [application, processId] : applications(*this)) {
        if (GObjectPtr<AtspiAccessible> found = focusedInApplication(*this, application.get())) {
            return {AccessibilityStatus::success, foundFocused(focusMemory_, std::move(found))};
        }
    }
    // An application that did not answer may hold the focus.
    return {unansweredRequests_ != unansweredBefore ? AccessibilityStatus::cannotComplete
                                                    : AccessibilityStatus::noValue,
            nullptr};
}

AccessibilityElementRef AtspiDesktop::applicationFocusedElement(qint64 processId) {
    if (!connected() || processId == QCoreApplication::applicationPid()) {
        return nullptr;
    }
    if (AccessibilityElementRef held = heldByGrab();
        held && readProcessId(*this, accessibleOf(*held)) == processId) {
        return caretHolderOf(std::move(held));
    }
    for (const auto& [application, owner] : applications(*this)) {
        if (owner == processId) {
            if (GObjectPtr<AtspiAccessible> found =
                    focusedInApplication(*this, application.get())) {
                return caretHolderOf(foundFocused(focusMemory_, std::move(found)));
            }
        }
    }
    return nullptr;
}

AccessibilityElementRef AtspiDesktop::applicationFocusedWindow(qint64 processId) {
    if (!connected() || processId == QCoreApplication::applicationPid()) {
        return nullptr;
    }
    for (const auto& [application, owner] : applications(*this)) {
        if (owner != processId) {
            continue;
        }
        std::vector<GObjectPtr<AtspiAccessible>> windows =
            windowsOf(*this, application.get(), true);
        if (windows.empty()) {
            windows = windowsOf(*this, application.get(), false);
        }
        if (!windows.empty()) {
            return wrap(std::move(windows.front()));
        }
    }
    return nullptr;
}

AccessibilityElementRef AtspiDesktop::windowFocusedElement(const AccessibilityElement& window) {
    if (!connected() || isOwnProcess(*this, accessibleOf(window))) {
        return nullptr;
    }
    return caretHolderOf(wrap(focusedUnder(*this, accessibleOf(window))));
}

AccessibilityElementRef AtspiDesktop::caretHolderOf(AccessibilityElementRef focused) {
    if (!focused) {
        return focused;
    }
    AtspiAccessible* accessible = accessibleOf(*focused);
    CaretHolder holder = findCaretHolder(*this, accessible);
    if (!holder.element) {
        return focused;
    }
    return std::make_shared<AtspiElement>(holder.element.release(),
                                          ATSPI_ACCESSIBLE(g_object_ref(accessible)));
}

std::optional<QString>
AtspiDesktop::textAfterSelectionElsewhere(const AccessibilityElement& element) {
    AtspiAccessible* focused = static_cast<const AtspiElement&>(element).focusHolder();
    if (!connected() || focused == nullptr) {
        return std::nullopt;
    }
    const CaretHolder holder = findCaretHolder(*this, focused);
    if (!holder.element || !holder.selectionGoesOn ||
        !isSameObject(holder.element.get(), accessibleOf(element))) {
        return std::nullopt;
    }
    return textAfterSelectionEnd(*this, focused).value_or(QString());
}

std::optional<qint64> AtspiDesktop::processId(const AccessibilityElement& element) {
    return connected() ? readProcessId(*this, accessibleOf(element)) : std::nullopt;
}

std::optional<AccessibilityRole> AtspiDesktop::role(const AccessibilityElement& element) {
    AtspiAccessible* accessible = accessibleOf(element);
    if (!connected() || isOwnProcess(*this, accessible)) {
        return std::nullopt;
    }
    Call call(*this, accessible);
    if (call.skipped()) {
        return std::nullopt;
    }
    const AtspiRole role = atspi_accessible_get_role(accessible, &call.error);
    if (call.status(true) != AccessibilityStatus::success || role == ATSPI_ROLE_INVALID) {
        return std::nullopt;
    }
    const AccessibilityRole known = roleOf(role, nullptr);
    const GObjectPtr<AtspiStateSet> states =
        role == ATSPI_ROLE_TEXT || known == AccessibilityRole::other ? readStates(*this, accessible)
                                                                     : nullptr;
    // An element of any other kind that is editable and has text is a field all the same: a
    // web page's editable section (a mail's body, a chat's input).
    if (known == AccessibilityRole::other && hasState(states.get(), ATSPI_STATE_EDITABLE) &&
        GObjectPtr<AtspiText>(atspi_accessible_get_text_iface(accessible))) {
        return hasState(states.get(), ATSPI_STATE_SINGLE_LINE) ? AccessibilityRole::textField
                                                               : AccessibilityRole::textArea;
    }
    return roleOf(role, states.get());
}

bool AtspiDesktop::isSameElement(const AccessibilityElement& first,
                                 const AccessibilityElement& second) {
    return isSameObject(accessibleOf(first), accessibleOf(second));
}

bool AtspiDesktop::isPasswordField(const AccessibilityElement& element) {
    AtspiAccessible* accessible = accessibleOf(element);
    if (!connected() || isOwnProcess(*this, accessible)) {
        return false;
    }
    Call call(*this, accessible);
    if (call.skipped()) {
        return false;
    }
    const AtspiRole role = atspi_accessible_get_role(accessible, &call.error);
    return call.status(true) == AccessibilityStatus::success && role == ATSPI_ROLE_PASSWORD_TEXT;
}

std::optional<AccessibilityBackend::States>
AtspiDesktop::states(const AccessibilityElement& element) {
    AtspiAccessible* accessible = accessibleOf(element);
    if (!connected() || isOwnProcess(*this, accessible)) {
        return std::nullopt;
    }
    const GObjectPtr<AtspiStateSet> states = readStates(*this, accessible);
    if (!states || hasState(states.get(), ATSPI_STATE_DEFUNCT)) {
        return std::nullopt;
    }
    // A paragraph of a web editor has the focus while its editor has it.
    AtspiAccessible* focusOwner = focusOwnerOf(element);
    const GObjectPtr<AtspiStateSet> focusStates =
        focusOwner != accessible ? readStates(*this, focusOwner) : nullptr;
    if (focusOwner != accessible && !focusStates) {
        return std::nullopt;
    }
    return AccessibilityBackend::States{
        .focused = hasState(focusStates ? focusStates.get() : states.get(), ATSPI_STATE_FOCUSED),
        .editable = hasState(states.get(), ATSPI_STATE_EDITABLE) &&
                    !hasState(states.get(), ATSPI_STATE_READ_ONLY),
    };
}

std::optional<QString> AtspiDesktop::value(const AccessibilityElement& element) {
    AtspiAccessible* accessible = accessibleOf(element);
    if (!connected() || isOwnProcess(*this, accessible)) {
        return std::nullopt;
    }
    const std::optional<ElementText> text = readText(*this, accessible);
    return text ? std::optional(text->text) : std::nullopt;
}

std::optional<TextRange> AtspiDesktop::selectedTextRange(const AccessibilityElement& element) {
    AtspiAccessible* accessible = accessibleOf(element);
    if (!connected() || isOwnProcess(*this, accessible)) {
        return std::nullopt;
    }
    const std::optional<ElementText> text = readText(*this, accessible);
    const auto selection = text ? readSelection(*this, accessible, *text) : std::nullopt;
    if (!selection) {
        return std::nullopt;
    }
    const qint64 start = text->toUtf16(selection->first);
    return TextRange{start, text->toUtf16(selection->second) - start};
}

AccessibilityStatus AtspiDesktop::setSelectedText(AccessibilityElement& element,
                                                  const QString& text) {
    AtspiAccessible* accessible = accessibleOf(element);
    AccessibilityStatus status = AccessibilityStatus::success;
    const GObjectPtr<AtspiEditableText> editable =
        editableForWriting(*this, connected(), accessible, text, status);
    if (!editable) {
        return status;
    }
    const std::optional<ElementText> current = readText(*this, accessible);
    const auto selection = current ? readSelection(*this, accessible, *current) : std::nullopt;
    if (!selection) {
        return AccessibilityStatus::failure;
    }
    auto [start, end] = *selection;
    AccessibilityStatus deleteStatus = AccessibilityStatus::success;
    if (start < 0) {
        // No caret: the end of the text.
        start = end = current->lengthOf(current->text);
    }
    if (end > start) {
        // Read first: a range that does not hold the selection's text, as the toolkit counts
        // it, is not the user's selection, and nothing is deleted there.
        if (!holdsText(*this, accessible, start, end,
                       current->text.sliced(current->toUtf16(start),
                                            current->toUtf16(end) - current->toUtf16(start)))) {
            return AccessibilityStatus::noValue;
        }
        Call call(*this, accessible);
        if (call.skipped()) {
            return AccessibilityStatus::cannotComplete;
        }
        const gboolean deleted = atspi_editable_text_delete_text(
            editable.get(), static_cast<gint>(start), static_cast<gint>(end), &call.error);
        deleteStatus = call.writeStatus(deleted);
        // A deletion that ran out of time is still being applied, and the application takes
        // requests in order: the insertion follows it, or the selection would be gone with
        // nothing in its place.
        if (deleteStatus != AccessibilityStatus::success &&
            deleteStatus != AccessibilityStatus::cannotComplete) {
            return deleteStatus;
        }
    }
    Call call(*this, accessible);
    if (call.skipped()) {
        return AccessibilityStatus::cannotComplete;
    }
    const gboolean inserted = atspi_editable_text_insert_text(
        editable.get(), static_cast<gint>(start), text.toUtf8().constData(),
        current->insertionLength(text), &call.error);
    const AccessibilityStatus insertStatus = call.writeStatus(inserted);
    if (insertStatus != AccessibilityStatus::success &&
        insertStatus != AccessibilityStatus::cannotComplete) {
        // After a deletion still under way, what the field holds is not known.
        return deleteStatus == AccessibilityStatus::success ? insertStatus : deleteStatus;
    }
    // Some toolkits leave the caret where it was or send it to the end; the caret belongs
    // after what was inserted. firefox answers the insertion with success and changes nothing,
    // yet moves its caret when told: a field still as it was keeps the user's caret, so that
    // whatever delivers the text instead puts it where the user had it.
    const std::optional<ElementText> after =
        insertStatus == AccessibilityStatus::success ? readText(*this, accessible) : std::nullopt;
    if (!after || after->text != current->text) {
        atspi_text_set_caret_offset(ATSPI_TEXT(accessible),
                                    static_cast<gint>(start + current->lengthOf(text)), nullptr);
    }
    return deleteStatus == AccessibilityStatus::success ? insertStatus : deleteStatus;
}

AccessibilityStatus AtspiDesktop::setValue(AccessibilityElement& element, const QString& text) {
    AtspiAccessible* accessible = accessibleOf(element);
    AccessibilityStatus status = AccessibilityStatus::success;
    const GObjectPtr<AtspiEditableText> editable =
        editableForWriting(*this, connected(), accessible, text, status);
    if (!editable) {
        return status;
    }
    Call call(*this, accessible);
    if (call.skipped()) {
        return AccessibilityStatus::cannotComplete;
    }
    const gboolean written = atspi_editable_text_set_text_contents(
        editable.get(), text.toUtf8().constData(), &call.error);
    return call.writeStatus(written);
}

AccessibilityStatus AtspiDesktop::setSelectedTextRange(AccessibilityElement& element,
                                                       TextRange range) {
    AtspiAccessible* accessible = accessibleOf(element);
    if (!connected()) {
        return AccessibilityStatus::notEnabled;
    }
    if (isOwnProcess(*this, accessible)) {
        return AccessibilityStatus::notSupported;
    }
    const std::optional<ElementText> text = readText(*this, accessible);
    if (!text) {
        return AccessibilityStatus::notSupported;
    }
    Call call(*this, accessible);
    if (call.skipped()) {
        return AccessibilityStatus::cannotComplete;
    }
    const auto start = static_cast<gint>(text->fromUtf16(range.start));
    const auto end = static_cast<gint>(text->fromUtf16(range.start + range.length));
    gboolean done = FALSE;
    if (end <= start) {
        done = atspi_text_set_caret_offset(ATSPI_TEXT(accessible), start, &call.error);
    } else {
        const gint selections = atspi_text_get_n_selections(ATSPI_TEXT(accessible), nullptr);
        done = selections > 0
                   ? atspi_text_set_selection(ATSPI_TEXT(accessible), 0, start, end, &call.error)
                   : atspi_text_add_selection(ATSPI_TEXT(accessible), start, end, &call.error);
    }
    return call.status(done);
}

AccessibilityStatus AtspiDesktop::setFocused(AccessibilityElement& element) {
    // A paragraph of a web editor takes no focus: its editor does, and the caret is put back
    // into the paragraph afterwards.
    AtspiAccessible* accessible = focusOwnerOf(element);
    if (!connected()) {
        return AccessibilityStatus::notEnabled;
    }
    if (isOwnProcess(*this, accessible)) {
        return AccessibilityStatus::notSupported;
    }
    Call call(*this, accessible);
    if (call.skipped()) {
        return AccessibilityStatus::cannotComplete;
    }
    GObjectPtr<AtspiComponent> component(atspi_accessible_get_component_iface(accessible));
    if (!component) {
        return AccessibilityStatus::notSupported;
    }
    return call.writeStatus(atspi_component_grab_focus(component.get(), &call.error));
}

} // namespace pemroy
