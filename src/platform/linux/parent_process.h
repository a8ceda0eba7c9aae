#pragma once

#include <QtGlobal>

#include <optional>

namespace pemroy {

// The process that started `processId` (or adopted it when that one ended), as /proc tells;
// std::nullopt when the process is gone or cannot be read.
std::optional<qint64> parentProcess(qint64 processId);

} // namespace pemroy
