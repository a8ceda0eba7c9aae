#include "platform/linux/selection_request_gate.h"

#include "platform/linux/qt_x11_connection.h"
#include "platform/linux/xcb_basics.h"

#include <QCoreApplication>

#include <algorithm>
#include <array>
#include <cstring>

namespace pemroy {
namespace {

// The bit of an event's type that says another client sent it.
constexpr std::uint8_t kSentEventBit = 0x80;

// The 32-bit values of a window property; empty when it has none.
std::vector<std::uint32_t> cardinals(xcb_connection_t* connection,
                                     xcb_get_property_cookie_t cookie) {
    const XcbPtr<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(connection, cookie, nullptr));
    if (!reply || reply->format != 32) {
        return {};
    }
    const auto* values = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
    return {values, values + xcb_get_property_value_length(reply.get()) / 4};
}

// The top-level windows of each screen: the window manager's list of its clients, else the
// root's children (without one, the applications' windows are those).
std::vector<xcb_window_t> topLevelWindows(xcb_connection_t* connection, xcb_atom_t clientList) {
    std::vector<xcb_window_t> windows;
    for (xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
         screens.rem > 0; xcb_screen_next(&screens)) {
        const xcb_window_t root = screens.data->root;
        std::vector<std::uint32_t> listed =
            cardinals(connection,
                      xcb_get_property(connection, 0, root, clientList, XCB_ATOM_WINDOW, 0, 4096));
        if (listed.empty()) {
            const XcbPtr<xcb_query_tree_reply_t> tree(
                xcb_query_tree_reply(connection, xcb_query_tree(connection, root), nullptr));
            if (tree) {
                const xcb_window_t* children = xcb_query_tree_children(tree.get());
                listed.assign(children, children + xcb_query_tree_children_length(tree.get()));
            }
        }
        windows.insert(windows.end(), listed.begin(), listed.end());
    }
    return windows;
}

// The bits of a resource id that name the client that made it.
std::uint32_t clientBits(xcb_connection_t* connection) {
    return ~xcb_get_setup(connection)->resource_id_mask;
}

} // namespace

SelectionRequestGate::SelectionRequestGate() {
    if (QCoreApplication* application = QCoreApplication::instance()) {
        application->installNativeEventFilter(this);
    }
}

SelectionRequestGate::~SelectionRequestGate() {
    if (QCoreApplication* application = QCoreApplication::instance()) {
        application->removeNativeEventFilter(this);
    }
}

std::vector<xcb_atom_t> SelectionRequestGate::atoms(xcb_connection_t* connection,
                                                    const QList<QByteArray>& names) {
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
        if (reply) {
            knownAtoms_.insert(name, reply->atom);
        }
    }
    std::vector<xcb_atom_t> found;
    found.reserve(static_cast<std::size_t>(names.size()));
    for (const QByteArray& name : names) {
        found.push_back(knownAtoms_.value(name, XCB_ATOM_NONE));
    }
    return found;
}

std::vector<std::uint32_t> SelectionRequestGate::pasteRecipients(std::optional<qint64> processId) {
    xcb_connection_t* connection = qtX11Connection();
    if (connection == nullptr) {
        return {};
    }
    const std::uint32_t bits = clientBits(connection);
    std::vector<std::uint32_t> clients;
    const auto add = [&clients, bits](xcb_window_t window) {
        const std::uint32_t client = window & bits;
        if (std::find(clients.begin(), clients.end(), client) == clients.end()) {
            clients.push_back(client);
        }
    };
    const xcb_get_input_focus_cookie_t focusCookie = xcb_get_input_focus(connection);
    std::vector<xcb_window_t> windows;
    xcb_atom_t pidAtom = XCB_ATOM_NONE;
    if (processId && *processId > 0) {
        const std::vector<xcb_atom_t> names = atoms(
            connection, {QByteArrayLiteral("_NET_WM_PID"), QByteArrayLiteral("_NET_CLIENT_LIST")});
        pidAtom = names[0];
        windows = topLevelWindows(connection, names[1]);
    }
    // Asked all at once: one round trip to the server, however many windows there are.
    std::vector<xcb_get_property_cookie_t> cookies;
    cookies.reserve(windows.size());
    for (const xcb_window_t window : windows) {
        cookies.push_back(
            xcb_get_property(connection, 0, window, pidAtom, XCB_ATOM_CARDINAL, 0, 1));
    }
    const XcbPtr<xcb_get_input_focus_reply_t> focus(
        xcb_get_input_focus_reply(connection, focusCookie, nullptr));
    // PointerRoot (1) and None (0) name no window.
    if (focus && focus->focus > 1) {
        add(focus->focus);
    }
    for (std::size_t index = 0; index < windows.size(); ++index) {
        const std::vector<std::uint32_t> pid = cardinals(connection, cookies[index]);
        if (!pid.empty() && qint64(pid.front()) == *processId) {
            add(windows[index]);
        }
    }
    return clients;
}

void SelectionRequestGate::admit(xcb_atom_t selection, const QMimeData* data, Admission admission) {
    shown_.clear();
    xcb_connection_t* connection = qtX11Connection();
    if (connection == nullptr || admission.clients.empty()) {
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
    for (std::size_t index = 2; index < found.size(); ++index) {
        shown_.emplace_back(found[index],
                            admission.shownToOthers.representations[index - 2].second);
    }
    selection_ = selection;
    data_ = data;
    clients_ = std::move(admission.clients);
}

void SelectionRequestGate::admitAll() {
    data_.clear();
    clients_.clear();
}

bool SelectionRequestGate::admits(xcb_connection_t* connection, xcb_window_t requestor) const {
    const std::uint32_t client = requestor & clientBits(connection);
    if (std::find(clients_.begin(), clients_.end(), client) != clients_.end()) {
        return true;
    }
    // The text may wait for the user to paste it elsewhere: whatever application has the
    // keyboard focus when it asks is the user's choice. A clipboard manager asks from behind.
    const XcbPtr<xcb_get_input_focus_reply_t> focus(
        xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    return focus && focus->focus > 1 && (focus->focus & clientBits(connection)) == client;
}

bool SelectionRequestGate::nativeEventFilter(const QByteArray& eventType, void* message,
                                             qintptr* /*result*/) {
    if (data_.isNull() || clients_.empty() || eventType != "xcb_generic_event_t") {
        return false;
    }
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & ~kSentEventBit) != XCB_SELECTION_REQUEST) {
        return false;
    }
    const auto& request = *reinterpret_cast<const xcb_selection_request_event_t*>(event);
    xcb_connection_t* connection = qtX11Connection();
    // The time of the ownership says nothing of the data: Qt answers it to everyone.
    if (connection == nullptr || request.selection != selection_ ||
        request.target == timestampAtom_ || admits(connection, request.requestor)) {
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
    xcb_atom_t answered = XCB_ATOM_NONE;
    if (request.target == targetsAtom_) {
        std::vector<xcb_atom_t> targets{targetsAtom_, timestampAtom_};
        for (const auto& [target, bytes] : shown_) {
            targets.push_back(target);
        }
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
    std::memcpy(padded.data(), &notify, sizeof notify);
    xcb_send_event(connection, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT, padded.data());
    xcb_flush(connection);
}

} // namespace pemroy
