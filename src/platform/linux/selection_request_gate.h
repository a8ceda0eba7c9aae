#pragma once

#include "platform/interface/paste_admission.h"

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QHash>
#include <QMimeData>
#include <QPointer>

#include <xcb/xcb.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace pemroy {

// Serves the data this process put on one X selection to the application it is for, and to
// the programs the user runs in front, for as long as that data is the selection's; counts the
// application's requests alone (PasteAudience says who is who). Every other program that asks
// (a clipboard manager reads each new clipboard, keeps it in its history, and may take the
// selection over with it) is answered before Qt's clipboard would answer it, as if the
// selection held only what it is to be shown: the marker by which managers know to skip an
// item. Refusing them outright would not do: a manager that finds nothing to read takes an
// emptied selection over with its last item, which the application may then paste.
//
// X11 names the window that asks in each request; the X server tells which local process made
// it (X-Resource), else the window's _NET_WM_PID does. Where neither tells (a program run on
// another host), the X client that made the window stands in for its process. Main thread only;
// needs a QGuiApplication on X11.
//
// Data is admitted as a PasteAdmission says: neither a recipient process nor a recipient
// connection serves everyone, and every request counts.
class SelectionRequestGate : public QAbstractNativeEventFilter {
public:
    // noteRequest: told of each request for the data, before Qt answers it, whether it is the
    // application's.
    explicit SelectionRequestGate(std::function<void(bool)> noteRequest);
    ~SelectionRequestGate() override;
    SelectionRequestGate(const SelectionRequestGate&) = delete;
    SelectionRequestGate& operator=(const SelectionRequestGate&) = delete;

    // Who a paste's data is for: the process `processId`, else the one whose window has the
    // keyboard focus (which gets the paste key), else that window's X client (its resource id
    // base). Serves everyone when the application does not run on X11.
    PasteAdmission pasteAdmission(std::optional<qint64> processId, PasteboardItem shownToOthers);

    // From now on, and until `data` is no longer the selection's (Qt deletes it when it is
    // replaced or another program takes the selection), the selection `selection` is served as
    // `admission` says.
    void admit(xcb_atom_t selection, const QMimeData* data, PasteAdmission admission);
    // Serves everyone again.
    void admitAll();
    // Who `data` is served to, while it is the selection's and not everyone's.
    std::optional<PasteAdmission> admissionOf(const QMimeData* data) const;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    // What a request is to the gate.
    struct Standing {
        bool served = false;
        bool application = false;
    };
    Standing standingOf(xcb_connection_t* connection, xcb_window_t requestor) const;
    // Answers a request of another program with what it is to be shown.
    void answerOther(xcb_connection_t* connection, const xcb_selection_request_event_t& request);
    // The atoms of these names, each asked of the X server once; all asked at once.
    std::vector<xcb_atom_t> atoms(xcb_connection_t* connection, const QList<QByteArray>& names);

    xcb_atom_t selection_ = XCB_ATOM_NONE;
    QPointer<const QMimeData> data_;
    PasteAdmission admission_;
    std::function<void(bool)> noteRequest_;
    // What others are shown: each representation's target and data.
    std::vector<std::pair<xcb_atom_t, QByteArray>> shown_;
    xcb_atom_t targetsAtom_ = XCB_ATOM_NONE;
    xcb_atom_t timestampAtom_ = XCB_ATOM_NONE;
    QHash<QByteArray, xcb_atom_t> knownAtoms_;
};

} // namespace pemroy
