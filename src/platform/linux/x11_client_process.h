#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <xcb/xcb.h>

#include <cstdint>
#include <optional>

namespace pemroy {

// The local process of the X client that made `resource` (a window or any other resource id),
// as the X server knows it through the X-Resource extension; std::nullopt when the server cannot
// tell (no extension, a client connected over the network). One program may hold several
// connections to the server (alacritty): each is a client of its own, all with one process.
std::optional<qint64> x11ClientProcess(xcb_connection_t* connection, std::uint32_t resource);

// Whether a window's WM_CLIENT_MACHINE, `machine`, names the host called `host` (this machine's
// name), in any case, with its domain or without; never where either is empty.
bool x11MachineIsHost(QByteArray machine, const QByteArray& host);

// The local process that made the window: the X server's answer, else the window's own
// _NET_WM_PID where its WM_CLIENT_MACHINE names this host (a program run over `ssh -X` names
// a process of the remote host, which here may be any other). std::nullopt when neither tells.
std::optional<qint64> x11WindowProcess(xcb_connection_t* connection, xcb_window_t window);

} // namespace pemroy
