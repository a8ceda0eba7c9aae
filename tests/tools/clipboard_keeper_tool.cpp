// A clipboard manager as the desktops' settings daemons run one, for the tests of a program's
// end: it owns the clipboard manager's selection (CLIPBOARD_MANAGER), and when a program that
// quits asks it to keep the clipboard (SAVE_TARGETS), it reads every target of the clipboard from
// that program, as any reader behind it, then takes the clipboard over with them and serves them
// to everyone as its own. It reads nothing else: it keeps only what a program hands over.
//
// One JSON command per line on stdin, one JSON answer per line on stdout (the desktop tests'
// protocol); the greeting once it owns the manager's selection. "kept" answers how many
// hand-overs it took ("handOvers") and the targets of the last one, each with its data in base64
// ("targets").

#include "platform/linux/xcb_basics.h"
#include "tools/tool_command_channel.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QJsonObject>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <map>
#include <optional>
#include <vector>

namespace pemroy {
namespace {

// One target's property as the owner wrote it. The format is the width of a unit in bits (8, 16 or
// 32), which the data must be served with again, since a reader counts in units and not in bytes.
struct Kept {
    xcb_atom_t type = XCB_ATOM_NONE;
    std::uint8_t format = 8;
    QByteArray data;
};

// A hand-over is a chain of events, not a loop: answer() stores the request in saving_ and asks
// for TARGETS, received() takes each answer, and next() asks for one more target or closes the
// hand-over. One conversion is under way at a time, because they share the property transfer_.
class ClipboardKeeper {
public:
    // Needs the QCoreApplication to exist, since the notifier and the timer hang on qApp. They
    // hold `this`, so the keeper must live as long as events are handled.
    bool start() {
        connection_ = xcb_connect(nullptr, &screen_);
        if (xcb_connection_has_error(connection_) != 0) {
            return false;
        }
        window_ = xcb_generate_id(connection_);
        // Never shown: it is there to own the selections and to receive the converted data as a
        // property.
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window_,
                          rootWindowOfScreen(connection_, screen_), 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        clipboard_ = internAtom(connection_, "CLIPBOARD");
        manager_ = internAtom(connection_, "CLIPBOARD_MANAGER");
        saveTargets_ = internAtom(connection_, "SAVE_TARGETS");
        targets_ = internAtom(connection_, "TARGETS");
        incr_ = internAtom(connection_, "INCR");
        transfer_ = internAtom(connection_, "PEMROY_KEEPER_TRANSFER");
        // Targets that are requests to the owner or facts about the selection, not contents to
        // store. Asking for DELETE, for one, would tell the owner to delete what is selected.
        // TARGETS is made afresh by answer().
        for (const char* name : {"MULTIPLE", "TIMESTAMP", "DELETE", "INSERT_SELECTION",
                                 "INSERT_PROPERTY", "SAVE_TARGETS", "TARGETS"}) {
            notKept_.push_back(internAtom(connection_, name));
        }
        xcb_set_selection_owner(connection_, window_, manager_, XCB_CURRENT_TIME);
        // Taking a selection has no reply of its own, so only asking for the owner afterwards
        // tells whether it worked.
        const XcbPtr<xcb_get_selection_owner_reply_t> owner(xcb_get_selection_owner_reply(
            connection_, xcb_get_selection_owner(connection_, manager_), nullptr));
        if (!owner || owner->owner != window_) {
            return false;
        }
        auto* notifier =
            new QSocketNotifier(xcb_get_file_descriptor(connection_), QSocketNotifier::Read, qApp);
        QObject::connect(notifier, &QSocketNotifier::activated, qApp, [this] { drain(); });
        // Replies read meanwhile may have queued events that the descriptor no longer tells of.
        auto* sweep = new QTimer(qApp);
        QObject::connect(sweep, &QTimer::timeout, qApp, [this] { drain(); });
        sweep->start(20);
        return true;
    }

    // Asks the server for each target's name, one round trip apiece. The targets are empty once
    // another program has taken the clipboard, while the count of hand-overs stays.
    QJsonObject kept() const {
        QJsonObject targets;
        for (const auto& [target, kept] : kept_) {
            targets.insert(QString::fromUtf8(atomName(target)),
                           QString::fromLatin1(kept.data.toBase64()));
        }
        return {{QStringLiteral("handOvers"), handOvers_}, {QStringLiteral("targets"), targets}};
    }

private:
    void drain() {
        while (xcb_generic_event_t* raw = xcb_poll_for_event(connection_)) {
            const XcbPtr<xcb_generic_event_t> event(raw);
            // The top bit marks an event sent by another client, as each SelectionNotify from an
            // owner is: it arrives as 159 (128 + 31), and the mask brings it back to 31.
            switch (event->response_type & 0x7f) {
            case XCB_SELECTION_REQUEST:
                answer(*reinterpret_cast<xcb_selection_request_event_t*>(event.get()));
                break;
            case XCB_SELECTION_NOTIFY:
                received(*reinterpret_cast<xcb_selection_notify_event_t*>(event.get()));
                break;
            case XCB_SELECTION_CLEAR:
                // Someone else copied, so the kept data is no longer the clipboard. Losing the
                // manager's selection leaves it alone.
                if (reinterpret_cast<xcb_selection_clear_event_t*>(event.get())->selection ==
                    clipboard_) {
                    kept_.clear();
                }
                break;
            default:
                break;
            }
        }
        // The handlers only queue their requests, and polling does not send them: without this,
        // answers would wait in the buffer.
        xcb_flush(connection_);
    }

    void answer(const xcb_selection_request_event_t& request) {
        // Older clients may name no property; by convention the target's name then serves as one.
        xcb_atom_t property = request.property != XCB_ATOM_NONE ? request.property : request.target;
        // A second request during a hand-over fails this test and the clipboard's below, and so is
        // refused at the end.
        if (request.selection == manager_ && request.target == saveTargets_ && !saving_) {
            // Answered once the clipboard is kept.
            saving_ = request;
            // Dropped before reading, so that next() finds kept_ filled only by this hand-over.
            kept_.clear();
            pending_.clear();
            xcb_convert_selection(connection_, window_, clipboard_, targets_, transfer_,
                                  XCB_CURRENT_TIME);
            return;
        }
        if (request.selection == clipboard_ && request.target == targets_) {
            std::vector<xcb_atom_t> offered{targets_};
            for (const auto& entry : kept_) {
                offered.push_back(entry.first);
            }
            xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, request.requestor, property,
                                XCB_ATOM_ATOM, 32, static_cast<std::uint32_t>(offered.size()),
                                offered.data());
        } else if (const auto found = kept_.find(request.target);
                   request.selection == clipboard_ && found != kept_.end()) {
            const Kept& kept = found->second;
            // The length is counted in units: 12 bytes of format 32 make 12 * 8 / 32 = 3.
            xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, request.requestor, property,
                                kept.type, kept.format,
                                static_cast<std::uint32_t>(kept.data.size() * 8 / kept.format),
                                kept.data.constData());
        } else {
            // No property in the notice tells the requestor that the conversion was refused.
            property = XCB_ATOM_NONE;
        }
        notify(request, property);
    }

    // Must follow the writing of the property, which the requestor reads as soon as the notice
    // comes. With an empty event mask the event goes to the client that made the window.
    void notify(const xcb_selection_request_event_t& request, xcb_atom_t property) {
        xcb_selection_notify_event_t notice{};
        notice.response_type = XCB_SELECTION_NOTIFY;
        notice.time = request.time;
        notice.requestor = request.requestor;
        notice.selection = request.selection;
        notice.target = request.target;
        notice.property = property;
        xcb_send_event(connection_, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT,
                       reinterpret_cast<const char*>(&notice));
    }

    // The data of one conversion the program that quits answered.
    void received(const xcb_selection_notify_event_t& notice) {
        if (!saving_ || notice.requestor != window_) {
            return;
        }
        std::optional<Kept> data;
        if (notice.property != XCB_ATOM_NONE) {
            // Reading also deletes the property, which leaves it free for the next conversion. The
            // limit is in units of four bytes: 1 << 24 of them are 64 MiB.
            const XcbPtr<xcb_get_property_reply_t> reply(
                xcb_get_property_reply(connection_,
                                       xcb_get_property(connection_, 1, window_, notice.property,
                                                        XCB_GET_PROPERTY_TYPE_ANY, 0, 1 << 24),
                                       nullptr));
            // INCR announces data sent in pieces, which is not gathered here: such a target is
            // left out.
            if (reply && reply->type != incr_ && reply->type != XCB_ATOM_NONE) {
                const int length = xcb_get_property_value_length(reply.get());
                data =
                    Kept{reply->type, reply->format,
                         QByteArray(static_cast<const char*>(xcb_get_property_value(reply.get())),
                                    length)};
            }
        }
        if (notice.target == targets_) {
            if (data && data->format == 32) {
                const auto* atoms = reinterpret_cast<const xcb_atom_t*>(data->data.constData());
                // Four bytes to an atom: a list of 20 bytes holds five.
                for (qsizetype index = 0; index < data->data.size() / 4; ++index) {
                    if (std::find(notKept_.begin(), notKept_.end(), atoms[index]) ==
                        notKept_.end()) {
                        pending_.push_back(atoms[index]);
                    }
                }
            }
        } else if (data) {
            kept_[notice.target] = *data;
        }
        // Reached after a refused or unreadable target too, so one failure does not stop the rest
        // or leave the program unanswered.
        next();
    }

    // Call only while saving_ is set: the end of the chain reads it unchecked.
    void next() {
        if (!pending_.empty()) {
            const xcb_atom_t target = pending_.front();
            pending_.pop_front();
            xcb_convert_selection(connection_, window_, clipboard_, target, transfer_,
                                  XCB_CURRENT_TIME);
            return;
        }
        // When nothing could be read, the clipboard stays with its owner and no hand-over is
        // counted, but the program still gets its answer.
        if (!kept_.empty()) {
            // Before the answer below: the program may quit on it, and the clipboard would be
            // without an owner in between.
            xcb_set_selection_owner(connection_, window_, clipboard_, XCB_CURRENT_TIME);
            ++handOvers_;
        }
        const xcb_selection_request_event_t request = *saving_;
        saving_.reset();
        notify(request, request.property);
    }

    QByteArray atomName(xcb_atom_t atom) const {
        const XcbPtr<xcb_get_atom_name_reply_t> reply(
            xcb_get_atom_name_reply(connection_, xcb_get_atom_name(connection_, atom), nullptr));
        return reply ? QByteArray(xcb_get_atom_name_name(reply.get()),
                                  xcb_get_atom_name_name_length(reply.get()))
                     : QByteArray();
    }

    xcb_connection_t* connection_ = nullptr;
    int screen_ = 0;
    xcb_window_t window_ = XCB_WINDOW_NONE;
    xcb_atom_t clipboard_ = XCB_ATOM_NONE;
    xcb_atom_t manager_ = XCB_ATOM_NONE;
    xcb_atom_t saveTargets_ = XCB_ATOM_NONE;
    xcb_atom_t targets_ = XCB_ATOM_NONE;
    xcb_atom_t incr_ = XCB_ATOM_NONE;
    // The property on window_ that every conversion is written to.
    xcb_atom_t transfer_ = XCB_ATOM_NONE;
    std::vector<xcb_atom_t> notKept_;
    // The hand-over under way: the request of the program that quits.
    std::optional<xcb_selection_request_event_t> saving_;
    // Targets still to be asked for, in the order the owner listed them.
    std::deque<xcb_atom_t> pending_;
    std::map<xcb_atom_t, Kept> kept_;
    int handOvers_ = 0;
};

} // namespace
} // namespace pemroy

int main(int argc, char* argv[]) {
    const QCoreApplication app(argc, argv);
    pemroy::ClipboardKeeper keeper;
    if (!keeper.start()) {
        std::fprintf(stderr, "the clipboard manager's selection could not be taken\n");
        return 1;
    }
    pemroy::test::ToolCommandChannel::serve([&keeper](const QJsonObject& command) {
        if (command.value(QStringLiteral("cmd")).toString() == QStringLiteral("kept")) {
            pemroy::test::ToolCommandChannel::reply(keeper.kept());
        } else {
            // An unknown command gets an empty object, which keeps to one answer per command.
            pemroy::test::ToolCommandChannel::reply({});
        }
    });
    pemroy::test::ToolCommandChannel::reply({{QStringLiteral("ready"), true}});
    return QCoreApplication::exec();
}
