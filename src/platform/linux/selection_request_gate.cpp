/*
 * Sorts the programs that ask for this process's selection into those that get the real data and
 * those that get a substitute. pasteAdmission() works out the recipient from the keyboard focus,
 * and admit() keeps that verdict along with the data and the atoms needed to answer. From then on
 * nativeEventFilter() judges requests for that selection ahead of Qt: it returns false to let Qt
 * serve the data, or has answerOther() reply and returns true. The filter judges nothing while
 * data_ is null, the state admitAll() restores.
 */
#include "platform/linux/selection_request_gate.h"

#include "platform/backend_support/paste_audience.h"
#include "platform/linux/parent_process.h"
#include "platform/linux/qt_x11_connection.h"
#include "platform/linux/x11_client_process.h"
#include "platform/linux/xcb_basics.h"

#include <QCoreApplication>

#include <array>
#include <cstring>

namespace pemroy {
namespace {

// The bit of an event's type that says another client sent it.
constexpr std::uint8_t kSentEventBit = 0x80;

// The bits of a resource id that name the client that made it.
std::uint32_t clientBits(xcb_connection_t* connection) {
    // The server gives every client the same mask, so this connection's own serves for other
    // clients' ids. With a mask of 0x001fffff, window 0x02a00007 reduces to 0x02a00000, as does
    // every other window of that client.
    return ~xcb_get_setup(connection)->resource_id_mask;
}

// The window that has the keyboard focus; std::nullopt for none (PointerRoot and None name no
// window).
std::optional<xcb_window_t> focusedWindow(xcb_connection_t* connection) {
    const XcbPtr<xcb_get_input_focus_reply_t> focus(
        xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    return focus && focus->focus > 1 ? std::optional(focus->focus) : std::nullopt;
}

std::optional<qint64> focusedProcess(xcb_connection_t* connection) {
    const std::optional<xcb_window_t> window = focusedWindow(connection);
    return window ? x11WindowProcess(connection, *window) : std::nullopt;
}

} // namespace

SelectionRequestGate::SelectionRequestGate(std::function<void(bool)> noteRequest)
    : noteRequest_(std::move(noteRequest)) {
    // The filter hears events only if the application object exists by now; otherwise Qt answers
    // every request itself.
    if (QCoreApplication* application = QCoreApplication::instance()) {
        application->installNativeEventFilter(this);
    }
}

SelectionRequestGate::~SelectionRequestGate() {
    // The application may be gone before this object is.
    if (QCoreApplication* application = QCoreApplication::instance()) {
        application->removeNativeEventFilter(this);
    }
}

std::vector<xcb_atom_t> SelectionRequestGate::atoms(xcb_connection_t* connection,
                                                    const QList<QByteArray>& names) {
    // All questions are sent before the first reply is awaited, so several unknown names cost
    // about one round trip rather than one each.
    std::vector<std::pair<QByteArray, xcb_intern_atom_cookie_t>> asked;
    for (const QByteArray& name : names) {
        if (!knownAtoms_.contains(name)) {
            asked.emplace_back(name, xcb_intern_atom(connection, 0,
                                                     static_cast<std::uint16_t>(name.size()),
                                                     name.constData()));
        }
    }
    for (const auto& [name, cookie] : asked) {
        const XcbPtr<xcb_intern_atom_reply_t> reply(
            xcb_intern_atom_reply(connection, cookie, nullptr));
        // A failed name is not remembered, so the next call asks for it again.
        if (reply) {
            knownAtoms_.insert(name, reply->atom);
        }
    }
    std::vector<xcb_atom_t> found;
    found.reserve(static_cast<std::size_t>(names.size()));
    // One entry per name, in the order given, with XCB_ATOM_NONE for a failure: admit() finds its
    // atoms by position.
    for (const QByteArray& name : names) {
        found.push_back(knownAtoms_.value(name, XCB_ATOM_NONE));
    }
    return found;
}

PasteAdmission SelectionRequestGate::pasteAdmission(std::optional<qint64> processId,
                                                    PasteboardItem shownToOthers) {
    PasteAdmission admission;
    admission.shownToOthers = std::move(shownToOthers);
    xcb_connection_t* connection = qtX11Connection();
    if (connection == nullptr) {
        // Neither recipient field is set here, which admit() takes as serving everyone.
        return admission;
    }
    const std::optional<xcb_window_t> focus = focusedWindow(connection);
    const std::optional<qint64> focused =
        focus ? x11WindowProcess(connection, *focus) : std::nullopt;
    admission.recipientProcessId = PasteAudience::recipientOf(processId, focused);
    // A program on another host: its X client is all there is to know it by.
    if (!admission.recipientProcessId && focus) {
        admission.recipientConnection = *focus & clientBits(connection);
    }
    return admission;
}

void SelectionRequestGate::admit(xcb_atom_t selection, const QMimeData* data,
                                 PasteAdmission admission) {
    // Cleared ahead of the early return, since admitAll() leaves this list alone.
    shown_.clear();
    xcb_connection_t* connection = qtX11Connection();
    if (connection == nullptr ||
        (!admission.recipientProcessId && !admission.recipientConnection)) {
        admitAll();
        return;
    }
    QList<QByteArray> names{QByteArrayLiteral("TARGETS"), QByteArrayLiteral("TIMESTAMP")};
    for (const auto& [type, bytes] : admission.shownToOthers.representations) {
        names << type.toUtf8();
    }
    const std::vector<xcb_atom_t> found = atoms(connection, names);
    targetsAtom_ = found[0];
    timestampAtom_ = found[1];
    // The first two atoms are the fixed targets, so found[2] belongs to representations[0]. The
    // bytes are copied before the admission is moved from below.
    for (std::size_t index = 2; index < found.size(); ++index) {
        shown_.emplace_back(found[index],
                            admission.shownToOthers.representations[index - 2].second);
    }
    selection_ = selection;
    data_ = data;
    admission_ = std::move(admission);
    noteRequest_(true);
}

void SelectionRequestGate::admitAll() {
    // With no data to guard, the filter passes every event on. The flag goes back to true because
    // later requests are no longer judged, and a stranger's false would otherwise stick.
    data_.clear();
    admission_ = {};
    noteRequest_(true);
}

std::optional<PasteAdmission> SelectionRequestGate::admissionOf(const QMimeData* data) const {
    // The null test comes first so that a null argument does not match an empty data_.
    if (data_.isNull() || data_.data() != data) {
        return std::nullopt;
    }
    return admission_;
}

SelectionRequestGate::Standing SelectionRequestGate::standingOf(xcb_connection_t* connection,
                                                                xcb_window_t requestor) const {
    // A requestor whose process is known is settled by process alone; the comparison of X clients
    // below is for the rest.
    if (const std::optional<qint64> process = x11WindowProcess(connection, requestor)) {
        const PasteAudience audience(admission_.recipientProcessId, &parentProcess);
        if (audience.isApplication(process)) {
            return {true, true};
        }
        // The focus asked only now: most requests are the application's.
        return {audience.serves(process, focusedProcess(connection)), false};
    }
    const std::uint32_t client = requestor & clientBits(connection);
    // An empty recipientConnection equals no client, so a recipient known by process leaves this
    // to the focus test.
    if (admission_.recipientConnection == client) {
        return {true, true};
    }
    const std::optional<xcb_window_t> focus = focusedWindow(connection);
    // The client in front is served, but its requests do not count as the application's.
    return {focus && (*focus & clientBits(connection)) == client, false};
}

bool SelectionRequestGate::nativeEventFilter(const QByteArray& eventType, void* message,
                                             qintptr* /*result*/) {
    if (data_.isNull() || eventType != "xcb_generic_event_t") {
        return false;
    }
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // A SelectionRequest is type 30 (0x1e); sent by another client it arrives as 0x9e, and masking
    // makes both equal.
    if ((event->response_type & ~kSentEventBit) != XCB_SELECTION_REQUEST) {
        return false;
    }
    const auto& request = *reinterpret_cast<const xcb_selection_request_event_t*>(event);
    xcb_connection_t* connection = qtX11Connection();
    // The time of the ownership says nothing of the data: Qt answers it to everyone.
    if (connection == nullptr || request.selection != selection_ ||
        request.target == timestampAtom_) {
        return false;
    }
    const Standing standing = standingOf(connection, request.requestor);
    // Must come before Qt goes on to serve the request, because the counting data reads this flag
    // as it hands out its bytes.
    noteRequest_(standing.application);
    if (standing.served) {
        return false;
    }
    answerOther(connection, request);
    return true;
}

void SelectionRequestGate::answerOther(xcb_connection_t* connection,
                                       const xcb_selection_request_event_t& request) {
    // A requestor that names no property is answered in one named after the target.
    const xcb_atom_t property =
        request.property != XCB_ATOM_NONE ? request.property : request.target;
    // Stays none until a property has been written, and none tells the requestor it was refused.
    xcb_atom_t answered = XCB_ATOM_NONE;
    if (request.target == targetsAtom_) {
        std::vector<xcb_atom_t> targets{targetsAtom_, timestampAtom_};
        for (const auto& [target, bytes] : shown_) {
            targets.push_back(target);
        }
        // With format 32 the length counts atoms, not bytes: one shown representation makes three.
        // The property is written before the notification goes out, as the requestor reads it on
        // being notified.
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, request.requestor, property,
                            XCB_ATOM_ATOM, 32, static_cast<std::uint32_t>(targets.size()),
                            targets.data());
        answered = property;
    }
    for (const auto& [target, bytes] : shown_) {
        if (request.target == target) {
            xcb_change_property(connection, XCB_PROP_MODE_REPLACE, request.requestor, property,
                                target, 8, static_cast<std::uint32_t>(bytes.size()),
                                bytes.constData());
            answered = property;
        }
    }
    // Any other target, MULTIPLE among them, is refused as an owner refuses one it cannot
    // convert: with no property.
    xcb_selection_notify_event_t notify{};
    notify.response_type = XCB_SELECTION_NOTIFY;
    notify.time = request.time;
    notify.requestor = request.requestor;
    notify.selection = request.selection;
    notify.target = request.target;
    notify.property = answered;
    // xcb_send_event sends 32 bytes, the size of every X event.
    std::array<char, 32> padded{};
    // The notify struct is only 24 bytes, so sending it directly would read past its end; the last
    // 8 bytes here stay zero.
    std::memcpy(padded.data(), &notify, sizeof notify);
    xcb_send_event(connection, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT, padded.data());
    // Without the flush the reply could sit in xcb's buffer while the requestor waits.
    xcb_flush(connection);
}

} // namespace pemroy
