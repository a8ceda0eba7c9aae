#pragma once

#include "platform/support/log_record.h"

#include <cstddef>
#include <deque>
#include <mutex>
#include <vector>

namespace pemroy {

// The most recent messages of this process, in the order they were logged, for the
// diagnostics report. Bounded, so a long run keeps the newest and forgets the oldest. Safe to
// use from any thread.
class LogRecordList {
public:
    static constexpr std::size_t kDefaultCapacity = 10000;

    explicit LogRecordList(std::size_t capacity = kDefaultCapacity);

    void append(LogRecord record);
    // The records of `subsystem` logged at or after the start, oldest first, at most
    // `maxCount`.
    std::vector<LogRecord> since(qint64 startSinceEpoch_ms, const QString& subsystem,
                                 std::size_t maxCount) const;
    std::size_t size() const;
    std::size_t capacity() const { return capacity_; }

private:
    const std::size_t capacity_;
    mutable std::mutex mutex_;
    std::deque<LogRecord> records_;
};

} // namespace pemroy
