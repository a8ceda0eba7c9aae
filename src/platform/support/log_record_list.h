#pragma once

#include "platform/support/log_record.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

namespace pemroy {

// The most recent messages of this process, in the order they were logged, for the
// diagnostics report. Bounded, so a long run keeps the newest and forgets the oldest. Safe to
// use from any thread.
//
// The records are packed one after another into blocks of bytes, the message in UTF-8 and the
// subsystem and category as an index into a table of the pairs seen: a full list is then the
// size of its text and a few bytes a record, rather than an allocation or two per record.
class LogRecordList {
public:
    static constexpr std::size_t kDefaultCapacity = 10000;

    explicit LogRecordList(std::size_t capacity = kDefaultCapacity);

    void append(const LogRecord& record);
    // The records of `subsystem` logged at or after the start, oldest first, at most
    // `maxCount`.
    std::vector<LogRecord> since(qint64 startSinceEpoch_ms, const QString& subsystem,
                                 std::size_t maxCount) const;
    std::size_t size() const;
    std::size_t capacity() const { return capacity_; }

private:
    struct Source {
        QString subsystem;
        QString category;
    };
    // Records packed back to back: time, level, source, message length, message.
    struct Block {
        std::vector<char> bytes;
        std::size_t count = 0;
    };

    std::uint32_t sourceIndex(const QString& subsystem, const QString& category);
    void forgetOldest();

    const std::size_t capacity_;
    mutable std::mutex mutex_;
    std::vector<Source> sources_;
    std::deque<Block> blocks_;
    // Records at the start of the first block that are forgotten already.
    std::size_t forgottenInFirstBlock_ = 0;
    std::size_t size_ = 0;
};

} // namespace pemroy
