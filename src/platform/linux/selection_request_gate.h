#pragma once

#include "platform/interface/pasteboard_item.h"

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QHash>
#include <QMimeData>
#include <QPointer>

#include <xcb/xcb.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace pemroy {

// Serves the data this process put on one X selection to one application alone (and to the one
// with the keyboard focus, where the user may paste it by hand), for as long as that data is
// the selection's. Every other program that asks (a clipboard manager reads each new clipboard,
// keeps it in its history, and may take the selection over with it) is answered before Qt's
// clipboard would answer it, as if the selection held only what it is to be shown: the marker
// by which managers know to skip an item. Refusing them outright would not do: a
// manager that finds nothing to read takes an emptied selection over with its last item, which
// the application may then paste.
//
// X11 names the window that asks in each request; every window a program makes carries the
// resource id base of its connection to the server, which tells whose window it is. Main thread
// only; needs a QGuiApplication on X11.
class SelectionRequestGate : public QAbstractNativeEventFilter {
public:
    // Who is served the data, and what everyone else is shown instead.
    struct Admission {
        // The id bases of the clients served; empty: everyone is.
        std::vector<std::uint32_t> clients;
        PasteboardItem shownToOthers;
    };

    SelectionRequestGate();
    ~SelectionRequestGate() override;
    SelectionRequestGate(const SelectionRequestGate&) = delete;
    SelectionRequestGate& operator=(const SelectionRequestGate&) = delete;

    // The id bases of the clients a paste goes to: the one whose window has the keyboard focus,
    // which gets the paste key, and those whose top-level windows name `processId` as theirs
    // (_NET_WM_PID). Empty when the application does not run on X11.
    std::vector<std::uint32_t> pasteRecipients(std::optional<qint64> processId);

    // From now on, and until `data` is no longer the selection's (Qt deletes it when it is
    // replaced or another program takes the selection), the selection `selection` is served as
    // `admission` says.
    void admit(xcb_atom_t selection, const QMimeData* data, Admission admission);
    // Serves everyone again.
    void admitAll();

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    bool admits(xcb_connection_t* connection, xcb_window_t requestor) const;
    // Answers a request of another program with what it is to be shown.
    void answerOther(xcb_connection_t* connection, const xcb_selection_request_event_t& request);
    // The atoms of these names, each asked of the X server once; all asked at once.
    std::vector<xcb_atom_t> atoms(xcb_connection_t* connection, const QList<QByteArray>& names);

    xcb_atom_t selection_ = XCB_ATOM_NONE;
    QPointer<const QMimeData> data_;
    std::vector<std::uint32_t> clients_;
    // What others are shown: each representation's target and data.
    std::vector<std::pair<xcb_atom_t, QByteArray>> shown_;
    xcb_atom_t targetsAtom_ = XCB_ATOM_NONE;
    xcb_atom_t timestampAtom_ = XCB_ATOM_NONE;
    QHash<QByteArray, xcb_atom_t> knownAtoms_;
};

} // namespace pemroy
