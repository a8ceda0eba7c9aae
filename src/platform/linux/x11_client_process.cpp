#include "platform/linux/x11_client_process.h"

#include "platform/linux/xcb_basics.h"

#include <QByteArray>
#include <QString>
#include <QSysInfo>

#include <xcb/res.h>

namespace pemroy {
namespace {

QByteArray stringProperty(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property) {
    const XcbPtr<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, property, XCB_ATOM_ANY, 0, 256),
        nullptr));
    if (!reply || reply->format != 8) {
        return {};
    }
    return QByteArray(static_cast<const char*>(xcb_get_property_value(reply.get())),
                      xcb_get_property_value_length(reply.get()));
}

// A host's name without its domain, in lower case: the case of a host's name means nothing.
QByteArray shortHostName(const QByteArray& name) {
    const qsizetype dot = name.indexOf('.');
    return (dot < 0 ? name : name.left(dot)).toLower();
}

// Whether the host a window names as its machine is this one. A window that names none is
// taken as local, as most toolkits set the property and every remote one does.
bool namesThisHost(const QByteArray& machine) {
    return machine.isEmpty() || x11MachineIsHost(machine, QSysInfo::machineHostName().toUtf8());
}

} // namespace

bool x11MachineIsHost(QByteArray machine, const QByteArray& host) {
    // Some programs count the string's terminating zero in.
    if (const qsizetype end = machine.indexOf('\0'); end >= 0) {
        machine.truncate(end);
    }
    if (machine.isEmpty() || host.isEmpty()) {
        return false;
    }
    if (machine.compare(host, Qt::CaseInsensitive) == 0) {
        return true;
    }
    // Toolkits write the name with its domain or without: where one of the two has none, the
    // other's first part is compared.
    const bool oneIsShort = !machine.contains('.') || !host.contains('.');
    const QByteArray bare = shortHostName(machine);
    return oneIsShort && !bare.isEmpty() && bare == shortHostName(host);
}

std::optional<qint64> x11ClientProcess(xcb_connection_t* connection, std::uint32_t resource) {
    if (connection == nullptr || resource == 0) {
        return std::nullopt;
    }
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(connection, &xcb_res_id);
    if (extension == nullptr || extension->present == 0) {
        return std::nullopt;
    }
    const xcb_res_client_id_spec_t spec{resource, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
    const XcbPtr<xcb_res_query_client_ids_reply_t> reply(xcb_res_query_client_ids_reply(
        connection, xcb_res_query_client_ids(connection, 1, &spec), nullptr));
    if (!reply) {
        return std::nullopt;
    }
    for (xcb_res_client_id_value_iterator_t ids =
             xcb_res_query_client_ids_ids_iterator(reply.get());
         ids.rem > 0; xcb_res_client_id_value_next(&ids)) {
        if ((ids.data->spec.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID) != 0 &&
            xcb_res_client_id_value_value_length(ids.data) > 0) {
            const std::uint32_t processId = *xcb_res_client_id_value_value(ids.data);
            if (processId > 0) {
                return qint64(processId);
            }
        }
    }
    return std::nullopt;
}

std::optional<qint64> x11WindowProcess(xcb_connection_t* connection, xcb_window_t window) {
    if (connection == nullptr || window == XCB_WINDOW_NONE) {
        return std::nullopt;
    }
    if (const std::optional<qint64> processId = x11ClientProcess(connection, window)) {
        return processId;
    }
    const std::optional<std::uint32_t> declared =
        propertyWord(connection, window, internAtom(connection, "_NET_WM_PID"), XCB_ATOM_CARDINAL);
    if (!declared || *declared == 0 ||
        !namesThisHost(stringProperty(connection, window, XCB_ATOM_WM_CLIENT_MACHINE))) {
        return std::nullopt;
    }
    return qint64(*declared);
}

} // namespace pemroy
