/*
 * Keeps log records as bytes in a queue of blocks: appending packs onto the last block, forgetting
 * counts forward through the first, and reading walks them all from the front. The mutex guards
 * the blocks, the source table and both counters, and the private helpers rely on their caller
 * holding it. Stored records refer to sources by index, so the table only ever grows.
 */
#include "platform/support/log_record_list.h"

#include <QByteArray>

#include <algorithm>
#include <cstring>

namespace pemroy {
namespace {

// Large enough for hundreds of typical messages, small enough that the block being forgotten
// and the one being filled add little to a full list.
constexpr std::size_t kBlockBytes = 32 * 1024;

// A packed record's fixed part, before its message bytes.
struct RecordHeader {
    qint64 time_ms = 0;
    std::uint8_t level = 0;
    std::uint32_t source = 0;
    std::uint32_t messageBytes = 0;

    // Sums the fields without padding: 8 + 1 + 4 + 4 = 17 bytes, less than the struct itself takes
    // in memory.
    static constexpr std::size_t kPackedBytes =
        sizeof time_ms + sizeof level + sizeof source + sizeof messageBytes;
};

template <typename T> void put(std::vector<char>& bytes, const T& value) {
    const auto* raw = reinterpret_cast<const char*>(&value);
    bytes.insert(bytes.end(), raw, raw + sizeof value);
}

// Copies with memcpy because a packed value can start at any address, aligned for its type or not.
template <typename T> const char* take(const char* from, T& value) {
    std::memcpy(&value, from, sizeof value);
    return from + sizeof value;
}

// The field order here must match unpack(), since nothing in the bytes marks which field is which.
void pack(std::vector<char>& bytes, const RecordHeader& header, const QByteArray& message) {
    put(bytes, header.time_ms);
    put(bytes, header.level);
    put(bytes, header.source);
    put(bytes, header.messageBytes);
    bytes.insert(bytes.end(), message.constData(), message.constData() + message.size());
}

// The header at `from`; returns where its message starts.
const char* unpack(const char* from, RecordHeader& header) {
    from = take(from, header.time_ms);
    from = take(from, header.level);
    from = take(from, header.source);
    return take(from, header.messageBytes);
}

} // namespace

LogRecordList::LogRecordList(std::size_t capacity) : capacity_(capacity) {}

void LogRecordList::append(const LogRecord& record) {
    if (capacity_ == 0) {
        return;
    }
    // Encoded before locking, to keep the time under the mutex short.
    const QByteArray message = record.message.toUtf8();
    const std::size_t packedBytes = RecordHeader::kPackedBytes + std::size_t(message.size());
    std::lock_guard lock(mutex_);
    const RecordHeader header{record.timeSinceEpoch_ms, std::uint8_t(record.level),
                              sourceIndex(record.subsystem, record.category),
                              std::uint32_t(message.size())};
    // Records never span blocks. With 100-byte messages each takes 117 bytes, so 280 fit (32760 of
    // 32768) and the next opens a new block. A message too large for any block gets one of its
    // own, reserved at its full size.
    if (blocks_.empty() || blocks_.back().bytes.size() + packedBytes > kBlockBytes) {
        blocks_.emplace_back();
        blocks_.back().bytes.reserve(std::max(kBlockBytes, packedBytes));
    }
    Block& block = blocks_.back();
    pack(block.bytes, header, message);
    ++block.count;
    ++size_;
    // Each append adds one record and forgets at most one, so the size never stays above the
    // capacity.
    if (size_ > capacity_) {
        forgetOldest();
    }
}

// A linear search, run on every append, so it suits a small number of distinct pairs.
std::uint32_t LogRecordList::sourceIndex(const QString& subsystem, const QString& category) {
    const auto known = std::find_if(sources_.begin(), sources_.end(), [&](const Source& source) {
        return source.subsystem == subsystem && source.category == category;
    });
    if (known != sources_.end()) {
        return std::uint32_t(known - sources_.begin());
    }
    sources_.push_back(Source{subsystem, category});
    return std::uint32_t(sources_.size() - 1);
}

void LogRecordList::forgetOldest() {
    --size_;
    // Forgetting only moves a counter; the memory is released once every record in the first block
    // is forgotten. The counter therefore stays below that block's count between calls.
    if (++forgottenInFirstBlock_ == blocks_.front().count) {
        blocks_.pop_front();
        forgottenInFirstBlock_ = 0;
    }
}

std::vector<LogRecord> LogRecordList::since(qint64 startSinceEpoch_ms, const QString& subsystem,
                                            std::size_t maxCount) const {
    std::vector<LogRecord> found;
    std::lock_guard lock(mutex_);
    // Compares the subsystem once per source, so that testing a record takes only an index lookup.
    std::vector<bool> wanted(sources_.size());
    for (std::size_t i = 0; i < sources_.size(); ++i) {
        wanted[i] = sources_[i].subsystem == subsystem;
    }
    // The wall clock may step back while the program runs, so records are not assumed to be
    // sorted by time: every record is tested, in the order it was logged.
    std::size_t skip = forgottenInFirstBlock_;
    for (const Block& block : blocks_) {
        const char* at = block.bytes.data();
        for (std::size_t i = 0; i < block.count; ++i) {
            // Stops at the oldest matches, so when more than maxCount qualify it is the newest
            // that are left out.
            if (found.size() >= maxCount) {
                return found;
            }
            RecordHeader header;
            const char* message = unpack(at, header);
            at = message + header.messageBytes;
            // Forgotten records are still unpacked, because only their stored length tells where
            // the next one starts.
            if (skip > 0) {
                --skip;
                continue;
            }
            if (header.time_ms >= startSinceEpoch_ms && wanted[header.source]) {
                const Source& source = sources_[header.source];
                found.push_back(LogRecord{
                    header.time_ms, LogLevel(header.level), source.subsystem, source.category,
                    QString::fromUtf8(message, qsizetype(header.messageBytes))});
            }
        }
    }
    return found;
}

std::size_t LogRecordList::size() const {
    std::lock_guard lock(mutex_);
    return size_;
}

} // namespace pemroy
