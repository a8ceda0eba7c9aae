#include "platform/linux/x11_window_watch.h"

#include "platform/linux/xcb_basics.h"
#include "platform/support/async/run_off_main_thread.h"

#include <QBitArray>
#include <QElapsedTimer>
#include <QSize>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace pemroy {
namespace {

int bitsPerPixel(xcb_connection_t* connection, uint8_t depth) {
    const xcb_setup_t* setup = xcb_get_setup(connection);
    for (xcb_format_iterator_t formats = xcb_setup_pixmap_formats_iterator(setup); formats.rem > 0;
         xcb_format_next(&formats)) {
        if (formats.data->depth == depth) {
            return formats.data->bits_per_pixel;
        }
    }
    return 32;
}

// Which bytes of a pixel of `bytesPerPixel` bytes hold a colour of `depth` bits: the low-order
// ones, first or last as the server orders an image's bytes.
quint8 colourBytesOf(xcb_connection_t* connection, uint8_t depth, int bytesPerPixel) {
    const int used = std::clamp((int{depth} + 7) / 8, 1, bytesPerPixel);
    const auto low = quint8((1U << used) - 1U);
    const bool lowFirst = xcb_get_setup(connection)->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST;
    return lowFirst ? low : quint8(low << (bytesPerPixel - used));
}

// Whether a compositing manager runs on the screen of `root`: it keeps every window's own
// picture, so that what stands over a window does not show in it.
bool isComposited(xcb_connection_t* connection, xcb_window_t root) {
    const int screen = screenNumberOfRoot(connection, root);
    return screen >= 0 && selectionHasOwner(connection, compositingSelection(connection, screen));
}

// The child of the root that holds `window` (a window manager's frame, where there is one), or
// the window itself; XCB_WINDOW_NONE when it is gone.
xcb_window_t topLevelOf(xcb_connection_t* connection, xcb_window_t root, xcb_window_t window) {
    // Deeper than any window manager nests a program's window.
    constexpr int kMostLevels = 16;
    for (int level = 0; level < kMostLevels && window != XCB_WINDOW_NONE; ++level) {
        const xcb_window_t parent = parentWindow(connection, window);
        if (parent == root) {
            return window;
        }
        window = parent;
    }
    return XCB_WINDOW_NONE;
}

// The parts of `area` (in the root's coordinates) that windows stacked above `topLevel` stand
// over: an always-on-top window, a notification, a dock. Without a compositing manager the
// screen shows those there, and so does a picture of the window.
std::vector<QRect> partsUnderOthers(xcb_connection_t* connection, xcb_window_t root,
                                    xcb_window_t topLevel, const QRect& area) {
    const XcbPtr<xcb_query_tree_reply_t> tree(
        xcb_query_tree_reply(connection, xcb_query_tree(connection, root), nullptr));
    if (!tree) {
        return {};
    }
    // Bottom to top.
    const xcb_window_t* const children = xcb_query_tree_children(tree.get());
    const int count = xcb_query_tree_children_length(tree.get());
    const int below = int(std::find(children, children + count, topLevel) - children);
    std::vector<xcb_get_window_attributes_cookie_t> attributesAsked;
    std::vector<xcb_get_geometry_cookie_t> geometryAsked;
    for (int index = below + 1; index < count; ++index) {
        attributesAsked.push_back(xcb_get_window_attributes(connection, children[index]));
        geometryAsked.push_back(xcb_get_geometry(connection, children[index]));
    }
    std::vector<QRect> parts;
    for (std::size_t index = 0; index < attributesAsked.size(); ++index) {
        const XcbPtr<xcb_get_window_attributes_reply_t> attributes(
            xcb_get_window_attributes_reply(connection, attributesAsked[index], nullptr));
        const XcbPtr<xcb_get_geometry_reply_t> geometry(
            xcb_get_geometry_reply(connection, geometryAsked[index], nullptr));
        if (!attributes || !geometry || attributes->map_state != XCB_MAP_STATE_VIEWABLE ||
            attributes->_class == XCB_WINDOW_CLASS_INPUT_ONLY) {
            continue;
        }
        const int border = 2 * geometry->border_width;
        const QRect part =
            QRect(geometry->x, geometry->y, geometry->width + border, geometry->height + border) &
            area;
        if (!part.isEmpty()) {
            parts.push_back(part);
        }
    }
    return parts;
}

// The part of the window that is on the screen, as the screen shows it, with what stands over
// it there marked hidden where `topLevel` (the root's child that holds it) is given: without a
// compositing manager.
std::optional<WindowPicture> pictureOf(xcb_connection_t* connection, xcb_window_t root,
                                       xcb_window_t window, xcb_window_t topLevel) {
    // Asked together, answered in one round trip.
    const xcb_get_window_attributes_cookie_t attributesAsked =
        xcb_get_window_attributes(connection, window);
    const xcb_get_geometry_cookie_t geometryAsked = xcb_get_geometry(connection, window);
    const xcb_get_geometry_cookie_t screenAsked = xcb_get_geometry(connection, root);
    const xcb_translate_coordinates_cookie_t originAsked =
        xcb_translate_coordinates(connection, window, root, 0, 0);
    const XcbPtr<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(connection, attributesAsked, nullptr));
    const XcbPtr<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(connection, geometryAsked, nullptr));
    const XcbPtr<xcb_get_geometry_reply_t> screen(
        xcb_get_geometry_reply(connection, screenAsked, nullptr));
    const XcbPtr<xcb_translate_coordinates_reply_t> origin(
        xcb_translate_coordinates_reply(connection, originAsked, nullptr));
    if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE || !geometry || !screen ||
        !origin) {
        return std::nullopt;
    }
    // The server gives no picture of a window that reaches past the screen's edges.
    const int left = std::max(0, -int{origin->dst_x});
    const int top = std::max(0, -int{origin->dst_y});
    const int right = std::min(int{geometry->width}, int{screen->width} - origin->dst_x);
    const int bottom = std::min(int{geometry->height}, int{screen->height} - origin->dst_y);
    if (right <= left || bottom <= top) {
        return std::nullopt;
    }
    const XcbPtr<xcb_get_image_reply_t> image(xcb_get_image_reply(
        connection,
        xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, window, int16_t(left), int16_t(top),
                      uint16_t(right - left), uint16_t(bottom - top), ~0U),
        nullptr));
    if (!image) {
        return std::nullopt;
    }
    WindowPicture picture;
    picture.window = window;
    picture.left = left;
    picture.top = top;
    picture.width = right - left;
    picture.height = bottom - top;
    picture.bytesPerPixel = std::max(1, bitsPerPixel(connection, image->depth) / 8);
    picture.colourBytes = colourBytesOf(connection, image->depth, picture.bytesPerPixel);
    const int length = xcb_get_image_data_length(image.get());
    picture.bytesPerLine = length / picture.height;
    picture.pixels =
        QByteArray(reinterpret_cast<const char*>(xcb_get_image_data(image.get())), length);
    if (topLevel != XCB_WINDOW_NONE) {
        const QPoint corner(origin->dst_x + left, origin->dst_y + top);
        for (const QRect& part : partsUnderOthers(
                 connection, root, topLevel, QRect(corner, QSize(picture.width, picture.height)))) {
            picture.hidden.push_back(part.translated(-corner));
        }
    }
    return picture;
}

struct WatchConnectionCloser {
    void operator()(xcb_connection_t* connection) const { xcb_disconnect(connection); }
};

// When a window let settle counts as standing still.
enum class Settling {
    // For the first picture: once it drew nothing new for a settle interval, or keeps drawing
    // the same few pixels over (a focus ring's transition, a blinking caret), which then count
    // for nothing in the looks compared with it.
    drawingOver,
    // After its focus changed while it was watched: once it drew nothing at all for a settle
    // interval, so that what it draws of the focus it has now is all in the picture.
    drawingNothing,
};

// What a watched window drew from one picture to the next while it was let settle: the pixels
// that changed, those of them that changed again (a transition running, a caret that blinks),
// and how long ago a pixel changed, and one that had not changed before.
struct Motion {
    QBitArray seen;
    QBitArray moving;
    QElapsedTimer sinceNew;
    QElapsedTimer sinceChange;
    // The last two pictures each changed, the last only where the window had changed before:
    // the window is in the middle of drawing the same pixels over (a transition of its focus
    // ring), not drawing something new.
    bool repeating = false;
    bool changedLast = false;

    Motion() { reset(); }

    // Something new may still be drawn (an application that was busy until now, a window whose
    // focus just changed): the window stands still only once it drew nothing new for a settle
    // interval from here.
    void drawsAnew() {
        sinceNew.start();
        sinceChange.start();
        repeating = false;
        changedLast = false;
    }

    void reset() {
        seen.clear();
        moving.clear();
        drawsAnew();
    }

    void follow(const WindowPicture& before, const WindowPicture& after) {
        const std::optional<QBitArray> changedOrNot = WindowChange::changedMask(before, after);
        if (!changedOrNot) {
            // Another size or part: all of it is new.
            reset();
            return;
        }
        const QBitArray& changed = *changedOrNot;
        if (seen.size() != changed.size()) {
            seen = QBitArray(changed.size());
            moving = QBitArray(changed.size());
        }
        const bool changedNow = changed.count(true) > 0;
        const bool onlyWhereSeen = (changed & ~seen).count(true) == 0;
        if (!onlyWhereSeen) {
            sinceNew.start();
        }
        if (changedNow) {
            sinceChange.start();
        }
        moving |= changed & seen;
        seen |= changed;
        repeating = changedNow && changedLast && onlyWhereSeen;
        changedLast = changedNow;
    }

    bool still(Settling settling) const {
        if (settling == Settling::drawingNothing) {
            return sinceChange.elapsed() >= X11WindowWatch::kSettleInterval.count();
        }
        const bool small = moving.count(true) * kMostMovingShare <= moving.size();
        return sinceNew.elapsed() >= X11WindowWatch::kSettleInterval.count() ||
               (repeating && small);
    }

    // At most this share of a window may be moving for it to stand still while it moves.
    static constexpr int kMostMovingShare = 8;
};

// `picture` with the pixels that were still moving when `reference` was taken shown as in it:
// what they draw after it tells nothing.
WindowPicture withMovingAsIn(WindowPicture picture, const WindowPicture& reference,
                             const QBitArray& moving) {
    if (!WindowChange::laidOutAlike(picture, reference) ||
        moving.size() != qsizetype(picture.width) * picture.height || moving.count(true) == 0) {
        return picture;
    }
    char* const pixels = picture.pixels.data();
    for (qsizetype index = 0; index < moving.size(); ++index) {
        if (moving.testBit(index)) {
            const qsizetype offset = (index / picture.width) * picture.bytesPerLine +
                                     (index % picture.width) * picture.bytesPerPixel;
            std::memcpy(pixels + offset, reference.pixels.constData() + offset,
                        picture.bytesPerPixel);
        }
    }
    return picture;
}

// Whether a focus event tells that the window has the focus (true) or not (false) from now on:
// it, or what is inside it, got the focus from elsewhere or lost it to elsewhere, another
// window or a grab of the keyboard alike (toolkits draw a window without the focus while a grab
// has the keyboard, and with it again once it ends). A move between the window and what it
// holds, or a report about the pointer's window, tells nothing.
std::optional<bool> focusOf(const xcb_generic_event_t& event) {
    const int type = event.response_type & 0x7f;
    if (type != XCB_FOCUS_OUT && type != XCB_FOCUS_IN) {
        return std::nullopt;
    }
    const auto& focus = reinterpret_cast<const xcb_focus_in_event_t&>(event);
    if (focus.detail == XCB_NOTIFY_DETAIL_INFERIOR || focus.detail == XCB_NOTIFY_DETAIL_POINTER ||
        focus.detail == XCB_NOTIFY_DETAIL_POINTER_ROOT || focus.detail == XCB_NOTIFY_DETAIL_NONE) {
        return std::nullopt;
    }
    return type == XCB_FOCUS_IN;
}

// The width and height a ConfigureNotify gives its window; none for another event.
std::optional<std::pair<xcb_window_t, QSize>> newSizeOf(const xcb_generic_event_t& event) {
    if ((event.response_type & 0x7f) != XCB_CONFIGURE_NOTIFY) {
        return std::nullopt;
    }
    const auto& configure = reinterpret_cast<const xcb_configure_notify_event_t&>(event);
    return std::pair(configure.window, QSize(configure.width, configure.height));
}

// The size of a window now; an empty one when it is gone.
QSize sizeOf(xcb_connection_t* connection, xcb_window_t window) {
    const XcbPtr<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr));
    return geometry ? QSize(geometry->width, geometry->height) : QSize();
}

} // namespace

struct X11WindowWatch::State {
    static constexpr int kRestartTries = 3;

    std::unique_ptr<xcb_connection_t, WatchConnectionCloser> connection;
    xcb_window_t root = XCB_WINDOW_NONE;
    // The root's child that holds the window, whose stacking tells what stands over it; none
    // where a compositing manager keeps the window's own picture.
    xcb_window_t uncompositedTopLevel = XCB_WINDOW_NONE;
    UntilHandled untilHandled;
    // What looks compare with while the window's focus is as it was then, its pixels that were
    // still moving as it was taken, and whether the window had the focus as it shows it.
    WindowPicture first;
    QBitArray firstMoving;
    bool focusedAtFirst = true;
    // The picture restart() took, and whether the window had the focus as it shows it.
    std::optional<WindowPicture> latest;
    bool focusedAtLatest = false;
    // Whether the window has the focus now, as its focus events tell; it has it when the watch
    // begins (the paste goes only into a window that has it).
    bool focused = true;
    // A focus event came since the last look: the window is let draw what it tells first.
    bool focusMoved = false;
    // The window and the top-level window that holds it (a window manager's frame, a toolkit's
    // wrapper), with their sizes as the watch began. A toolkit lays its window out anew as the
    // top-level one is resized, a moment before its own size follows: while either has another
    // size (a resize, a minimising window manager's animation), what the window draws proves
    // nothing.
    std::vector<std::pair<xcb_window_t, QSize>> sizes;
    // Their sizes now, as the server last told.
    std::vector<std::pair<xcb_window_t, QSize>> currentSizes;

    bool resized() const { return currentSizes != sizes; }
    // The newest picture taken towards the first one, and what the window drew up to it.
    WindowPicture newest;
    Motion motion;
    // One picture at a time, whoever takes it.
    std::mutex looking;
    // The window is pictured on between its first picture and the next look or new first one.
    std::atomic<bool> keeping = false;
    std::condition_variable keeperWake;

    // Takes in the focus events the server has sent so far; whether one told of a change. The
    // server sends the events a request causes before its reply: read after a picture's reply,
    // they include every change of the focus that came before the picture was taken.
    bool takeInFocusEvents() {
        bool moved = false;
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection.get())) {
            if (const auto size = newSizeOf(*event)) {
                for (auto& [window, now] : currentSizes) {
                    if (window == size->first) {
                        now = size->second;
                    }
                }
            }
            if (const std::optional<bool> in = focusOf(*event)) {
                // The focus got back without having been seen to go: it went before the watch
                // began (a key grab older than the watch), and the first picture shows the
                // window without it.
                if (*in && focused && !latest) {
                    focusedAtFirst = false;
                }
                focused = *in;
                focusMoved = true;
                moved = true;
            }
            std::free(event);
        }
        return moved;
    }

    std::optional<WindowPicture> pictureOfWindow() const {
        return pictureOf(connection.get(), root, xcb_window_t(first.window), uncompositedTopLevel);
    }

    // The window once it stands still as `settling` says, picture by picture from `picture` as
    // `moves` follows it; a window that never does is taken as it is at the limit, with every
    // pixel counted after it. None when it can no longer be pictured. On the way to the first
    // picture, a change of the focus meanwhile is waited for to be drawn.
    std::optional<WindowPicture> settled(WindowPicture picture, Motion& moves, Settling settling) {
        QElapsedTimer settlingFor;
        settlingFor.start();
        while (!moves.still(settling)) {
            if (settlingFor.elapsed() >= kSettleLimit.count()) {
                moves.reset();
                break;
            }
            std::this_thread::sleep_for(kPictureInterval);
            std::optional<WindowPicture> next = pictureOfWindow();
            if (!next) {
                return std::nullopt;
            }
            moves.follow(picture, *next);
            picture = std::move(*next);
            if (settling == Settling::drawingOver && takeInFocusEvents()) {
                moves.drawsAnew();
            }
        }
        return picture;
    }

    void stopKeeping() {
        keeping = false;
        keeperWake.notify_all();
    }

    // `now`, settled, as what looks compare with from here on while the window's focus stays as
    // it is; what happened up to it is behind it.
    bool takeAsFirst(std::optional<WindowPicture> now) {
        if (now) {
            now = settled(std::move(*now), motion, Settling::drawingOver);
        }
        takeInFocusEvents();
        focusMoved = false;
        if (!now) {
            return false;
        }
        // A size change before the first picture is in it.
        if (resized()) {
            for (auto& [window, size] : sizes) {
                size = sizeOf(connection.get(), window);
            }
            currentSizes = sizes;
        }
        first = std::move(*now);
        firstMoving = motion.moving;
        focusedAtFirst = focused;
        latest.reset();
        newest = first;
        return true;
    }

    // A picture of the window now; where its focus changed since the last look, once the
    // application has handled the change and the window drew nothing for a settle interval: a
    // window that has just got the focus back, or lost it, draws its focus ring and caret a
    // moment later, some in a transition. A change that comes while it settles is settled at
    // the next look.
    std::optional<WindowPicture> pictureNow() {
        takeInFocusEvents();
        std::optional<WindowPicture> now = pictureOfWindow();
        takeInFocusEvents();
        if (now && std::exchange(focusMoved, false)) {
            untilHandled();
            Motion moves;
            now = settled(std::move(*now), moves, Settling::drawingNothing);
            takeInFocusEvents();
        }
        return now;
    }

    // The window now against the first picture, but for the pixels it was still drawing over as
    // that was taken.
    WindowChange againstFirst(const WindowPicture& now) const {
        return WindowChange::between(first, withMovingAsIn(now, first, firstMoving));
    }

    // The window as it stands once it stands still: a window that has just got the focus back
    // (from the hotkey's grab, or from another window), or lost it, draws its focus ring and
    // caret a moment later, some with a transition of a few hundred milliseconds. It is taken
    // once it drew nothing new for a settle interval, or draws over the same few pixels in
    // picture after picture (the transition runs on: those pixels count for nothing after it);
    // a window that never stands still is taken as it is. Only focus events after it count.
    bool settle() {
        stopKeeping();
        motion.reset();
        std::optional<WindowPicture> now = pictureOfWindow();
        if (takeInFocusEvents()) {
            motion.drawsAnew();
        }
        return takeAsFirst(std::move(now));
    }

    WindowLook look() {
        const std::lock_guard<std::mutex> lock(looking);
        stopKeeping();
        const std::optional<WindowPicture> now = pictureNow();
        if (!now) {
            return {};
        }
        if (resized()) {
            WindowChange change;
            change.resized = true;
            return {change, true, false};
        }
        if (focused == focusedAtFirst) {
            return {againstFirst(*now), true, false};
        }
        // Against the picture restart() took every pixel counts: it was taken once the window
        // drew nothing at all, and what it kept drawing over as the first was taken it drew with
        // another focus.
        if (latest && focused == focusedAtLatest) {
            return {WindowChange::between(*latest, *now), false, false};
        }
        return {againstFirst(*now), true, true};
    }

    bool restart() {
        const std::lock_guard<std::mutex> lock(looking);
        stopKeeping();
        // Pictured once it has drawn the focus it has, with no change of it while it settled.
        for (int tries = 0; tries < kRestartTries; ++tries) {
            takeInFocusEvents();
            focusMoved = false;
            untilHandled();
            Motion moves;
            std::optional<WindowPicture> now = pictureOfWindow();
            if (now) {
                now = settled(std::move(*now), moves, Settling::drawingNothing);
            }
            takeInFocusEvents();
            if (!now) {
                return false;
            }
            latest = std::move(*now);
            focusedAtLatest = focused;
            if (!focusMoved) {
                break;
            }
        }
        return true;
    }

    bool retake() {
        const std::lock_guard<std::mutex> lock(looking);
        stopKeeping();
        QElapsedTimer handling;
        handling.start();
        untilHandled();
        std::optional<WindowPicture> now = pictureOfWindow();
        // Pictured on while the text was made: the window stands still now unless it drew
        // something new lately. An application that was busy until now may still draw what it
        // handled, and a window whose focus changed since it was last pictured (the key that
        // ended the dictation come up) may not have drawn that yet.
        if (now) {
            motion.follow(newest, *now);
            const bool focusMovedSince = takeInFocusEvents();
            if (focusMovedSince || handling.elapsed() >= kSettleInterval.count()) {
                motion.drawsAnew();
            }
        }
        return takeAsFirst(std::move(now));
    }

    // Pictures the window on, every kKeepInterval, until it is looked at or pictured anew, or
    // for kKeepLimit at most. A change of the focus meanwhile is waited for to be drawn.
    static void keepCurrent(const std::shared_ptr<State>& state) {
        QElapsedTimer kept;
        kept.start();
        std::unique_lock<std::mutex> lock(state->looking);
        while (state->keeping && kept.elapsed() < kKeepLimit.count()) {
            state->keeperWake.wait_for(lock, kKeepInterval, [&state] { return !state->keeping; });
            if (!state->keeping) {
                break;
            }
            std::optional<WindowPicture> now = state->pictureOfWindow();
            if (!now) {
                break;
            }
            state->motion.follow(state->newest, *now);
            state->newest = std::move(*now);
            if (state->takeInFocusEvents()) {
                state->motion.drawsAnew();
            }
        }
        state->keeping = false;
    }
};

X11WindowWatch::X11WindowWatch(std::shared_ptr<State> state) : state_(std::move(state)) {}

X11WindowWatch::~X11WindowWatch() {
    // Without waiting for a picture under way: the keeper ends after it, or at its next wake.
    state_->stopKeeping();
}

std::unique_ptr<WindowWatch> X11WindowWatch::start(xcb_connection_t* connection, xcb_window_t root,
                                                   xcb_window_t window, UntilHandled untilHandled) {
    auto state = std::make_shared<State>();
    state->connection.reset(connection);
    state->root = root;
    state->untilHandled = std::move(untilHandled);
    // This connection's own interest in the window's focus and size; other programs' are not
    // touched.
    const uint32_t focusChanges = XCB_EVENT_MASK_FOCUS_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection, window, XCB_CW_EVENT_MASK, &focusChanges);
    const xcb_window_t topLevel = topLevelOf(connection, root, window);
    if (!isComposited(connection, root)) {
        state->uncompositedTopLevel = topLevel;
    }
    if (topLevel != XCB_WINDOW_NONE && topLevel != window) {
        const uint32_t sizeChanges = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        xcb_change_window_attributes(connection, topLevel, XCB_CW_EVENT_MASK, &sizeChanges);
        state->sizes.emplace_back(topLevel, sizeOf(connection, topLevel));
    }
    state->sizes.emplace_back(window, sizeOf(connection, window));
    state->currentSizes = state->sizes;
    state->untilHandled();
    state->first.window = window;
    if (!state->settle()) {
        return nullptr;
    }
    // Pictured on while the text is made, so that the picture before the key finds the window
    // standing still at once, or knows what it has kept drawing (a blinking caret).
    state->keeping = true;
    std::thread([state] { State::keepCurrent(state); }).detach();
    return std::unique_ptr<WindowWatch>(new X11WindowWatch(std::move(state)));
}

QCoro::Task<WindowLook> X11WindowWatch::look() {
    const auto look = [state = state_] { return state->look(); };
    co_return co_await runOffMainThread(look);
}

QCoro::Task<bool> X11WindowWatch::retake() {
    const auto retake = [state = state_] { return state->retake(); };
    co_return co_await runOffMainThread(retake);
}

QCoro::Task<bool> X11WindowWatch::restart() {
    const auto restart = [state = state_] { return state->restart(); };
    co_return co_await runOffMainThread(restart);
}

} // namespace pemroy
