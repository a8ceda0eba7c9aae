#pragma once

#include <QtGlobal>

#include <optional>

namespace pemroy {

// The process that started `processId` (or adopted it when that one ended), as /proc tells;
// std::nullopt when the process is gone or cannot be read.
std::optional<qint64> parentProcess(qint64 processId);

// Whether the process is stopped (by a signal, by a debugger), as /proc tells: it handles
// nothing until it is let go on. False when it is gone or cannot be read.
bool isProcessStopped(qint64 processId);

} // namespace pemroy
