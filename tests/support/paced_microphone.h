#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace pemroy::test {

// A microphone that keeps sounding, as a real one does: the private sound server's pipe
// source gets 5 ms of samples (16 kHz mono, signed 16-bit) every 5 ms, silence unless speech
// is being played. A recording then starts on a source that delivers, and its first buffer
// comes when the program's stream is ready rather than when someone starts writing.
class PacedMicrophone {
public:
    static constexpr std::chrono::milliseconds kPeriod{5};
    static constexpr qsizetype kPeriodBytes = 16 * 2 * 5;

    explicit PacedMicrophone(const QString& pipe)
        // Never blocking: while the source reads nothing, the samples are lost, as they are
        // for a real microphone nobody records from.
        : fd_(open(QFile::encodeName(pipe).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)),
          thread_([this] { run(); }) {}
    ~PacedMicrophone() {
        {
            const std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        thread_.join();
        if (fd_ >= 0) {
            close(fd_);
        }
    }
    PacedMicrophone(const PacedMicrophone&) = delete;
    PacedMicrophone& operator=(const PacedMicrophone&) = delete;

    bool available() const { return fd_ >= 0; }

    // Plays the samples after whatever is still queued; returns at once.
    void play(const QByteArray& pcm) {
        const std::lock_guard lock(mutex_);
        queued_ += pcm;
    }
    // Waits until everything queued has gone to the source.
    void waitUntilPlayed() {
        std::unique_lock lock(mutex_);
        played_.wait(lock, [this] { return queued_.isEmpty() || stopping_; });
    }

private:
    void run() {
        auto next = std::chrono::steady_clock::now();
        while (true) {
            QByteArray chunk;
            {
                const std::lock_guard lock(mutex_);
                if (stopping_) {
                    return;
                }
                chunk = queued_.left(kPeriodBytes);
                queued_.remove(0, chunk.size());
                if (queued_.isEmpty()) {
                    played_.notify_all();
                }
            }
            chunk.append(kPeriodBytes - chunk.size(), '\0');
            if (fd_ >= 0 && write(fd_, chunk.constData(), size_t(chunk.size())) < 0 &&
                errno != EAGAIN) {
                const std::lock_guard lock(mutex_);
                stopping_ = true;
                played_.notify_all();
                return;
            }
            next += kPeriod;
            std::this_thread::sleep_until(next);
        }
    }

    const int fd_;
    std::mutex mutex_;
    std::condition_variable played_;
    QByteArray queued_;
    bool stopping_ = false;
    std::thread thread_;
};

} // namespace pemroy::test
