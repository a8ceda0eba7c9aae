#include "platform/support/log_record_list.h"

namespace pemroy {

LogRecordList::LogRecordList(std::size_t capacity) : capacity_(capacity) {}

void LogRecordList::append(LogRecord record) {
    std::lock_guard lock(mutex_);
    if (capacity_ == 0) {
        return;
    }
    if (records_.size() >= capacity_) {
        records_.pop_front();
    }
    records_.push_back(std::move(record));
}

std::vector<LogRecord> LogRecordList::since(qint64 startSinceEpoch_ms, const QString& subsystem,
                                            std::size_t maxCount) const {
    std::vector<LogRecord> found;
    std::lock_guard lock(mutex_);
    // The wall clock may step back while the program runs, so records are not assumed to be
    // sorted by time: every record is tested, in the order it was logged.
    for (const LogRecord& record : records_) {
        if (found.size() >= maxCount) {
            break;
        }
        if (record.timeSinceEpoch_ms >= startSinceEpoch_ms && record.subsystem == subsystem) {
            found.push_back(record);
        }
    }
    return found;
}

std::size_t LogRecordList::size() const {
    std::lock_guard lock(mutex_);
    return records_.size();
}

} // namespace pemroy
