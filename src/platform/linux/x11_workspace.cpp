/*
 * Answers which application or window has the focus on an X display, brings an application's
 * windows forward, and starts watches on a window or its client. The X queries and actions open a
 * Session from display_ and drop it on return, so no window list or atom is carried from one call
 * to the next; the watches take the connection over instead. A window leads to its process through
 * Session::processId(), and a process leads back to its windows by walking clientWindows(), whose
 * order decides which window counts as topmost. identify() then turns process and window into an
 * id and a name. Session's lookups use the connection unchecked, so isOpen() has to come first.
 */
#include "platform/linux/x11_workspace.h"

#include "platform/linux/x11_client_process.h"
#include "platform/linux/x11_keyboard_focus.h"
#include "platform/linux/x11_paste_target_watch.h"
#include "platform/linux/x11_window_watch.h"
#include "platform/linux/xcb_basics.h"
#include "platform/support/async/run_off_main_thread.h"
#include "platform/support/desktop_entry.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStandardPaths>

#include <algorithm>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace pemroy {
namespace {

// The value the first word of WM_STATE has while a window is minimised; unhide() compares against
// it.
constexpr uint32_t kIconicState = 3;
// The source field of a _NET_ACTIVE_WINDOW message: 2 stands for a pager or similar tool acting
// for the user, which window managers may honour where they hold back a request marked as coming
// from an ordinary application.
constexpr uint32_t kSourcePager = 2;

struct ConnectionCloser {
    void operator()(xcb_connection_t* connection) const { xcb_disconnect(connection); }
};
using Connection = std::unique_ptr<xcb_connection_t, ConnectionCloser>;

// One connection with the atoms and the root window it needs.
class Session {
public:
    // An empty display name becomes a null pointer, for which xcb reads the DISPLAY variable. The
    // screen number comes out of the name: ":0.1" gives 1, and root_ is then that screen's root.
    explicit Session(const QByteArray& display) {
        int screenNumber = 0;
        connection_.reset(
            xcb_connect(display.isEmpty() ? nullptr : display.constData(), &screenNumber));
        // xcb_connect returns an object even when it fails, so a null test would not notice. The
        // reset frees that object and leaves the null that isOpen() looks for.
        if (xcb_connection_has_error(connection_.get()) != 0) {
            connection_.reset();
            return;
        }
        root_ = rootWindowOfScreen(connection_.get(), screenNumber);
    }

    bool isOpen() const { return connection_ != nullptr && root_ != XCB_WINDOW_NONE; }
    X11KeyboardFocus keyboardFocus() const { return {connection(), root()}; }
    xcb_connection_t* connection() const { return connection_.get(); }
    xcb_window_t root() const { return root_; }
    // Hands the connection over to the caller, who closes it; the session is closed after.
    xcb_connection_t* releaseConnection() {
        // Clearing the root makes isOpen() false from here on. A caller that needs the root has to
        // read it before the release.
        root_ = XCB_WINDOW_NONE;
        return connection_.release();
    }

    // Asked of the server once per name: lookups walk every client window.
    xcb_atom_t atom(const char* name) const {
        const QByteArray key(name);
        if (const auto known = atoms_.constFind(key); known != atoms_.constEnd()) {
            return *known;
        }
        // The 1 asks for existing atoms only: a name no client has interned gives XCB_ATOM_NONE
        // rather than a new atom. That answer is cached as well, as is a failed reply, so a name
        // first interned later stays unknown to this session.
        const XcbPtr<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
            connection(), xcb_intern_atom(connection(), 1, std::strlen(name), name), nullptr));
        const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
        atoms_.insert(key, atom);
        return atom;
    }

    // Reads a property from its start, at most 4096 units of four bytes (16 KiB); a longer value
    // arrives cut off there. Null stands alike for an unknown atom, a failed request and a
    // property the window lacks.
    XcbPtr<xcb_get_property_reply_t> property(xcb_window_t window, xcb_atom_t property,
                                              xcb_atom_t type = XCB_ATOM_ANY) const {
        if (property == XCB_ATOM_NONE) {
            return nullptr;
        }
        XcbPtr<xcb_get_property_reply_t> reply(xcb_get_property_reply(
            connection(), xcb_get_property(connection(), 0, window, property, type, 0, 4096),
            nullptr));
        // A missing property is no error to the server: it answers with type None and no data,
        // which is turned into null here so that callers need one test.
        if (reply && reply->type == XCB_ATOM_NONE) {
            return nullptr;
        }
        return reply;
    }

    // Reads any property of 32-bit items, atom and window lists included, since the type is not
    // compared. The length comes in bytes: 12 bytes make three values. The values are copied
    // because the reply is freed on return.
    std::vector<uint32_t> cardinals(xcb_window_t window, const char* name) const {
        const auto reply = property(window, atom(name));
        if (!reply || reply->format != 32) {
            return {};
        }
        const auto* values = static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
        return {values, values + xcb_get_property_value_length(reply.get()) / 4};
    }

    // Copies the raw bytes without decoding them; the caller has to know the encoding. The
    // parameter hides the method of the same name, hence the this->.
    QByteArray bytes(xcb_window_t window, xcb_atom_t property) const {
        const auto reply = this->property(window, property);
        if (!reply || reply->format != 8) {
            return {};
        }
        return QByteArray(static_cast<const char*>(xcb_get_property_value(reply.get())),
                          xcb_get_property_value_length(reply.get()));
    }

    // The local process that made the window, where it can be told.
    std::optional<qint64> processId(xcb_window_t window) const {
        return x11WindowProcess(connection(), window);
    }

    // The server lists children from the bottom of the stack to the top, an order clientWindows()
    // passes on.
    std::vector<xcb_window_t> children(xcb_window_t window) const {
        const XcbPtr<xcb_query_tree_reply_t> reply(
            xcb_query_tree_reply(connection(), xcb_query_tree(connection(), window), nullptr));
        if (!reply) {
            return {};
        }
        const xcb_window_t* list = xcb_query_tree_children(reply.get());
        return {list, list + xcb_query_tree_children_length(reply.get())};
    }

    // A name nobody has interned gives XCB_ATOM_NONE, which a list of real atoms does not hold, so
    // the answer is false. Without the _NET_SUPPORTED property the list is empty and the answer is
    // false too.
    bool windowManagerSupports(const char* name) const {
        const xcb_atom_t wanted = atom(name);
        for (const uint32_t supported : cardinals(root(), "_NET_SUPPORTED")) {
            if (supported == wanted) {
                return true;
            }
        }
        return false;
    }

    // Top-level application windows, bottom of the stack first: the window manager's list,
    // else the root's children that show and have a local process.
    std::vector<xcb_window_t> clientWindows() const {
        std::vector<uint32_t> managed = cardinals(root(), "_NET_CLIENT_LIST_STACKING");
        // The second list is ordered by when windows were first mapped, oldest first, not by
        // stacking. Where it is used, the last entry is the newest window rather than the topmost.
        if (managed.empty()) {
            managed = cardinals(root(), "_NET_CLIENT_LIST");
        }
        if (!managed.empty()) {
            return {managed.begin(), managed.end()};
        }
        std::vector<xcb_window_t> windows;
        for (const xcb_window_t child : children(root())) {
            // Viewability is tested first, which spares hidden children the process lookup.
            if (isViewable(child) && processId(child)) {
                windows.push_back(child);
            }
        }
        return windows;
    }

    // Keeps the order of clientWindows(), on which callers rely when they take back() as the
    // topmost window. A window whose process is unknown matches no id. The walk looks up the
    // process of each client window, so its cost grows with the windows on the display.
    std::vector<xcb_window_t> windowsOf(qint64 processId) const {
        std::vector<xcb_window_t> windows;
        for (const xcb_window_t window : clientWindows()) {
            if (this->processId(window) == processId) {
                windows.push_back(window);
            }
        }
        return windows;
    }

    // Viewable means that the window and all its ancestors are mapped. A window that has gone
    // meanwhile gives no reply and counts as not viewable.
    bool isViewable(xcb_window_t window) const {
        const XcbPtr<xcb_get_window_attributes_reply_t> reply(xcb_get_window_attributes_reply(
            connection(), xcb_get_window_attributes(connection(), window), nullptr));
        return reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
    }

private:
    Connection connection_;
    xcb_window_t root_ = XCB_WINDOW_NONE;
    // Mutable so that const lookups can fill it. An atom keeps its value as long as the server
    // runs, so entries need no refresh within a session.
    mutable QHash<QByteArray, xcb_atom_t> atoms_;
};

// Looks the id up as a file name in the standard application directories: "editor" is sought as
// "editor.desktop". An empty result, for a missing or unreadable file or one without a name, makes
// identify() fall back to the window class.
QString desktopFileName(const QString& desktopId) {
    const QString path = QStandardPaths::locate(QStandardPaths::ApplicationsLocation,
                                                desktopId + QStringLiteral(".desktop"));
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return desktopEntryKeys(QString::fromUtf8(file.readAll())).value(QStringLiteral("Name"));
}

// The desktop file the process was launched from, when its launcher said so.
QString launchedDesktopId(qint64 processId) {
    // The kernel shows here the environment the process was started with, as NUL-separated
    // entries. Reading it takes permission, so another user's process usually ends in the empty
    // result.
    QFile environ(QStringLiteral("/proc/%1/environ").arg(processId));
    if (!environ.open(QIODevice::ReadOnly)) {
        return {};
    }
    for (const QByteArray& entry : environ.readAll().split('\0')) {
        // The prefix is 26 characters long, so mid(26) is the path. completeBaseName() drops just
        // the last suffix: "/usr/share/applications/org.example.Editor.desktop" gives
        // "org.example.Editor", where baseName() would stop at "org".
        if (entry.startsWith("GIO_LAUNCHED_DESKTOP_FILE=")) {
            return QFileInfo(QString::fromUtf8(entry.mid(26))).completeBaseName();
        }
    }
    return {};
}

// The kernel cuts this name to 15 characters and ends it with a newline, which trimmed() removes.
QString processName(qint64 processId) {
    QFile comm(QStringLiteral("/proc/%1/comm").arg(processId));
    return comm.open(QIODevice::ReadOnly) ? QString::fromUtf8(comm.readAll()).trimmed() : QString();
}

// Goes from the most exact source to the least. The id is what the window declares, else the
// desktop file it was launched from, else the window class. The name is the desktop entry's, else
// the class, else the process name. With XCB_WINDOW_NONE the session is never touched, so it may
// be closed.
RunningApplication identify(const Session& session, qint64 processId, xcb_window_t window) {
    QString desktopId;
    QString windowClass;
    if (window != XCB_WINDOW_NONE) {
        desktopId = QString::fromUtf8(session.bytes(window, session.atom("_GTK_APPLICATION_ID")));
        if (desktopId.isEmpty()) {
            desktopId =
                QString::fromUtf8(session.bytes(window, session.atom("_KDE_NET_WM_DESKTOP_FILE")));
        }
        // WM_CLASS holds the instance name and the class name, each ending in NUL.
        const QList<QByteArray> names = session.bytes(window, XCB_ATOM_WM_CLASS).split('\0');
        // "editor\0Editor\0" splits into "editor", "Editor" and an empty piece, so index 1 is the
        // class. A missing property splits into a single empty piece, hence the size test.
        windowClass = names.size() > 1 ? QString::fromUtf8(names.at(1)) : QString();
    }
    if (desktopId.isEmpty()) {
        desktopId = launchedDesktopId(processId);
    }
    RunningApplication application;
    application.processId = processId;
    application.bundleIdentifier = desktopId.isEmpty() ? windowClass : desktopId;
    application.localizedName = desktopId.isEmpty() ? QString() : desktopFileName(desktopId);
    if (application.localizedName.isEmpty()) {
        application.localizedName = windowClass.isEmpty() ? processName(processId) : windowClass;
    }
    return application;
}

// The window's title, as its title bar shows it; empty when it has none.
QString windowTitle(const Session& session, xcb_window_t window) {
    const QByteArray title = session.bytes(window, session.atom("_NET_WM_NAME"));
    if (!title.isEmpty()) {
        return QString::fromUtf8(title);
    }
    // The older property is decoded as Latin-1, the encoding of its STRING type, while
    // _NET_WM_NAME is UTF-8 by definition.
    return QString::fromLatin1(session.bytes(window, XCB_ATOM_WM_NAME));
}

// The application of a top-level window, where its local process is known.
std::optional<RunningApplication> applicationOf(const Session& session, xcb_window_t window) {
    // No window is passed on as no application, so frontmostApplication() can hand over the result
    // of its focus lookup unchecked.
    if (window == XCB_WINDOW_NONE) {
        return std::nullopt;
    }
    const std::optional<qint64> processId = session.processId(window);
    if (!processId) {
        return std::nullopt;
    }
    return identify(session, *processId, window);
}

} // namespace

X11Workspace::X11Workspace(QByteArray display) : display_(std::move(display)) {}

qint64 X11Workspace::currentProcessId() {
    return QCoreApplication::applicationPid();
}

std::optional<RunningApplication> X11Workspace::frontmostApplication() {
    const Session session(display_);
    if (!session.isOpen()) {
        return std::nullopt;
    }
    const X11KeyboardFocus focus = session.keyboardFocus();
    return applicationOf(session, focus.topLevelWindow(focus.activeWindow()));
}

std::optional<TargetWindow> X11Workspace::focusedWindow() {
    const Session session(display_);
    const xcb_window_t window =
        session.isOpen() ? session.keyboardFocus().keyboardWindow() : xcb_window_t{XCB_WINDOW_NONE};
    if (window == XCB_WINDOW_NONE) {
        return std::nullopt;
    }
    TargetWindow target;
    target.window = window;
    // The process may stay unknown, for instance for a remote client; the window is still returned
    // as a target.
    target.processId = session.processId(window);
    target.name = windowTitle(session, window);
    if (target.name.isEmpty()) {
        if (const std::optional<RunningApplication> application = applicationOf(session, window)) {
            target.name = application->localizedName;
        }
    }
    return target;
}

// Asks for the focus anew and compares it with the same kind of window that focusedWindow()
// stores. The test for XCB_WINDOW_NONE keeps an empty target from matching a display where no
// window has the focus.
bool X11Workspace::hasKeyboardFocus(const TargetWindow& window) {
    const Session session(display_);
    return session.isOpen() && window.window != XCB_WINDOW_NONE &&
           session.keyboardFocus().keyboardWindow() == xcb_window_t(window.window);
}

std::optional<RunningApplication> X11Workspace::runningApplication(qint64 processId) {
    const Session session(display_);
    if (session.isOpen()) {
        const std::vector<xcb_window_t> windows = session.windowsOf(processId);
        if (!windows.empty()) {
            // The last window is the topmost one when the list is in stacking order, and it speaks
            // for the whole process.
            return identify(session, processId, windows.back());
        }
    }
    // Reached for a process without windows and also when the display cannot be opened. A
    // directory in /proc then shows that the process exists.
    if (processId <= 0 || !QFileInfo::exists(QStringLiteral("/proc/%1").arg(processId))) {
        return std::nullopt;
    }
    return identify(session, processId, XCB_WINDOW_NONE);
}

// True means that at least one window was asked to come back, not that it is already shown; the
// window manager acts on the request later.
bool X11Workspace::unhide(qint64 processId) {
    const Session session(display_);
    if (!session.isOpen()) {
        return false;
    }
    const xcb_atom_t wmState = session.atom("WM_STATE");
    bool asked = false;
    for (const xcb_window_t window : session.windowsOf(processId)) {
        const auto state = session.property(window, wmState);
        // The order matters: format and length are checked before the first word is read, since
        // the property may be missing, empty or of another format.
        if (state && state->format == 32 && xcb_get_property_value_length(state.get()) >= 4 &&
            *static_cast<const uint32_t*>(xcb_get_property_value(state.get())) == kIconicState) {
            // Mapping an iconic window asks the window manager to bring it back.
            xcb_map_window(session.connection(), window);
            asked = true;
        }
    }
    // xcb buffers requests, and the connection closes on return, so they have to be sent now.
    xcb_flush(session.connection());
    return asked;
}

bool X11Workspace::activate(qint64 processId) {
    const Session session(display_);
    if (!session.isOpen()) {
        return false;
    }
    const bool managed = session.windowManagerSupports("_NET_ACTIVE_WINDOW");
    std::vector<xcb_window_t> windows;
    for (const xcb_window_t window : session.windowsOf(processId)) {
        // A window manager also restores minimised windows; without one only mapped windows
        // can take the focus.
        if (managed || session.isViewable(window)) {
            windows.push_back(window);
        }
    }
    if (windows.empty()) {
        return false;
    }
    if (managed) {
        // Bottom of the stack first, so the application's topmost window ends up active.
        const xcb_atom_t activeAtom = session.atom("_NET_ACTIVE_WINDOW");
        for (const xcb_window_t window : windows) {
            // The zeroed fields count too: data32[2] is the requestor's own active window, where 0
            // means none.
            xcb_client_message_event_t event{};
            event.response_type = XCB_CLIENT_MESSAGE;
            event.format = 32;
            event.window = window;
            event.type = activeAtom;
            event.data.data32[0] = kSourcePager;
            event.data.data32[1] = XCB_CURRENT_TIME;
            xcb_send_event(session.connection(), 0, session.root(),
                           XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT |
                               XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                           reinterpret_cast<const char*>(&event));
        }
    } else {
        // No window manager: raise the windows and give the top one the keyboard focus.
        const uint32_t above = XCB_STACK_MODE_ABOVE;
        // Raising from bottom to top keeps the windows' order among themselves: A, B, C raised in
        // turn end with C above B above A.
        for (const xcb_window_t window : windows) {
            xcb_configure_window(session.connection(), window, XCB_CONFIG_WINDOW_STACK_MODE,
                                 &above);
        }
        // The server refuses the focus to a window that is not viewable, which is why such windows
        // were left out above. If this one is later unmapped, the focus goes to its parent.
        xcb_set_input_focus(session.connection(), XCB_INPUT_FOCUS_PARENT, windows.back(),
                            XCB_CURRENT_TIME);
    }
    // Waiting for any reply forces the buffered requests out and shows that the server has
    // processed them before the connection closes. True therefore means delivered; a window
    // manager may still decline or act later.
    const XcbPtr<xcb_get_input_focus_reply_t> sync(xcb_get_input_focus_reply(
        session.connection(), xcb_get_input_focus(session.connection()), nullptr));
    return sync != nullptr;
}

bool X11Workspace::activeWindowOwnsPrimarySelection() {
    const Session session(display_);
    if (!session.isOpen()) {
        return false;
    }
    const xcb_window_t active = session.keyboardFocus().activeWindow();
    const XcbPtr<xcb_get_selection_owner_reply_t> reply(xcb_get_selection_owner_reply(
        session.connection(), xcb_get_selection_owner(session.connection(), XCB_ATOM_PRIMARY),
        nullptr));
    // Without this test a missing owner and a missing active window would both be 0 and compare
    // equal below.
    if (active == XCB_WINDOW_NONE || !reply || reply->owner == XCB_WINDOW_NONE) {
        return false;
    }
    // Toolkits own the selection with a window of their own: a widget's inside the active one
    // (xterm), or a hidden one (Qt). Every window a program makes carries the id base of its
    // connection to the server, which tells its windows from everyone else's.
    const uint32_t clientBits = ~xcb_get_setup(session.connection())->resource_id_mask;
    // The two may be the same window or belong to different clients; a match with either is
    // enough.
    for (const xcb_window_t window : {active, session.keyboardFocus().topLevelWindow(active)}) {
        // With a mask of 0x001fffff the client bits are 0xffe00000: windows 0x03a00007 and
        // 0x03a00042 both reduce to 0x03a00000 and share a client, while 0x04000001 reduces to
        // 0x04000000 and does not.
        if ((window & clientBits) == (reply->owner & clientBits)) {
            return true;
        }
    }
    return false;
}

namespace {

// Watches the client of `window` over a connection of its own; null when none opens.
std::unique_ptr<PasteTargetWatch> watchClient(const QByteArray& display, xcb_window_t window) {
    Session session(display);
    if (!session.isOpen()) {
        return nullptr;
    }
    // Read before the connection is released, which resets the session's root.
    const xcb_window_t root = session.root();
    return X11PasteTargetWatch::start(session.releaseConnection(), root, window);
}

} // namespace

QCoro::Task<std::unique_ptr<WindowWatch>> X11Workspace::watchWindow(TargetWindow target) {
    // Holds copies of the display name and the window instead of this, because it runs off the
    // main thread while the coroutine is suspended. Connecting and taking the first picture both
    // block, so they happen in here.
    const auto start = [display = display_,
                        window = xcb_window_t(target.window)]() -> std::unique_ptr<WindowWatch> {
        Session session(display);
        if (!session.isOpen() || window == XCB_WINDOW_NONE) {
            return nullptr;
        }
        // A picture is of the window as it has drawn itself with the focus: once the
        // application has handled the focus it got back (from the hotkey's grab, from another
        // window), which its answer to a ping sent then tells.
        X11WindowWatch::UntilHandled untilHandled = [display, window] {
            // The ping needs a second connection, as the session's own goes to the window watch.
            // Sleeping is fine on this thread. The wait ends at kFocusDrawnLimit for an
            // application that does not answer, and is skipped when no ping can be started.
            if (const std::unique_ptr<PasteTargetWatch> ping = watchClient(display, window)) {
                ping->ask();
                QElapsedTimer waited;
                waited.start();
                while (ping->answered() == false && waited.elapsed() < kFocusDrawnLimit.count()) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
            }
        };
        const xcb_window_t root = session.root();
        return X11WindowWatch::start(session.releaseConnection(), root, window,
                                     std::move(untilHandled));
    };
    co_return co_await runOffMainThread(start);
}

// This session serves just to find the focused window and closes on return; watchClient() opens
// another connection for the watch to keep. Null when the display cannot be opened or no window
// has the focus.
std::unique_ptr<PasteTargetWatch> X11Workspace::watchPasteTarget() {
    Session session(display_);
    const xcb_window_t window =
        session.isOpen() ? session.keyboardFocus().keyboardWindow() : xcb_window_t{XCB_WINDOW_NONE};
    return window != XCB_WINDOW_NONE ? watchClient(display_, window) : nullptr;
}

} // namespace pemroy
