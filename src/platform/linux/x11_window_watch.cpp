#include "platform/linux/x11_window_watch.h"

#include "platform/linux/xcb_basics.h"
#include "platform/support/async/run_off_main_thread.h"

#include <QElapsedTimer>

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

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

// The part of the window that is on the screen, as the screen shows it.
std::optional<WindowPicture> pictureOf(xcb_connection_t* connection, xcb_window_t root,
                                       xcb_window_t window) {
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
    return picture;
}

struct WatchConnectionCloser {
    void operator()(xcb_connection_t* connection) const { xcb_disconnect(connection); }
};

// Whether two pictures show the same colours: the unused byte of a 24-bit pixel may differ.
bool samePixels(const WindowPicture& first, const WindowPicture& second) {
    return first.width == second.width && first.height == second.height &&
           WindowChange::between(first, second).changedPixels == 0;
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

// The window once two pictures in a row are the same, starting from `picture`; a window that
// never holds still is taken as it is at the limit. None when it can no longer be pictured.
std::optional<WindowPicture> settled(xcb_connection_t* connection, xcb_window_t root,
                                     WindowPicture picture) {
    QElapsedTimer settling;
    settling.start();
    while (settling.elapsed() < X11WindowWatch::kSettleLimit.count()) {
        std::this_thread::sleep_for(X11WindowWatch::kSettleInterval);
        std::optional<WindowPicture> next =
            pictureOf(connection, root, xcb_window_t(picture.window));
        if (!next) {
            return std::nullopt;
        }
        const bool still = samePixels(picture, *next);
        picture = std::move(*next);
        if (still) {
            break;
        }
    }
    return picture;
}

} // namespace

struct X11WindowWatch::State {
    static constexpr int kRestartTries = 3;

    std::unique_ptr<xcb_connection_t, WatchConnectionCloser> connection;
    xcb_window_t root = XCB_WINDOW_NONE;
    UntilHandled untilHandled;
    WindowPicture first;
    // Whether the window had the focus as the first picture shows it.
    bool focusedAtFirst = true;
    // The picture restart() took, and whether the window had the focus as it shows it.
    std::optional<WindowPicture> latest;
    bool focusedAtLatest = false;
    // Whether the window has the focus now, as its focus events tell; it has it when the watch
    // begins (the paste goes only into a window that has it).
    bool focused = true;
    // A focus event came since the last look: the window is let draw what it tells first.
    bool focusMoved = false;
    // One look at a time, whoever calls.
    std::mutex looking;

    // Takes in the focus events the server has sent so far. The server sends the events a
    // request causes before its reply: read after a picture's reply, they include every change
    // of the focus that came before the picture was taken.
    void takeInFocusEvents() {
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection.get())) {
            if (const std::optional<bool> in = focusOf(*event)) {
                // The focus got back without having been seen to go: it went before the watch
                // began (a key grab older than the watch), and the first picture shows the
                // window without it.
                if (*in && focused && !latest) {
                    focusedAtFirst = false;
                }
                focused = *in;
                focusMoved = true;
            }
            std::free(event);
        }
    }

    // A picture of the window now; where its focus changed since the last look, once the
    // application has handled the change and the window holds still: a window that has just
    // got the focus back, or lost it, draws its focus ring and caret a moment later. A change
    // that comes while it settles is settled at the next look.
    std::optional<WindowPicture> pictureNow() {
        takeInFocusEvents();
        std::optional<WindowPicture> now =
            pictureOf(connection.get(), root, xcb_window_t(first.window));
        takeInFocusEvents();
        if (now && std::exchange(focusMoved, false)) {
            untilHandled();
            now = settled(connection.get(), root, std::move(*now));
            takeInFocusEvents();
        }
        return now;
    }

    // The window as it stands once it holds still. The first picture is taken once two in a
    // row are the same, or a window that never holds still is taken as it is. Only focus
    // events after it count.
    bool settle() {
        std::optional<WindowPicture> now =
            pictureOf(connection.get(), root, xcb_window_t(first.window));
        if (now) {
            now = settled(connection.get(), root, std::move(*now));
        }
        if (!now) {
            return false;
        }
        takeInFocusEvents();
        focusMoved = false;
        first = std::move(*now);
        focusedAtFirst = focused;
        return true;
    }

    WindowLook look() {
        const std::lock_guard<std::mutex> lock(looking);
        const std::optional<WindowPicture> now = pictureNow();
        if (!now) {
            return {};
        }
        if (focused == focusedAtFirst) {
            return {WindowChange::between(first, *now), true, false};
        }
        if (latest && focused == focusedAtLatest) {
            return {WindowChange::between(*latest, *now), false, false};
        }
        return {WindowChange::between(first, *now), true, true};
    }

    bool restart() {
        const std::lock_guard<std::mutex> lock(looking);
        // Pictured once it has drawn the focus it has, with no change of it while it settled.
        for (int tries = 0; tries < kRestartTries; ++tries) {
            takeInFocusEvents();
            focusMoved = false;
            untilHandled();
            std::optional<WindowPicture> now =
                pictureOf(connection.get(), root, xcb_window_t(first.window));
            if (now) {
                now = settled(connection.get(), root, std::move(*now));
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
        QElapsedTimer handling;
        handling.start();
        untilHandled();
        // An application that was busy until now may still draw what it handled.
        const bool wasBusy = handling.elapsed() >= kSettleInterval.count();
        std::optional<WindowPicture> now =
            pictureOf(connection.get(), root, xcb_window_t(first.window));
        // A window that drew something since it settled (the focus it got back, late), or may
        // still, is let settle again.
        if (now && (wasBusy || !samePixels(first, *now))) {
            now = settled(connection.get(), root, std::move(*now));
        }
        // What happened up to the picture is behind it.
        takeInFocusEvents();
        focusMoved = false;
        if (!now) {
            return false;
        }
        first = std::move(*now);
        focusedAtFirst = focused;
        latest.reset();
        return true;
    }
};

X11WindowWatch::X11WindowWatch(std::shared_ptr<State> state) : state_(std::move(state)) {}

std::unique_ptr<WindowWatch> X11WindowWatch::start(xcb_connection_t* connection, xcb_window_t root,
                                                   xcb_window_t window, UntilHandled untilHandled) {
    auto state = std::make_shared<State>();
    state->connection.reset(connection);
    state->root = root;
    state->untilHandled = std::move(untilHandled);
    // This connection's own interest in the window's focus; other programs' are not touched.
    const uint32_t focusChanges = XCB_EVENT_MASK_FOCUS_CHANGE;
    xcb_change_window_attributes(connection, window, XCB_CW_EVENT_MASK, &focusChanges);
    state->untilHandled();
    state->first.window = window;
    if (!state->settle()) {
        return nullptr;
    }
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
